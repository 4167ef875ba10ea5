"""Headless zorhost runs: one case of the table per CTest test.

Each case is a host script and an events file written into a fresh folder,
the exit status zorhost must give, and what its output must show.
"""
import argparse
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

WAIT_UV = 'zor.fields("WAIT_UV", 14, "05", 21, "{:03d}")'
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")

# Both modules in one script, one by name and one by path, each with its own
# counters; a raw block with wrong length digits; the variables; the request
# types 4 and 0 told apart by the sign-on banner, which takes virtual time
# (shown at the first SET_FIE after load and after a reset, not after the
# field dump switch); the data folder and Lua's io writing into it.
SCRIPT_API = '''local u = zor.load("utilmod")
local p = zor.load((u.file:gsub("libutilmod", "libpanelmod")))
local function count(m, action)
  m:command(zor.fields("DICOUNT", 10, action, 20, "07", 22, " "))
end
local function value(m)
  zor.clear_var(9)
  m:command(zor.fields("DICOUNT", 10, "S", 20, "07", 31, "09", 33, " "))
  return zor.var(9)
end
count(u, "R") count(p, "R") count(u, "I") count(u, "I") count(p, "I")
print("counters", u.name, value(u), p.name, value(p), value(zor.load("UTILMOD")))
zor.set_var(3, "AB") zor.append_var(3, "CD") print("var", zor.var(3))
zor.clear_var(3) print("cleared", "[" .. zor.var(3) .. "]")
print("raw", u:raw("05DICOUNT I          07 "))
zor.set_var(1, "FI=1,INPUT=AI,LEN=5,ROW=3,COL=3")
local function define()
  local t = zor.now()
  p:command("SET_FIE VAR=01")
  return zor.now() - t
end
print("banner", define() > 0, define() > 0)
p:field_dump() print("dump", define() > 0)
p:reset() print("reset", define() > 0)
print("folder", zor.data_folder())
print("set", zor.data_folder("data"))
local f = assert(io.open(zor.data_folder() .. "/OUT.TXT", "w"))
f:write("written by the script\\n")
f:close()
'''

# A date field accepted with F10: its value and the run's outcome. Dates
# are taken from 1992 to the clock's year + 22, so the clock decides
# whether 28-02-2026 is a date.
DATE_FIELD = '''local p = zor.load("panelmod")
zor.set_var(5, "FI=1,INPUT=DATE_EURO,LEN=10,ROW=2,COL=2,RUV=3")
p:command("SET_FIE VAR=5")
zor.set_var(6, "T=0,REASON=19")
print("result", p:command("EXEC_PA VAR=6"), zor.var(3), zor.var(19))
'''
DATE_TYPED = "wait 1\ntype 28022026\nkey OK\nwait 1\n"


def write_date_help(folder):
    with open(os.path.join(folder, "HELP.VAL"), "w") as f:
        f.write("0017 Date or time not valid\n")


CASES = {
    # The bad-request report waits for a key; expectations before the key
    # see the report, the key ends it and the script goes on.
    "report_then_key": dict(
        script='local u = zor.load("utilmod")\n'
               'print("result", u:command("NOSUCHC"))\n'
               'print("after", zor.row(0))\n',
        events="wait 2\n"
               "expect row 0 Bad CZOR(M1):07NOSUCHC\n"
               "expect row 1 Press any key to continue\n"
               "key ENTER\n",
        status=0, stdout=r"result\t0\nafter\tBad CZOR\(M1\):07NOSUCHC"),
    # A wrong expectation names its line and shows both texts and the column.
    "expectation_diff": dict(
        script='zor.load("utilmod"):command("NOSUCHC")\n',
        events="expect row 0 Bad CZOR(D1):07NOSUCHC\nkey ENTER\n",
        status=1,
        stderr=r"EVENTS:1: row 0 differs \(at 0\.001 s\)\n"
               r"  expected \|Bad CZOR\(D1\):07NOSUCHC\|\n"
               r"  actual   \|Bad CZOR\(M1\):07NOSUCHC +\|\n"
               r" {12} {9}\^ column 9"),
    "cursor_and_variable": dict(
        script='local u = zor.load("utilmod")\n'
               'zor.set_var(1, "12")\nzor.set_var(2, "30")\n'
               'u:command(zor.fields("INTMATH", 12, "01", 16, "+", 20, "02", 22, " "))\n'
               'zor.type("A")\nzor.key("ENTER")\nu:diagnostic()\n',
        events="expect cursor 5 10 shown\nexpect row 0 Key code = 0x41\nexpect var 1 1242\n"
               "expect var 2 31\n",
        status=1, stderr=r"EVENTS:4: variable 2 differs[^\n]*\n  expected \|31\|\n  actual   \|30\|"),
    # A 30-second time-out runs on the virtual clock.
    "script_api": dict(
        script=SCRIPT_API, folders=["data"],
        events="expect row 0 Bad CZOR(D1):05DICOUNT I\nkey ENTER\n",
        status=0, files={"data/OUT.TXT": "written by the script\n"},
        stdout=r"^counters\tutilmod\t2\tpanelmod\t1\t2\nvar\tABCD\ncleared\t\[\]\nraw\t0\n"
               r"banner\ttrue\tfalse\ndump\tfalse\nreset\ttrue\n"
               r"folder\tFOLDER\nset\tFOLDER/data\n$"),
    # The diagnostic screen polls for keys without ever letting time pass;
    # the events after each wait still reach it.
    "diagnostic_screen_events": dict(
        script='print("result", zor.load("utilmod"):diagnostic(), zor.now())\n',
        events="key a\nwait 1\nexpect row 0 Key code = 0x61\nexpect cursor 5 10 shown\n"
               "key F1\nwait 2\nexpect row 0 Key code = 0x3B00\nkey ENTER\n",
        status=0, stdout=r"^result\t0\t3\.0\d*\n$", real_seconds_below=1.0),
    # Device messages by kind: 21 ends the edit and the field is visited again
    # from its stored value, 23 likewise; kind 0 with a data identifier fills
    # the part number field.
    "message_kinds": dict(
        example="receiving", script="receiving.lua",
        events="wait 1\ntype 4711-B\nwait 1\nexpect row 3 \" Part number : 4711-B______\"\n"
               "message 21\nwait 1\nexpect row 3 \" Part number : ____________\"\n"
               "type 47\nwait 1\nmessage 23 X\nwait 1\nexpect row 3 \" Part number : ____________\"\n"
               "message 0 P4711-A\nwait 1\nexpect row 3 \" Part number : 4711-A______\"\n"
               "key CANCEL\n",
        status=0, stdout=r"^receipts booked: 0\n$"),
    # A module that waits for input without letting time pass meets the
    # watchdog after its virtual minutes, not after millions of polls.
    "watchdog_without_waits": dict(
        script='zor.load("utilmod"):diagnostic()\n',
        status=2, stderr=r"SCRIPT:1: stopped: the module waited 600 virtual seconds",
        real_seconds_below=1.0),
    # The clock starts on 1 January 2000: 2026 lies past its year + 22.
    "date_past_default_clock": dict(
        script=DATE_FIELD, setup=write_date_help,
        events=DATE_TYPED + 'expect row 2 "  |Date or time not valid|"\nwait 3\nkey ESC\n',
        status=0, stdout=r"^result\t0\t\tCANCEL\n$"),
    "clock_option": dict(
        script=DATE_FIELD, setup=write_date_help, args=["--clock", "2026-02-28 08:00:00"],
        events=DATE_TYPED, status=0, stdout=r"^result\t1\t28-02-2026\tOK\n$"),
    # The clock line sets it where it stands in the file.
    "clock_line": dict(
        script=DATE_FIELD, setup=write_date_help,
        events="clock 2026-02-28 08:00:00\n" + DATE_TYPED, status=0,
        stdout=r"^result\t1\t28-02-2026\tOK\n$"),
    "clock_line_day_that_does_not_exist": dict(
        script=DATE_FIELD, events="clock 2026-02-29 08:00:00\n", status=2,
        stderr=r"^zorhost: EVENTS:1: clock needs a date and time YYYY-MM-DD HH:MM:SS that exists, "
               r"not '2026-02-29 08:00:00'\n$"),
    "clock_option_without_time": dict(
        script=DATE_FIELD, args=["--clock", "2026-02-28"], status=2,
        stderr=r'--clock: give the date and time as "YYYY-MM-DD HH:MM:SS"'),
    # The demo starts its panel again after each time-out: an events file
    # that ends after a failed expectation still ends the run, in virtual
    # time, with the failure told.
    "demo_events_end_after_failed_expect": dict(
        example="receiving", script="receiving.lua",
        events="wait 1\nscan P4711-A\nwait 1\nexpect row 1 Receipts booked: 7\n",
        status=1, real_seconds_below=5.0,
        stderr=r"receiving.lua:\d+: the events file ended at line 4, at 2\.0 s; the panel then waited "
               r"for input that never came \(stopped 60\d virtual seconds later\)\n"
               r"zorhost: EVENTS:4: row 1 differs \(at 2\.001 s\)\n"
               r"  expected \|Receipts booked: 7\|\n"),
    # zor.log is for the developer: on standard error when headless, apart
    # from what the script prints.
    "log_on_stderr": dict(
        script='zor.log("for the developer")\nprint("printed")\nzor.log("and more")\n',
        status=0, stdout=r"^printed\n$", stderr=r"^for the developer\nand more\n$"),
    "version": dict(script="", args=["--version"], status=0, stdout=r"^zorhost \d+\.\d+\n$"),
    "help": dict(
        script="", args=["--help"], status=0,
        stdout=r"Enter +ENTER +code 13 \(0xD\)\n(.*\n)*  Esc +CANCEL +code 256 (.*\n)*"
               r"  F1 +HELP +code 15104 \(0x3B00\)\n(.*\n)*  F2, Ctrl-S +open the scanner line"
               r"(.*\n)*Host script(.*\n)*Events file"),
    "timeout_30_seconds": dict(
        script='local u = zor.load("utilmod")\n'
               'print("result", u:command(' + WAIT_UV.format(30) + '), "at", zor.now())\n',
        status=0, stdout=r"result\t0\tat\t31\.0", real_seconds_below=1.0),
    # A stop ends the request in progress only; the next one runs normally.
    "stop_request": dict(
        script='local u = zor.load("utilmod")\n'
               'print("first", u:command(' + WAIT_UV.format(999) + '), zor.now())\n'
               'print("second", u:command(' + WAIT_UV.format(2) + '), zor.now())\n',
        events="wait 2\nstop\n",
        status=0, stdout=r"first\t2\t2\.0\d*\nsecond\t0\t5\.0"),
    # Scans into a variable end WAIT_UV with 1; so does a timed variable change.
    "scan_and_set_reach_variables": dict(
        script='local u = zor.load("utilmod")\nzor.scan_to(5)\n'
               'print("scan", u:command(' + WAIT_UV.format(60) + '), zor.var(5), zor.now())\n'
               'zor.scan_to(nil)\nzor.clear_var(5)\n'
               'print("set", u:command(' + WAIT_UV.format(60) + '), zor.var(5))\n',
        events="wait 3\nscan 4006381333931\nwait 1\nset 5 ABC DEF\n",
        status=0, stdout=r"scan\t1\t4006381333931\t3\.0\d*\nset\t1\tABC DEF"),
    # Input the module never reads fails the run, messages of any kind included.
    "input_left_unread": dict(
        script='zor.load("utilmod"):command(zor.fields("V_DELAY", 10, "20"))\n',
        events="message 21\nmessage 23 X\n",
        status=1, stderr=r"the script ended with operator input left unread"),
    # Without an events file the leftover input can only be the script's own.
    "input_left_by_script": dict(
        script='zor.type("AB")\n',
        status=1, stderr=r"^zorhost: the script ended with operator input left unread that it queued "
                         r"itself with zor\.key, zor\.type or zor\.scan \(the run has no events file\)\n$"),
    "input_never_delivered": dict(
        script='zor.load("utilmod")\n',
        events="wait 5\nkey ENTER\n",
        status=1, stderr=r"EVENTS:2: 'key ENTER' was never delivered: the script ended first"),
    # A module waiting for a key that never comes is stopped by the watchdog.
    "watchdog": dict(
        script='local u = zor.load("utilmod")\nu:command("NOSUCHC")\n',
        args=["--watchdog", "5"],
        # The report in words, then the run's error with the script's place,
        # said once.
        status=2, stderr=r"^zorhost: utilmod reported M1 for NOSUCHC: no command of that name\. Mend: [^\n]*\n"
                         r"zorhost: SCRIPT:2: stopped: the module waited 5 virtual seconds[^\n]*\n$"),
    "script_error": dict(
        script='local u = zor.load("utilmod")\nlocal t = nil\nprint(t.field)\n',
        status=2, stderr=r"^zorhost: SCRIPT:3: attempt to index a nil value \(local 't'\)\n$"),
    "script_syntax_error": dict(
        script='print("a"\n',
        status=2, stderr=r"^zorhost: SCRIPT:2: '\)' expected [^\n]*near <eof>\n$"),
    "missing_module": dict(
        script='zor.load("/nonexistent/libnothing.so")\n',
        status=2,
        stderr=r"^zorhost: SCRIPT:1: cannot load module /nonexistent/libnothing\.so: no such file\n$"),
    "not_a_module": dict(
        script='zor.load(zor.script)\n',
        status=2, stderr=r"^zorhost: SCRIPT:1: cannot load module SCRIPT: .*SCRIPT: .*(ELF|too short)"),
    # A text no host variable can hold stops the script instead of being cut.
    "variable_too_long": dict(
        script='zor.set_var(3, string.rep("x", 129))\nzor.append_var(4, string.rep("y", 100))\n'
               'zor.append_var(4, string.rep("y", 30))\n',
        status=2,
        stderr=r"^zorhost: SCRIPT:3: a host variable holds at most 129 characters, not 130\n$"),
    # A script busy in Lua alone, never calling a module, is stopped by the
    # run's budget of real time.
    "timeout_pure_lua": dict(
        script='local n = 0\nwhile true do n = n + 1 end\n', args=["--timeout", "2"],
        status=2, stderr=r"^zorhost: SCRIPT:2: stopped: the run took more than 2 seconds of real "
                         r"time \(--timeout\)\n$",
        real_seconds_between=(1.9, 3.5)),
    # An error value that is no text still names the script's place.
    "error_nil": dict(
        script='local function give_up()\n  error(nil)\nend\ngive_up()\n', status=2,
        stderr=r"^zorhost: SCRIPT:2: the script raised an error with a nil value instead of a "
               r"message\n$"),
    "set_time_impossible": dict(
        script='zor.set_time(2024, 2, 29, 23, 59, 59)\nzor.set_time(2025, 2, 29, 12, 0, 0)\n',
        status=2, stderr=r"^zorhost: SCRIPT:2: no such date and time: 2025-02-29 12:00:00\n$"),
    "set_time_hour_24": dict(
        script='zor.set_time(2025, 4, 1, 24, 0, 0)\n',
        status=2, stderr=r"^zorhost: SCRIPT:1: no such date and time: 2025-04-01 24:00:00\n$"),
    # A NUL would cut the name to another module's ("utilmod").
    "module_name_nul": dict(
        script='zor.load("utilmod\\0.so")\n',
        status=2, stderr=r"^zorhost: SCRIPT:1: a module name cannot hold a NUL byte: "
                         r"'utilmod\\0\.so'\n$"),
    # A scan queued and never read (no scan_to) cuts a wait short once, not
    # for ever: WAIT_UV ends on its time-out at the same virtual time as
    # without it, and the scan is left over at the end.
    "wait_uv_with_unread_scan": dict(
        script='local u = zor.load("utilmod")\nlocal wait = ' + WAIT_UV.format(3) + '\n'
               'local t = zor.now()\nprint("plain", u:command(wait), zor.now() - t)\n'
               'zor.scan("4006381333931")\n'
               't = zor.now()\nprint("scanned", u:command(wait), zor.now() - t)\n',
        status=1, stdout=r"^plain\t0\t4\.0\nscanned\t0\t4\.0\n$",
        stderr=r"operator input left unread", real_seconds_below=1.0),
    # The watchdog's limit holds for each request: ten requests of 61
    # seconds each (more than its 600 together) all end on their time-outs.
    "ten_wait_uv_requests": dict(
        script='local u = zor.load("utilmod")\nlocal results = {}\nfor i = 1, 10 do\n'
               '  results[i] = u:command(' + WAIT_UV.format(61) + ')\nend\n'
               'print(table.concat(results, " "), zor.now())\n',
        status=0, stdout=r"^0 0 0 0 0 0 0 0 0 0\t620\.0\n$", real_seconds_below=1.0),
    # A watchdog stop with input left unread names that input.
    "watchdog_names_unread_input": dict(
        script='local u = zor.load("utilmod")\nzor.scan("4006381333931")\nu:command("NOSUCHC")\n',
        args=["--watchdog", "5"], status=2,
        stderr=r"SCRIPT:3: stopped: the module waited 5 virtual seconds for input that never came; "
               r"queued but not taken: 1 device message, '4006381333931'\n$"),
    # The demo: a scan while a field's help box waits for Enter waits with
    # it; Enter closes the box, and then the part number field takes the scan.
    # Its 8 s of waits are virtual: on the real clock they would take 8 s,
    # which a bound of 4 s catches with room for a loaded sanitizer build
    # (1.2 s seen under the full parallel suite).
    "help_box_then_scan": dict(
        example="receiving", script="receiving.lua",
        events="wait 1\nkey F1\nwait 1\nscan P4711-A\nwait 5\n"
               "expect row 6 \"  |Press ENTER to go on  |\"\n"
               "key ENTER\nwait 1\nexpect row 3 \" Part number : 4711-A______\"\nkey CANCEL\n",
        status=0, stdout=r"^receipts booked: 0\n$", real_seconds_below=4.0),
    "command_too_long": dict(
        script='zor.load("utilmod"):command(string.rep("X", 100))\n',
        status=2, stderr=r"SCRIPT:1: a command of 100 characters does not fit two length digits"),
}

BAD_EVENT_LINES = {
    "bad_event_verb": ("kee ENTER", r"unknown event 'kee' \(key, type, scan, message, stop, set, wait, "
                                    r"clock or expect\)"),
    "bad_event_target": ("expect screen X", r"expect row, cursor or var, not 'screen'"),
    "bad_event_key": ("key ENTER NOPE", r"unknown key 'NOPE'"),
    "bad_event_wait": ("wait soon", r"wait needs a number of seconds, not 'soon'"),
    "bad_event_row": ("expect row 25 X", r"a row must be 0 to 24, not '25'"),
    "bad_event_cursor": ("expect cursor 1 2 blinking", r"the cursor is 'shown' or 'hidden', not 'blinking'"),
    "bad_event_kind": ("message 200 X", r"a message kind must be -128 to 127, not '200'"),
}
for name, (line, reason) in BAD_EVENT_LINES.items():
    CASES[name] = dict(script='zor.load("utilmod")\n', events="# first\n\nkey ENTER\n" + line + "\n",
                       status=2, stderr=r"^zorhost: EVENTS:4: " + reason + r"[^\n]*\n$")


# Events sources that are no operator input: each is refused at once with one
# line naming the file and the reason, in bounded memory (well under what
# reading /dev/zero to its end would take, counted above what starting alone
# takes, which holds the sanitizer build's own), and none is read to its
# end. Each entry makes the source in the case's folder.
def _bytes(data):
    def make(folder):
        path = os.path.join(folder, "case.events")
        with open(path, "wb") as f:
            f.write(data)
        return path
    return make


def _sparse(size):
    def make(folder):
        path = os.path.join(folder, "case.events")
        with open(path, "wb") as f:
            f.truncate(size)
        return path
    return make


def _fifo(folder):
    path = os.path.join(folder, "case.events")
    os.mkfifo(path)
    return path


WORD = "X" * 60
BAD_EVENT_SOURCES = {
    "events_folder": (lambda folder: folder, r"FOLDER: cannot use the events file: it is a folder"),
    "events_dev_zero": (lambda folder: "/dev/zero",
                        r"/dev/zero: cannot use the events file: it is not a regular file"),
    "events_fifo": (_fifo, r"EVENTS: cannot use the events file: it is not a regular file"),
    "events_missing": (lambda folder: os.path.join(folder, "none.events"),
                       r"FOLDER/none\.events: cannot read the events file: No such file or directory"),
    "events_too_big": (_sparse(17 << 20),
                       r"EVENTS: cannot use the events file: it holds 17825792 bytes, more than 16 MiB"),
    "events_long_line": (_bytes(b"key ENTER\ntype " + b"A" * 5000 + b"\n"),
                         r"EVENTS:2: a line of more than 4096 characters: 'type A{55}\.\.\.' "
                         r"\(5005 characters\)"),
    # At most 60 characters of the word are quoted.
    "events_long_word": (_bytes(b"key " + WORD.encode() + b"TAIL\n"),
                         r"EVENTS:1: unknown key '" + WORD + r"\.\.\.' \(64 characters\) "
                         r"\(names: see zorhost --help\)"),
    # A NUL and other control bytes are shown, not written to the terminal.
    "events_nul": (_bytes(b"wait 1\x00\x1b[2J\n"),
                   r"EVENTS:1: a NUL byte in the line: 'wait 1\\0\\x1B\[2J'"),
}
for name, (source, reason) in BAD_EVENT_SOURCES.items():
    CASES[name] = dict(script='zor.load("utilmod")\n', events_source=source, status=2,
                       stderr=r"^zorhost: " + reason + r"\n$", real_seconds_below=1.0,
                       rss_mb_above_start_below=50)


# A help file the module cannot use is named on stderr with the reason, once
# however often the module asks for it (the module itself shows only XN).
FILE_PROBLEM_LUA = ('local p = zor.load("panelmod")\np:command("SET_HEL FILE=HELP.VAL")\n'
                    'zor.set_var(1, "FI=1,INPUT=AI,LEN=5,ROW=3,COL=3")\n'
                    'p:command("SET_FIE VAR=01")\np:command("EXEC_PA HELP=1")\n')


def _help_file(kind):
    def make(folder):
        path = os.path.join(folder, "HELP.VAL")
        if kind == "folder":
            os.mkdir(path)
        elif kind == "unreadable":
            with open(path, "w") as f:
                f.write("0001 T=5\n")
            os.chmod(path, 0)
    return make


FILE_PROBLEMS = {
    "help_file_missing": (None, r"there is no such file in FOLDER"),
    "help_file_folder": ("folder", r"it is a folder"),
    "help_file_unreadable": ("unreadable", r"Permission denied"),
}
for name, (kind, reason) in FILE_PROBLEMS.items():
    CASES[name] = dict(script=FILE_PROBLEM_LUA, events="wait 5\nkey ENTER\n", status=0,
                       setup=_help_file(kind) if kind else None, as_nobody=True,
                       stderr=r"^zorhost: the data folder's file HELP\.VAL cannot be used: " + reason
                              + r"\n", once="cannot be used")


# Symbolic links in the data folder are followed, also to a help file
# outside it, unless --no-links-outside refuses them.
def _help_file_linked_from_outside(folder):
    outside = tempfile.mkdtemp(prefix="zor-outside-")
    with open(os.path.join(outside, "MASTER.VAL"), "w") as f:
        f.write("0001 T=5\n")
    os.symlink(os.path.join(outside, "MASTER.VAL"), os.path.join(folder, "HELP.VAL"))
    os.symlink("HELP.VAL", os.path.join(folder, "INSIDE.VAL"))  # a link within the folder is fine
    return outside


CASES["link_outside_followed"] = dict(
    script=FILE_PROBLEM_LUA + 'p:command("SET_HEL FILE=INSIDE.VAL")\np:command("EXEC_PA HELP=1")\n',
    events="wait 5\nkey CANCEL\nwait 5\nkey CANCEL\n", setup=_help_file_linked_from_outside,
    status=0, stderr=r"^$")
CASES["link_outside_refused"] = dict(
    script=FILE_PROBLEM_LUA, args=["--no-links-outside"], events="wait 5\nkey ENTER\n",
    setup=_help_file_linked_from_outside, status=0,
    stderr=r"^zorhost: the data folder's file HELP\.VAL cannot be used: it is a link to a file outside "
           r"the data folder \(--no-links-outside\)\n")


def startup_cost(zorhost, folder):
    """Real seconds and most MiB in memory of a headless run that only loads
    a module: what starting and ending zorhost costs on this machine at the
    moment, in this build (a sanitizer's own memory is in it)."""
    script = os.path.join(folder, "startup.lua")
    with open(script, "w") as f:
        f.write('zor.load("utilmod")\n')
    started = time.monotonic()
    run = subprocess.Popen([zorhost, script, "--headless"], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    err = run.stderr.read()
    _, status, usage = os.wait4(run.pid, 0)
    assert status == 0, f"zorhost on a script that only loads a module ended with {status}: {err}"
    return time.monotonic() - started, usage.ru_maxrss / 1024


def _copy_for_nobody(zorhost, folder):
    """A copy of zorhost and the build's modules that nobody can run, and the
    environment that makes it load those modules. The build tree may sit
    where nobody cannot enter (a clone in /root, mode 700), so the user that
    the case runs as is given its own copy in the case's folder instead."""
    programs = os.path.join(folder, "programs")
    os.mkdir(programs)
    modules = os.path.join(os.path.dirname(zorhost), "..", "module")
    files = [zorhost] + [os.path.join(modules, n) for n in os.listdir(modules)
                         if re.fullmatch(r"lib\w+\.so\.1", n)]
    for file in files:
        os.chmod(shutil.copy(file, programs), 0o755)
    return os.path.join(programs, "zorhost"), dict(os.environ, ZOR_MODULE_PATH=programs)


def run_case(zorhost, name, case):
    with tempfile.TemporaryDirectory() as folder:
        if "example" in case:
            source = os.path.join(EXAMPLES, case["example"])
            for entry in os.listdir(source):
                shutil.copy(os.path.join(source, entry), folder)
        else:
            with open(os.path.join(folder, "case.lua"), "w") as f:
                f.write(case["script"])
        script = os.path.join(folder, case["script"] if "example" in case else "case.lua")
        for sub in case.get("folders", []):
            os.mkdir(os.path.join(folder, sub))
        made = case["setup"](folder) if case.get("setup") else None
        command = [zorhost, script, "--headless"] + case.get("args", [])
        events = os.path.join(folder, "case.events")
        if "events" in case:
            with open(events, "w") as f:
                f.write(case["events"])
            command += ["--events", events]
        if "events_source" in case:
            command += ["--events", case["events_source"](folder)]
        # Root reads any file: a case about an unreadable one runs as nobody.
        as_nobody = case.get("as_nobody") and os.geteuid() == 0
        env = None
        if as_nobody:
            os.chmod(folder, 0o755)
            command[0], env = _copy_for_nobody(zorhost, folder)
        started = time.monotonic()
        done = subprocess.run(command, capture_output=True, text=True, stdin=subprocess.DEVNULL, env=env,
                              timeout=60, preexec_fn=(lambda: os.setuid(65534)) if as_nobody else None)
        if isinstance(made, str):
            shutil.rmtree(made, ignore_errors=True)
        elapsed = time.monotonic() - started
        # So far the only child this test process has run is zorhost on the case.
        rss_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
        # Bounds on real time and memory allow for what starting and ending
        # zorhost costs on this machine now: on a loaded one, with sanitizers,
        # that alone can take a second and tens of MiB, and the bounds are
        # about the run itself.
        startup, startup_mb = startup_cost(zorhost, folder) if any(
            k in case for k in ("real_seconds_below", "real_seconds_between",
                                "rss_mb_above_start_below")) else (0.0, 0.0)

        def fill(pattern):
            return (pattern.replace("SCRIPT", re.escape(script)).replace("EVENTS", re.escape(events))
                    .replace("FOLDER", re.escape(folder)))

        problems = []
        if done.returncode != case["status"]:
            problems.append(f"exit status {done.returncode}, expected {case['status']}")
        for stream in ("stdout", "stderr"):
            if stream in case and not re.search(fill(case[stream]), getattr(done, stream)):
                problems.append(f"{stream} does not match {fill(case[stream])!r}")
        for path, text in case.get("files", {}).items():
            try:
                with open(os.path.join(folder, path)) as f:
                    written = f.read()
            except OSError as e:
                written = f"({e.strerror})"
            if written != text:
                problems.append(f"{path} holds {written!r}, expected {text!r}")
        if "real_seconds_below" in case:
            limit = case["real_seconds_below"] + startup
            print(f"{name}: {elapsed:.3f} s of real time (starting and ending: {startup:.3f} s)")
            if elapsed >= limit:
                problems.append(f"took {elapsed:.3f} s of real time, not below {limit:.3f} s")
        if "once" in case and done.stderr.count(case["once"]) != 1:
            problems.append(f"stderr says {case['once']!r} {done.stderr.count(case['once'])} times, not once")
        if "real_seconds_between" in case:
            low, high = case["real_seconds_between"]
            high += startup
            print(f"{name}: {elapsed:.3f} s of real time (starting and ending: {startup:.3f} s)")
            if not low <= elapsed < high:
                problems.append(f"took {elapsed:.3f} s of real time, not {low} to {high}")
        if "rss_mb_above_start_below" in case:
            limit = startup_mb + case["rss_mb_above_start_below"]
            print(f"{name}: {rss_mb:.1f} MiB at most in memory (starting alone: {startup_mb:.1f} MiB)")
            if rss_mb >= limit:
                problems.append(f"used {rss_mb:.1f} MiB of memory, not below {limit:.1f} MiB")
        if problems:
            print(f"case {name}: " + "; ".join(problems))
            print("--- command: " + " ".join(command))
            print("--- stdout:\n" + done.stdout + "--- stderr:\n" + done.stderr)
            return 1
        return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zorhost")
    parser.add_argument("--case", choices=sorted(CASES), help="one case; all when omitted")
    parser.add_argument("--list", action="store_true", help="the case names, as the build reads them")
    a = parser.parse_args()
    if a.list:
        print(";".join(sorted(CASES)), end="")
        return 0
    if not a.zorhost:
        parser.error("--zorhost is required")
    names = [a.case] if a.case else sorted(CASES)
    return max(run_case(a.zorhost, n, CASES[n]) for n in names)


if __name__ == "__main__":
    sys.exit(main())
