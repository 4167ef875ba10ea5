#!/usr/bin/env python3
"""How a headless run is stopped, whatever the script does: --timeout and
SIGTERM reach a Lua loop that removed the count hook or set its own; a run
that cannot look at the stop at all (a loop inside its own hook, where Lua
calls no hook) is ended by the run policy after its grace, with words and
the status; and os.exit() ends the run with the script's own status."""
import argparse
import pathlib
import re
import signal
import subprocess
import sys
import tempfile
import time

GRACE = 2.0  # the stop grace the manual states (docs/terminal.md, "Leaving")

LOOP = "local n = 0\nwhile true do n = n + 1 end\n"
HOOKS = {
    "plain": "",
    "hook_removed": "debug.sethook()\n",
    "own_hook": 'local lines = 0\ndebug.sethook(function() lines = lines + 1 end, "l")\n',
    "own_count_hook": 'local counts = 0\ndebug.sethook(function() counts = counts + 1 end, "", 1000)\n',
}
# Inside a hook Lua calls no hook: only the watch of the run policy ends it.
STUCK = 'debug.sethook(function() while true do end end, "l")\nlocal n = 0\n'
# A signal is sent once the script has begun, as the file it makes shows:
# sent at a fixed moment, it could reach a zorhost still starting (a loaded
# sanitizer build), before its handlers are set, and kill it outright.
STARTED = 'io.open("started", "w"):close()\n'

# case: (script, extra arguments, signal sent once the script began or None,
#        exit status, stderr pattern, least and most seconds the run takes,
#        counted from the signal where there is one)
CASES = {}
for name, hooks in HOOKS.items():
    line = (hooks + LOOP).count("\n")
    CASES[f"timeout_{name}"] = (
        hooks + LOOP, ["--timeout", "1"], None, 2,
        rf"^zorhost: SCRIPT:{line}: stopped: the run took more than 1 second of real time "
        r"\(--timeout\)\n$", 0.9, 1.9)
    CASES[f"sigterm_{name}"] = (
        STARTED + hooks + LOOP, [], signal.SIGTERM, 143,
        rf"^zorhost: SCRIPT:{line + 1}: stopped by SIGTERM\n$", 0, 0.9)
CASES.update({
    "timeout_stuck": (
        STUCK, ["--timeout", "1"], None, 2,
        r"^zorhost: stopped: the run took more than 1 second of real time \(--timeout\); "
        r"the run did not end within 2 s of the stop\n$", 1 + GRACE - 0.1, 1 + GRACE + 1.5),
    "sigterm_stuck": (
        STARTED + STUCK, [], signal.SIGTERM, 143,
        r"^zorhost: stopped by SIGTERM; the run did not end within 2 s of the stop\n$",
        GRACE - 0.1, GRACE + 1.5),
    "os_exit": ('print("before")\nos.exit(7)\n', [], None, 7, r"^$", 0, 30),
})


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
    script, args, sig, status, err, least, most = CASES[a.case]
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        (folder / "case.lua").write_text(script)
        started = time.monotonic()
        run = subprocess.Popen([a.zorhost, "case.lua", "--headless", *args], cwd=folder,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if sig:
            deadline = time.monotonic() + 60
            while not (folder / "started").exists() and run.poll() is None \
                    and time.monotonic() < deadline:
                time.sleep(0.01)
            started = time.monotonic()
            run.send_signal(sig)
        try:
            out, stderr = run.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            run.kill()
            print(f"{a.case}: the run did not end in 60 s")
            return 1
        took = time.monotonic() - started
    stderr = stderr.replace("case.lua", "SCRIPT")
    problems = []
    if run.returncode != status:
        problems.append(f"exit status {run.returncode}, expected {status}")
    if not re.search(err, stderr):
        problems.append(f"stderr does not match {err!r}")
    if not least <= took <= most:
        problems.append(f"the run took {took:.2f} s, expected {least} to {most}")
    if a.case == "os_exit" and out != "before\n":
        problems.append(f"stdout {out!r}: what the script printed before os.exit() is lost")
    print(f"{a.case}: ended in {took:.2f} s with status {run.returncode}")
    for problem in problems:
        print(f"{a.case}: {problem}\n--- stderr:\n{stderr}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
