"""Headless zorhost runs: one case of the table per CTest test.

Each case is a host script and an events file written into a fresh folder,
the exit status zorhost must give, and what its output must show.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

WAIT_UV = 'zor.fields("WAIT_UV", 14, "05", 21, "{:03d}")'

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
               r" {13} {9}\^ column 9"),
    "cursor_and_variable": dict(
        script='local u = zor.load("utilmod")\n'
               'zor.set_var(1, "12")\nzor.set_var(2, "30")\n'
               'u:command(zor.fields("INTMATH", 12, "01", 16, "+", 20, "02", 22, " "))\n'
               'zor.type("A")\nzor.key("ENTER")\nu:diagnostic()\n',
        events="expect cursor 5 10 shown\nexpect row 0 Key code = 0x41\nexpect var 1 1242\n"
               "expect var 2 31\n",
        status=1, stderr=r"EVENTS:4: variable 2 differs[^\n]*\n  expected \|31\|\n  actual   \|30\|"),
    # A 30-second time-out runs on the virtual clock.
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
    "input_never_delivered": dict(
        script='zor.load("utilmod")\n',
        events="wait 5\nkey ENTER\n",
        status=1, stderr=r"EVENTS:2: 'key ENTER' was never delivered: the script ended first"),
    # A module waiting for a key that never comes is stopped by the watchdog.
    "watchdog": dict(
        script='local u = zor.load("utilmod")\nu:command("NOSUCHC")\n',
        args=["--watchdog", "5"],
        status=2, stderr=r"zorhost: SCRIPT:2: stopped: the module waited 5 virtual seconds"),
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
    "command_too_long": dict(
        script='zor.load("utilmod"):command(string.rep("X", 100))\n',
        status=2, stderr=r"SCRIPT:1: a command of 100 characters does not fit two length digits"),
}

BAD_EVENT_LINES = {
    "bad_event_verb": ("kee ENTER", r"unknown event 'kee'"),
    "bad_event_key": ("key ENTER NOPE", r"unknown key 'NOPE'"),
    "bad_event_wait": ("wait soon", r"wait needs a number of seconds, not 'soon'"),
    "bad_event_row": ("expect row 25 X", r"a row must be 0 to 24, not '25'"),
    "bad_event_cursor": ("expect cursor 1 2 blinking", r"the cursor is 'shown' or 'hidden', not 'blinking'"),
    "bad_event_kind": ("message 200 X", r"a message kind must be -128 to 127, not '200'"),
}
for name, (line, reason) in BAD_EVENT_LINES.items():
    CASES[name] = dict(script='zor.load("utilmod")\n', events="# first\n\nkey ENTER\n" + line + "\n",
                       status=2, stderr=r"^zorhost: EVENTS:4: " + reason + r"[^\n]*\n$")


def run_case(zorhost, name, case):
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "case.lua")
        with open(script, "w") as f:
            f.write(case["script"])
        command = [zorhost, script, "--headless"] + case.get("args", [])
        events = os.path.join(folder, "case.events")
        if "events" in case:
            with open(events, "w") as f:
                f.write(case["events"])
            command += ["--events", events]
        started = time.monotonic()
        done = subprocess.run(command, capture_output=True, text=True, stdin=subprocess.DEVNULL,
                              timeout=60)
        elapsed = time.monotonic() - started

        def fill(pattern):
            return pattern.replace("SCRIPT", re.escape(script)).replace("EVENTS", re.escape(events))

        problems = []
        if done.returncode != case["status"]:
            problems.append(f"exit status {done.returncode}, expected {case['status']}")
        for stream in ("stdout", "stderr"):
            if stream in case and not re.search(fill(case[stream]), getattr(done, stream)):
                problems.append(f"{stream} does not match {fill(case[stream])!r}")
        if "real_seconds_below" in case:
            print(f"{name}: {elapsed:.3f} s of real time")
            if elapsed >= case["real_seconds_below"]:
                problems.append(f"took {elapsed:.3f} s of real time")
        if problems:
            print(f"case {name}: " + "; ".join(problems))
            print("--- command: " + " ".join(command))
            print("--- stdout:\n" + done.stdout + "--- stderr:\n" + done.stderr)
            return 1
        return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zorhost", required=True)
    parser.add_argument("--case", choices=sorted(CASES), help="one case; all when omitted")
    parser.add_argument("--list", action="store_true")
    a = parser.parse_args()
    if a.list:
        print(";".join(sorted(CASES)), end="")
        return 0
    names = [a.case] if a.case else sorted(CASES)
    return max(run_case(a.zorhost, n, CASES[n]) for n in names)


if __name__ == "__main__":
    sys.exit(main())
