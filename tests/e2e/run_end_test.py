#!/usr/bin/env python3
"""How headless runs end: a failed expectation is told whatever ends the
run; an events file used up while the panel still waits is a failed run
(exit 1) that names the file's last line; the clock runs on after the last
event, so the panel's own time-out still comes; and each report a module
shows is told on stderr in words."""
import argparse
import pathlib
import re
import subprocess
import sys
import tempfile

WAITING = 'local u = zor.load("utilmod")\nu:command(zor.fields("WAIT_UV", 14, "05", 21, "999"))\n'

PANEL_HELP = "0011 Time is up\n0100 FI=1,INPUT=NUM,LEN=5,ROW=2,COL=2\n0500 T=5,TOE=N,REASON=19\n"
PANEL = ('local p = zor.load("panelmod")\np:command("SET_FIE HELP=100")\n'
         'print("result", p:command("EXEC_PA HELP=500"), zor.var(19), zor.now())\n')

# case: (script, help file or None, events, exit status, stdout pattern, stderr pattern)
CASES = {
    "expect_last_fails": (
        WAITING, None, "wait 1\nexpect row 0 nothing here\n", 1, None,
        r"^zorhost: SCRIPT:2: the events file ended at line 2, at 1\.0 s; the panel then waited "
        r"for input that never came \(stopped 600 virtual seconds later\)\n"
        r"zorhost: EVENTS:2: row 0 differs \(at 1\.001 s\)\n  expected \|nothing here\|\n"),
    "ends_while_waiting": (
        WAITING, None, "wait 1\nset 6 X\n# the last line is a comment\n", 1, None,
        r"^zorhost: SCRIPT:2: the events file ended at line 2, at 1\.0 s; the panel then waited "
        r"for input that never came \(stopped 600 virtual seconds later\)\n$"),
    # A final wait is no event: the last event is the one named.
    "ends_after_a_final_wait": (
        WAITING, None, "wait 1\nset 6 X\nwait 5\n", 1, None,
        r"^zorhost: SCRIPT:2: the events file ended at line 2, at 1\.0 s; the panel then waited "
        r"for input that never came \(stopped 600 virtual seconds later\)\n$"),
    "timeout_after_last_event": (
        PANEL, PANEL_HELP, "wait 3\ntype 12\n", 0, r"^result\t0\tTIMEOUT\t", r"^$"),
    # The append report has no code: its words say what it means.
    "append_report_in_words": (
        'local u = zor.load("utilmod")\nzor.set_var(5, string.rep("x", 129))\n'
        'u:command(zor.fields("DICOUNT", 10, "S", 20, "01", 31, "05", 33, " "))\n',
        None, "key ENTER\n", 0, None,
        r'^zorhost: utilmod reported "append too long" for DICOUNT S +01 +05 : a text appended to a '
        r'host variable would pass its 129 characters; the variable was left as it was\n$'),
    "report_in_words": (
        'local p = zor.load("panelmod")\np:command("SET_FIE HELP=100")\n',
        "0100 FI=1,INPUT=NUM,LEN=5,ROW=0,COL=2\n", "wait 3\nkey ENTER\n", 0, None,
        r"^zorhost: panelmod reported ZE for SET_FIE HELP=100 \(FI=1\): ROW= must be 1 to 20\. "
        r"Mend: rows count from 1[^\n]*\n$"),
}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--zorhost")
    p.add_argument("--case", choices=sorted(CASES))
    p.add_argument("--list", action="store_true", help="the case names, as the build reads them")
    a = p.parse_args()
    if a.list:
        print(";".join(sorted(CASES)), end="")
        return 0
    if not a.zorhost or not a.case:
        p.error("--zorhost and --case are required")
    script, help_file, events, status, out, err = CASES[a.case]
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        (folder / "case.lua").write_text(script)
        (folder / "case.events").write_text(events)
        if help_file:
            (folder / "HELP.VAL").write_text(help_file)
        r = subprocess.run([a.zorhost, "case.lua", "--headless", "--events", "case.events"],
                           cwd=folder, capture_output=True, text=True, timeout=60)
    stderr = r.stderr.replace("case.lua", "SCRIPT").replace("case.events", "EVENTS")
    problems = []
    if r.returncode != status:
        problems.append(f"exit status {r.returncode}, expected {status}")
    if out and not re.search(out, r.stdout):
        problems.append(f"stdout does not match {out!r}")
    if not re.search(err, stderr):
        problems.append(f"stderr does not match {err!r}")
    if problems:
        print("\n".join(problems) + f"\n--- stdout:\n{r.stdout}--- stderr:\n{r.stderr}", file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
