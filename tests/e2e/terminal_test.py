"""zorhost in a real terminal (tmux): key decoding, start and restore,
resize, attributes, the bell, the scanner line and FIFO, and the same
screen as a headless run. One case per CTest test."""
import argparse
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from tmux_terminal import Terminal

HERE = os.path.dirname(os.path.abspath(__file__))
WAIT = 'zor.fields("WAIT_UV", 14, "05", 21, "999")'


def script(folder, text):
    path = os.path.join(folder, "case.lua")
    with open(path, "w") as f:
        f.write(text)
    return path


def start(a, name, lua, *args, folder=None, size=(80, 30), term="tmux-256color"):
    folder = folder or tempfile.mkdtemp(prefix="zor-e2e-")
    path = script(folder, lua)
    command = " ".join(shlex.quote(x) for x in [a.zorhost, path, *args])
    return Terminal(name, command, cols=size[0], rows=size[1], folders=[folder], term=term)


# What ncurses set up and must be undone on the way out: keypad mode, the
# alternate screen, the hidden cursor.
def assert_modes_undone(t, what):
    modes = t.option("#{keypad_flag},#{alternate_on},#{cursor_flag}")
    assert modes == "0,0,1", f"{what}: keypad, alternate screen, cursor shown = {modes}"


# Terminal key -> the code the diagnostic screen shows for it. No two keys
# in a row share a code, so that each wait sees its own key decoded, not
# the one before still on the screen.
KEYS = [
    ("Tab", "600"), ("BTab", "200"), ("Escape", "100"), ("Up", "200"), ("Down", "600"),
    ("F1", "3B00"), ("F10", "300"), ("F8", "400"), ("C-o", "300"), ("C-l", "400"),
    ("BSpace", "500"), ("Left", "AE"), ("Right", "AF"), ("a", "61"), ("Z", "5A"), ("Space", "20"),
]


def case_keys(a):
    with start(a, "keys", 'zor.load("utilmod"):diagnostic()\n') as t:
        t.first_frame()
        # The diagnostic screen leaves the cursor shown at row 5, column 10:
        # inside the frame, one row and one column further on.
        t.wait_for(lambda s: t.option("#{cursor_x},#{cursor_y},#{cursor_flag}") == "11,6,1")
        for key, code in KEYS:
            t.send(key)
            t.wait_for(rf"^\|Key code = 0x{code} +\|")
        t.send("Enter")
        t.wait_for(r"script ended: any key leaves")
        t.send("x")
        t.wait_for(r"^zorhost exited 0\nterminal restored")


def case_error_restores(a):
    lua = 'local u = zor.load("utilmod")\nzor.write(3, 3, "drawn")\nu:command(' + WAIT.replace(
        '"999"', '"001"') + ')\nerror("the script gave up")\n'
    with start(a, "error", lua) as t:
        t.wait_for(r"zorhost: .*case\.lua:4: the script gave up\n(.*\n)*zorhost exited 2\n"
                   r"terminal restored")


def stop_case(a, name, stop, status, reason):
    with start(a, name, 'local u = zor.load("utilmod")\nprint(u:command(' + WAIT + '))\n') as t:
        t.first_frame()
        stop(t)
        t.wait_for(rf"case\.lua:2: {reason}\n(.*\n)*zorhost exited {status}\nterminal restored")


def kill_zorhost(t, sig):
    children = subprocess.run(["pgrep", "-P", str(t.pane_pid())], capture_output=True,
                              text=True).stdout.split()
    os.kill(int(children[0]), sig)


def case_sigterm_restores(a):
    stop_case(a, "sigterm", lambda t: kill_zorhost(t, signal.SIGTERM), 143, "stopped by SIGTERM")


# A crash cannot end the request; the terminal comes back all the same,
# keypad mode off in each terminal's own words.
def case_crash_restores(a):
    for term in ("tmux-256color", "vt100", "screen", "xterm-256color"):
        with start(a, "crash", 'local u = zor.load("utilmod")\nu:command(' + WAIT + ')\n',
                   term=term) as t:
            t.first_frame()
            assert t.option("#{keypad_flag}") == "1", f"{term}: keypad mode never on"
            kill_zorhost(t, signal.SIGSEGV)
            # Without an alternate screen (vt100) the frame stays beside the words.
            t.wait_for(r"^zorhost exited 139\b.*\nterminal restored")
            assert_modes_undone(t, term)


# os.exit() leaves through exit(), past every clean-up on the way: the
# terminal comes back all the same, then what the script printed.
def case_os_exit_restores(a):
    lua = ('local u = zor.load("utilmod")\nu:command(' + WAIT.replace('"999"', '"001"') +
           ')\nprint("printed before")\nos.exit(3)\n')
    with start(a, "osexit", lua) as t:
        t.wait_for(r"^printed before\nzorhost exited 3\nterminal restored")
        assert_modes_undone(t, "os.exit()")


def case_ctrl_c_restores(a):
    stop_case(a, "ctrlc", lambda t: t.send("C-c"), 130, r"interrupted \(Ctrl-C\)")


# A script busy in Lua alone, never calling a module: Ctrl-C still reaches
# it within a second and the terminal comes back, also when the script
# removed the count hook or set one of its own.
LUA_LOOPS = {
    "plain": "",
    "hook removed": "debug.sethook()\n",
    "own line hook": 'local lines = 0\ndebug.sethook(function() lines = lines + 1 end, "l")\n',
}


def case_ctrl_c_in_lua_loop(a):
    for name, hooks in LUA_LOOPS.items():
        lua = 'zor.write(0, 0, "busy")\n' + hooks + 'local n = 0\nwhile true do n = n + 1 end\n'
        line = lua.count("\n")
        with start(a, "ctrlcloop", lua) as t:
            t.wait_for(r"^\|busy +\|")
            sent = time.monotonic()
            t.send("C-c")
            t.wait_for(rf"case\.lua:{line}: interrupted \(Ctrl-C\)\n(.*\n)*zorhost exited 130\n"
                       r"terminal restored")
            took = time.monotonic() - sent
            print(f"ctrl_c_in_lua_loop ({name}): ended {took:.3f} s after Ctrl-C")
            assert took < 1.0, f"{name}: the script ended {took:.3f} s after Ctrl-C"


def case_resize(a):
    with start(a, "resize", 'local u = zor.load("utilmod")\nzor.write(0, 0, "before")\n'
               'u:command(' + WAIT + ')\n') as t:
        t.first_frame()
        t.tmux("resize-window", "-x", "40", "-y", "20")
        t.wait_for(r"zorhost needs a 40x25 terminal\nthis one is 40x20")
        # Without room for the frame and its two lines, the panel alone.
        for cols, rows in (("40", "25"), ("41", "28"), ("80", "28"), ("41", "40")):
            t.tmux("resize-window", "-x", cols, "-y", rows)
            t.wait_for(lambda s: s.startswith("before\n") and "|" not in s and "-" not in s)
        # The narrowest terminal that holds the frame keeps every key on the
        # help line and the clock on the status line, which shows the module
        # while the script has put no words of its own there.
        t.tmux("resize-window", "-x", "42", "-y", "29")
        t.wait_for(r"^\|before +\|\n(.*\n){25}"
                   r" utilmod \| \d\d:\d\d:\d\d *\n"
                   r"Esc Tab/S-Tab F10=OK F8=clr F1 F2=scan \^C")
        t.tmux("resize-window", "-x", "80", "-y", "30")
        t.wait_for(r"^\|before +\|")
        t.first_frame()


# The panel alone from the top-left cell: its corners where they belong.
EDGES_LUA = ('local u = zor.load("utilmod")\nzor.write(0, 0, "top left")\n'
             'zor.write(24, 28, "bottom right")\nu:command(' + WAIT + ')\n')


def case_bare_edges(a):
    for size, args in (((40, 25), []), ((41, 28), []), ((80, 30), ["--bare"])):
        with start(a, "edges", EDGES_LUA, *args, size=size) as t:
            shown = t.wait_for(r"bottom right")
            rows = shown.split("\n")
            assert rows[0].rstrip() == "top left" and rows[24] == " " * 28 + "bottom right" \
                and not any(r.strip() for r in rows[1:24] + rows[25:]), (size, args, shown)


# In the frame too, Ctrl-K lays the key map over the panel, and the key
# that takes it away does nothing else: the Esc here would end the wait.
def case_key_map_framed(a):
    lua = ('local u = zor.load("utilmod")\nzor.write(0, 0, "panel")\n'
           'local got = u:command(' + WAIT.replace('"999"', '"004"') + ')\n'
           'zor.write(1, 0, "wait ended " .. got)\n')
    with start(a, "keymap", lua) as t:
        t.first_frame()
        t.send("C-k")
        t.wait_for(r"\A\+-+\+\n\|\+-{38}\+\|\n\|\| Keys +\|\|\n(.*\n){22}\|\+-{38}\+\|\n"
                   r"\+-+\+\n utilmod \| .*\nEsc cancel Tab/S-Tab field")
        t.send("Escape")
        t.wait_for(r"^\|panel +\|")
        # WAIT_UV ran out its four seconds: 0, not the 2 of a cancel.
        t.wait_for(r"^\|wait ended 0 +\|", deadline=30)


def receiving(a, *args, size):
    folder = tempfile.mkdtemp(prefix="zor-e2e-")
    shutil.copytree(os.path.join(HERE, "..", "..", "examples", "receiving"),
                    os.path.join(folder, "receiving"))
    command = " ".join(shlex.quote(x) for x in [
        a.zorhost, os.path.join(folder, "receiving", "receiving.lua"), *args])
    return Terminal("receiving", command, cols=size[0], rows=size[1], folders=[folder])


PART = r"^ Part number : 4711-A______ *$"
QUANTITY = r"^ Quantity    : 000012\.50 *$"


# The receiving demo in a terminal of exactly the panel's size, as over
# ssh -t from a hand-held: every row of the panel, the keys, the scanner
# line on the last row, and the key map on Ctrl-K.
def case_bare_40x25(a):
    with receiving(a, size=(40, 25)) as t:
        shown = t.wait_for(r"\AGOODS RECEIVING {9}F1 help F10 OK\n")
        rows = shown.split("\n")
        assert rows[18] == "Scan or type; Tab next field, Esc end" and len(rows) == 26, shown
        # The cursor is in the part number field, row 3 column 15.
        t.wait_for(lambda s: t.option("#{cursor_x},#{cursor_y},#{cursor_flag}") == "15,3,1")
        t.send("F2")
        t.wait_for(r"(.*\n){24}Scan: *\n")
        t.type("P4711-A")
        t.send("Enter")
        t.wait_for(PART)
        t.wait_for(lambda s: s.split("\n")[24].strip() == "")
        t.type("12.5")
        t.send("Tab")
        t.wait_for(QUANTITY)
        # Ctrl-K shows the keys and the status (the script's words or the
        # module, and the clock); the key that puts the panel back does
        # nothing else (Esc would have ended the session).
        for leave in ("Escape", "C-k"):
            t.send("C-k")
            t.wait_for(r"^\| Keys +\|\n(.*\n)*\| Ctrl-K +this key map +\|\n(.*\n)*"
                       r"\| \S.* \| \d\d:\d\d:\d\d +\|\n(.*\n)*\| Any key: back to the panel")
            t.send(leave)
            t.wait_for(lambda s: re.search(PART, s, re.M) and re.search(QUANTITY, s, re.M)
                       and s.startswith("GOODS RECEIVING"))
        t.send("C-s")
        t.type("1T04800223")
        t.send("Enter")
        t.wait_for(r"^ Lot number  : 04800223 *$")


# Bytes above 127 drawn as the characters of the code page (--charset,
# CP437 unless told otherwise); the cells keep the bytes the script wrote,
# as it reads them back and prints them in hexadecimal.
CHARSET_LUA = (r'local u = zor.load("utilmod")' + "\n"
               r'zor.write(3, 0, "\xDA\xC4\xBF \x81ber Stra\xE1e \x80\x9B", 1)' + "\n"
               'u:command(' + WAIT.replace('"999"', '"001"') + ')\n'
               'local r = zor.row(3):sub(1, 18)\n'
               'print("cells " .. (("%02X"):rep(#r, " ")):format(r:byte(1, -1)))\n')
CHARSET_CASES = [
    ([], "┌─┐ über Straße Ç¢"),
    (["--charset", "ISO-8859-15"], "ÚÄ¿ ?ber Straáe ??"),
    (["--charset", "cp1252"], "ÚÄ¿ ?ber Straáe €›"),
]


def case_charset(a):
    for args, drawn in CHARSET_CASES:
        with start(a, "charset", CHARSET_LUA, *args) as t:
            shown = t.wait_for(r"^\|" + re.escape(drawn) + " +\|$")
            # Emphasised like any other cell.
            assert "\x1b[7m" + drawn.split()[0] in t.screen(escapes=True), (args, shown)
            t.wait_for(r"script ended")
            t.send("x")
            t.wait_for(r"^cells DA C4 BF 20 81 62 65 72 20 53 74 72 61 E1 65 20 80 9B$")
    done = subprocess.run([a.zorhost, "x.lua", "--charset", "NO-SUCH-PAGE"], capture_output=True,
                          text=True, stdin=subprocess.DEVNULL, timeout=60)
    assert done.returncode == 2 and 'no character set "NO-SUCH-PAGE"' in done.stderr, done.stderr


def zorhost_pid(t):
    return int(subprocess.run(["pgrep", "-P", str(t.pane_pid())], capture_output=True,
                              text=True).stdout.split()[0])


def cpu_seconds(pid):
    """User and system CPU time of a process so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def sanitized(program):
    """The program is built with AddressSanitizer, whose checks make each
    wake-up of a wait loop several times dearer."""
    with open(program, "rb") as f:
        return b"__asan_init" in f.read()


# A scan while a field's help box waits for Enter: the box goes on waiting
# at almost no CPU cost (it used to spin a core), and once Enter closes it
# the part number field takes the scan. The box's wait wakes each
# millisecond for the module's poll: 3 to 4 % of a core in the plain build,
# 4 to 5.5 % in the sanitizer build, which has three times the room.
def case_help_box_waits_with_a_scan(a):
    with receiving(a, size=(40, 25)) as t:
        t.wait_for(lambda s: t.option("#{cursor_x},#{cursor_y},#{cursor_flag}") == "15,3,1")
        t.send("F1")
        t.wait_for(r"Press ENTER to go on")
        t.send("F2")
        t.wait_for(r"(.*\n){24}Scan: *\n")
        t.type("P4711-A")
        t.send("Enter")
        t.wait_for(lambda s: s.split("\n")[24].strip() == "")
        pid = zorhost_pid(t)
        cpu, started = cpu_seconds(pid), time.monotonic()
        time.sleep(3)
        share = (cpu_seconds(pid) - cpu) / (time.monotonic() - started)
        print(f"help_box_waits_with_a_scan: {100 * share:.1f} % of a core while the box waits")
        limit = 0.15 if sanitized(a.zorhost) else 0.05
        assert share < limit, (f"the waiting help box used {100 * share:.1f} % of a core, "
                               f"not below {100 * limit:.0f} %")
        t.wait_for(r"Press ENTER to go on")
        t.send("Enter")
        t.wait_for(PART)


# WAIT_UV with a scan queued that nothing reads ends on its time-out, with
# the same result as headless.
def case_wait_uv_with_unread_scan(a):
    lua = ('local u = zor.load("utilmod")\nzor.scan("4006381333931")\nlocal t = zor.now()\n'
           'local r = u:command(' + WAIT.replace('"999"', '"003"') + ')\n'
           'zor.write(0, 0, string.format("result %d after %.1f s", r, zor.now() - t))\n')
    with start(a, "waituvscan", lua) as t:
        shown = t.wait_for(r"^\|result \d+ after [\d.]+ s")
        result, seconds = re.search(r"result (\d+) after ([\d.]+) s", shown).groups()
        assert result == "0" and 3.0 <= float(seconds) <= 4.5, (result, seconds)


# A help file the module cannot use is named on the status line with the
# reason, while the module's report (XN) waits for its key.
def case_file_problem_on_status_line(a):
    lua = ('local p = zor.load("panelmod")\np:command("SET_HEL FILE=HELP.VAL")\n'
           'zor.set_var(1, "FI=1,INPUT=AI,LEN=5,ROW=3,COL=3")\n'
           'p:command("SET_FIE VAR=01")\np:command("EXEC_PA HELP=1")\n')
    folder = tempfile.mkdtemp(prefix="zor-e2e-")
    os.mkdir(os.path.join(folder, "HELP.VAL"))
    with start(a, "fileproblem", lua, folder=folder) as t:
        t.wait_for(r"^ cannot use HELP\.VAL: it is a folder \| \d\d:\d\d:\d\d")


def case_attributes(a):
    with start(a, "attributes", 'local u = zor.load("utilmod")\n'
               'zor.write(2, 0, "plain")\nzor.write(3, 0, "bright", 1)\n'
               'zor.write(4, 0, "scanned", 2)\nu:command(' + WAIT + ')\n') as t:
        t.first_frame()
        shown = t.wait_for(r"scanned", escapes=True)
        rows = shown.split("\n")

        def sgr_before(row, word):
            line = rows[row]
            return set(re.findall(r"\x1b\[([0-9;]*)m", line[:line.index(word)]))

        assert not (sgr_before(3, "plain") & {"7"}), rows[3]
        assert any("7" in s.split(";") for s in sgr_before(4, "bright")), repr(rows[4])
        assert any("36" in s.split(";") for s in sgr_before(5, "scanned")), repr(rows[5])


# The status line with --debug: the module, the message mode (TRANMSG Y sets
# 1), the time of the last signal and the clock.
STATUS = r"^ utilmod \| message mode 1 \| signal {} \| \d\d:\d\d:\d\d"


# Without --debug the status line speaks to the operator: a module's report
# in words while it waits for its key, else the script's words, and the clock.
def case_status_words(a):
    with start(a, "status", 'local u = zor.load("utilmod")\nzor.status("Receiving: 3 booked")\n'
               'u:command("NOSUCHC")\nu:command(' + WAIT + ')\n') as t:
        t.first_frame()
        t.wait_for(r"^ M1: no command of that name \| \d\d:\d\d:\d\d *$")
        t.send("a")
        t.wait_for(r"^ Receiving: 3 booked \| \d\d:\d\d:\d\d *$")


def case_bell(a):
    with start(a, "bell", 'local u = zor.load("utilmod")\n'
               'u:command(zor.fields("TRANMSG", 10, "Y", 11, " "))\nu:command(' +
               WAIT + ')\nzor.signal()\nu:command(' + WAIT + ')\n',
               "--debug") as t:
        t.first_frame()
        t.wait_for(STATUS.format("-"))
        # The signal comes only after Esc ends the first wait, so that a
        # slow machine cannot ring the bell before the quiet one is seen.
        bell = t.option("#{window_bell_flag}")
        assert bell == "0", f"the bell rang before the signal (flag {bell})"
        t.send("Escape")
        t.wait_for(lambda s: t.option("#{window_bell_flag}") == "1")
        t.wait_for(STATUS.format(r"\d\d:\d\d:\d\d"))


SCAN_LUA = ('local u = zor.load("utilmod")\nzor.scan_to(5)\n'
            'print("got", u:command(' + WAIT + '), zor.var(5))\n'
            'zor.write(0, 0, "scanned " .. zor.var(5))\n')


def case_scanner_line(a):
    with start(a, "scanline", SCAN_LUA) as t:
        t.first_frame()
        t.send("F2")
        t.wait_for(r"^Scan:\s*$")
        t.type("DROPPED")
        t.send("Escape")
        t.first_frame()
        t.send("C-s")
        t.type("4006381333931")
        t.wait_for(r"^Scan: 4006381333931")
        t.send("Enter")
        t.wait_for(r"^\|scanned 4006381333931 +\|")


def case_scanner_fifo(a):
    folder = tempfile.mkdtemp(prefix="zor-e2e-")
    fifo = os.path.join(folder, "scanner")
    with start(a, "fifo", SCAN_LUA, "--scanner", fifo, folder=folder) as t:
        t.first_frame()
        fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        # A line longer than a message holds is refused with the bell, not
        # cut; the next line is read as ever.
        assert t.option("#{window_bell_flag}") == "0"
        os.write(fd, b"8" * 98 + b"\n")
        t.wait_for(lambda s: t.option("#{window_bell_flag}") == "1")
        os.write(fd, b"9780201633610\r\n")
        os.close(fd)
        t.wait_for(r"^\|scanned 9780201633610 +\|")


# The same script and operator input: keys and scans in the terminal, an
# events file headless; the 40x25 screens must be equal.
SAME_LUA = '''local u = zor.load("utilmod")
zor.scan_to(5)
for i = 1, 3 do
  zor.clear_var(5)
  if u:command(zor.fields("WAIT_UV", 14, "05", 21, "060")) ~= 1 then break end
  local new = u:command(zor.fields("CHKUNIQ", 10, "V", 14, "05", 25, "1"))
  zor.write(3 + i, 2, zor.var(5) .. (new == 1 and " new" or " repeat"))
end
zor.scan_to(nil)
u:command(zor.fields("POPUPWN", 10, "C", 16, "02", 24, "E"))
zor.write(2, 3, "done")
u:command("UNKNOWN")
u:command(zor.fields("DICOUNT", 10, "I", 20, "99", 22, " "))
'''
SAME_EVENTS = "scan A1\nwait 1\nscan B2\nwait 1\nscan A1\nwait 1\nkey ENTER\nwait 1\nkey x\n"


def case_same_screen(a):
    folder = tempfile.mkdtemp(prefix="zor-e2e-")
    path = script(folder, SAME_LUA)
    events = os.path.join(folder, "case.events")
    with open(events, "w") as f:
        f.write(SAME_EVENTS)
    done = subprocess.run([a.zorhost, path, "--headless", "--screen", "--events", events],
                          capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=60)
    assert done.returncode == 0, done.stderr
    headless = [line[1:41] for line in done.stdout.split("\n")[1:26]]

    # In the frame, and alone in a terminal of the panel's own size, where
    # the last row holds the note that the script has ended.
    for size in ((80, 30), (40, 25)):
        framed = size == (80, 30)
        with Terminal("same", shlex.quote(a.zorhost) + " " + shlex.quote(path), cols=size[0],
                      rows=size[1], folders=[folder] if not framed else []) as t:
            for code in ("A1", "B2", "A1"):
                t.send("F2")
                t.type(code)
                t.send("Enter")
                t.wait_for(re.escape(code) + r" (new|repeat)")
            t.wait_for(r"Bad CZOR\(M1\)")
            t.send("Enter")
            t.wait_for(r"Bad CZOR\(D2\)")
            t.send("x")
            shown = t.wait_for(r"script ended")
            if framed:
                terminal, expected = t.frame(), headless
            else:
                rows = shown.split("\n")
                assert rows[24].startswith("script ended: any key leaves"), shown
                terminal = [row.ljust(40) for row in rows[:24]]
                expected = headless[:24]
        if terminal != expected:
            print("terminal:\n" + "\n".join(terminal) + "\nheadless:\n" + "\n".join(expected))
            raise AssertionError(f"the terminal at {size} and the headless run show different screens")


# A keyboard-wedge scanner types its scans, framed by a prefix and perhaps
# a suffix. The stock-count panel of the manual shows which way the keys
# went: a scan's data identifier I routes it to the item field without the
# I; typed, the I stays in the field. Each step is sent in one go (well
# within the 200 ms between characters); PAUSE is far longer than that.
COUNT_PANEL = os.path.join(HERE, "..", "..", "docs", "examples", "getting-started")
PAUSE = 1.0
ITEM = r"^\|  Item      : {} +\|"
WEDGE_CASES = [
    ("prefix, characters and suffix", "^B,^M", [("C-b", "I4711", "C-m")], "4711____"),
    ("the same too slowly", "^B,^M", [("C-b", "I47"), PAUSE, ("11", "C-m")], "I4711___"),
    ("a prefix alone", "^B,^M", [("C-b",), PAUSE, ("A1",)], "A1______"),
    ("a suffix without a prefix", "^B,^M", [("I4711", "C-m")], "I4711___"),
    ("named characters", "STX,ETX", [("C-b", "I4711", "C-c")], "4711____"),
    ("Enter as the suffix", "^B,Enter", [("C-b", "I4711", "Enter")], "4711____"),
    ("no suffix: the gap ends the scan", "^B", [("C-b", "I4711")], "4711____"),
]


def wedge_terminal(a, rule):
    folder = tempfile.mkdtemp(prefix="zor-e2e-")
    shutil.copytree(COUNT_PANEL, os.path.join(folder, "count"))
    command = " ".join(shlex.quote(x) for x in [
        a.zorhost, os.path.join(folder, "count", "count.lua"), "--wedge", rule])
    return Terminal("wedge", command, folders=[folder])


def case_wedge(a):
    for what, rule, steps, item in WEDGE_CASES:
        with wedge_terminal(a, rule) as t:
            # The panel is running: its keys are read as they come.
            t.wait_for(ITEM.format("_{8}"))
            for step in steps:
                if isinstance(step, float):
                    time.sleep(step)
                else:
                    t.send(*step)
            try:
                t.wait_for(ITEM.format(re.escape(item)))
            except AssertionError as e:
                raise AssertionError(f"{what} (--wedge {rule}): {e}") from None


# A UTF-8 terminal types a wedge scan's letters beyond ASCII in UTF-8; the
# module gets them in the code page, as a scan on the FIFO would bring them.
WEDGE_LETTERS_LUA = ('local u = zor.load("utilmod")\nzor.scan_to(5)\nu:command(' + WAIT + ')\n'
                     'zor.write(0, 0, zor.var(5))\nlocal v = zor.var(5)\n'
                     'print("scan " .. (("%02X"):rep(#v, " ")):format(v:byte(1, -1)))\n')


def case_wedge_letters(a):
    for args, drawn, scan in ((["--wedge", "^B,^M"], "Größe│5", "47 72 94 E1 65 B3 35"),
                              (["--wedge", "^B,^M", "--charset", "ISO-8859-15"], "Größe?5",
                               "47 72 F6 DF 65 3F 35")):
        with start(a, "letters", WEDGE_LETTERS_LUA, *args) as t:
            t.first_frame()
            t.send("C-b", "Größe│5", "C-m")
            t.wait_for(r"^\|" + re.escape(drawn) + " +\|$")
            t.wait_for(r"script ended")
            t.send("x")
            t.wait_for(rf"^scan {scan}$")


# A suffix that is Ctrl-C's character leaves Ctrl-C outside a scan as it was.
def case_wedge_keeps_ctrl_c(a):
    with wedge_terminal(a, "STX,ETX") as t:
        t.wait_for(ITEM.format("_{8}"))
        t.send("C-b", "I4711", "C-c")
        t.wait_for(ITEM.format("4711____"))
        t.send("C-c")
        t.wait_for(r"interrupted \(Ctrl-C\)\n(.*\n)*zorhost exited 130\nterminal restored")


def case_wedge_refused(a):
    for rule, says in [("^1,^M", '"^1" in the prefix names no character'),
                       ("^B,", "the suffix is empty"), ("^B,^M,^J", "at most one suffix")]:
        done = subprocess.run([a.zorhost, "x.lua", "--wedge", rule], capture_output=True,
                              text=True, stdin=subprocess.DEVNULL, timeout=60)
        assert done.returncode == 2 and says in done.stderr, (rule, done.returncode, done.stderr)
    done = subprocess.run([a.zorhost, "x.lua", "--headless", "--wedge", "^B"], capture_output=True,
                          text=True, stdin=subprocess.DEVNULL, timeout=60)
    assert done.returncode == 2 and "--wedge needs the terminal" in done.stderr, done.stderr


# io.write and io.stderr go where print goes, kept until the terminal is
# given back, and zor.log to the --log file: none of them reaches the panel.
def case_script_output_off_the_panel(a):
    folder = tempfile.mkdtemp(prefix="zor-e2e-")
    log = os.path.join(folder, "developer.log")
    lua = ('io.write("io-write-words ") io.write("and more\\n")\nio.stderr:write("stderr-words\\n")\n'
           'print("print-words")\nzor.log("log-words")\nio.stdout:write("stdout-words\\n")\n'
           'local u = zor.load("utilmod")\nzor.write(3, 3, "drawn")\nu:command(' + WAIT + ')\n')
    with start(a, "output", lua, "--log", log, folder=folder) as t:
        t.wait_for(r"^\|   drawn")
        screen = t.screen()
        assert "words" not in screen, f"the script's output reached the panel:\n{screen}"
        t.send("Escape")
        t.wait_for(r"script ended: any key leaves")
        t.send("Enter")
        t.wait_for(r"^io-write-words and more\nstderr-words\nprint-words\nstdout-words\n"
                   r"zorhost exited 0\nterminal restored")
        with open(log) as f:
            assert f.read() == "log-words\n", "the log file"


# With standard output piped (demo.sh 2>&1 | tee log) the panel still takes
# the size of the terminal it is seen in.
def case_piped_output_keeps_size(a):
    folder = tempfile.mkdtemp(prefix="zor-e2e-")
    path = script(folder, 'zor.load("utilmod"):command(' + WAIT + ')\n')
    command = " ".join(shlex.quote(x) for x in [a.zorhost, path]) + " 2>&1 | cat"
    with Terminal("piped", command, cols=60, rows=32, folders=[folder]) as t:
        t.wait_for(r"^\+-{40}\+")


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zorhost")
    parser.add_argument("--case", choices=sorted(CASES))
    parser.add_argument("--list", action="store_true", help="the case names, as the build reads them")
    a = parser.parse_args()
    if a.list:
        print(";".join(sorted(CASES)), end="")
        return 0
    if not a.zorhost:
        parser.error("--zorhost is required")
    a.zorhost = os.path.abspath(a.zorhost)
    failed = 0
    for name in [a.case] if a.case else sorted(CASES):
        try:
            CASES[name](a)
        except AssertionError as e:
            print(f"case {name} failed: {e}")
            failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main())
