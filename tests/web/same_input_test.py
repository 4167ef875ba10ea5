#!/usr/bin/env python3
"""The same operator input through each front end gives the same outcome:
the terminal under tmux (scans on its scanner FIFO, keys as the terminal
sends them), a headless run (an events file) and a browser session (its
WebSocket, as the page speaks). Over-long scan refused with the signal and
words, a scan with letters beyond ASCII in the code page's bytes, and each
control key decoded alike. One case per front end; each checks the same
table."""
import os
import re
import subprocess
import sys
import tempfile
import time

import web_support

sys.path.insert(0, os.path.join(web_support.SOURCE, "..", "e2e"))
from tmux_terminal import Terminal  # noqa: E402

# Scans are read into host variable 5 and shown as hex on rows 10 and 11;
# then the diagnostic screen shows the code of each key on row 0.
SCRIPT = '''local u = zor.load("utilmod")
zor.scan_to(5)
local function hex(s)
  local t = {}
  for i = 1, #s do t[#t + 1] = ("%02X"):format(s:byte(i)) end
  return table.concat(t, " ")
end
for row = 10, 11 do
  zor.clear_var(5)
  if u:command(zor.fields("WAIT_UV", 14, "05", 21, "060")) ~= 1 then break end
  zor.write(row, 0, "scan " .. hex(zor.var(5)))
end
zor.scan_to(nil)
u:diagnostic()
'''

OVER_LONG = "x" * 98
# (scan, row it shows on or None for refused, that row)
SCANS = [
    (OVER_LONG, None, None),
    ("Größe", 10, "scan 47 72 94 E1 65"),
    ("END", 11, "scan 45 4E 44"),
]
REFUSED_WORDS = "scan refused: 98 characters, a device message holds 97"

# (what the terminal and the page send, the events file's name for the key
#  or None where an events file names no such key, the code the module gets
#  or None for no key at all). A key that gives nothing follows one that
# gives a code, so that a key wrongly passed on would change row 0.
KEYS = [
    ("\t", "TAB", "600"),
    ("\x01", None, None),         # Ctrl-A: bound to nothing
    ("\x1b", "ESC", "100"),
    ("\x08", "BACKSPACE", "500"),
    ("\x0c", "CLEAR", "400"),
    ("\x7f", "BACKSPACE", "500"),
    ("\x0f", "OK", "300"),
    (" ", "SPACE", "20"),
    ("a", "a", "61"),
    ("\x0b", None, None),         # Ctrl-K: the terminal's key map, nothing for the module
    ("\x0c", "CLEAR", "400"),
    ("\x1a", None, None),         # Ctrl-Z
    ("~", "~", "7E"),
]
# A key that gives nothing is given this long to show up wrongly on row 0.
QUIET = 0.3


def key_row(code):
    return f"Key code = 0x{code}"


def check_scans(rows):
    """rows() -> the 25 rows; every scan where it belongs, none cut."""
    problems = []
    shown = rows()
    for _, row, text in SCANS:
        if row is not None and not shown[row].startswith(text):
            problems.append(f"row {row} {shown[row].rstrip()!r}, expected {text!r}")
    if any(OVER_LONG[:40] in r or "78 78 78" in r for r in shown):
        problems.append("the over-long scan reached the panel")
    return problems


def run_keys(send, row0, what):
    """Each key of the table through `send`, row 0 checked after each."""
    last = None
    for ch, _, code in KEYS:
        send(ch)
        if code is not None:
            wait_until(lambda: row0().startswith(key_row(code)),
                       f"{what}: {ch!r} should give code 0x{code}; row 0 {row0()!r}")
            last = code
        else:
            time.sleep(QUIET)
            assert row0().startswith(key_row(last)), \
                f"{what}: {ch!r} should give no key; row 0 {row0()!r}"


def wait_until(condition, what, timeout=30):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(what)
        time.sleep(0.02)


def case_terminal(zorhost):
    folder = tempfile.mkdtemp(prefix="zor-same-")
    script = os.path.join(folder, "same.lua")
    with open(script, "w") as f:
        f.write(SCRIPT)
    fifo = os.path.join(folder, "scanner")
    with Terminal("same", f"{zorhost} {script} --scanner {fifo}", folders=[folder]) as t:
        t.first_frame()
        fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        assert t.option("#{window_bell_flag}") == "0"
        for scan, row, text in SCANS:
            os.write(fd, scan.encode() + b"\n")
            if row is None:
                t.wait_for(lambda s: t.option("#{window_bell_flag}") == "1")
                t.wait_for(re.escape(REFUSED_WORDS))
            else:
                t.wait_for(lambda s: t.frame()[row].startswith(text))
        os.close(fd)
        problems = check_scans(t.frame)
        assert not problems, problems
        t.wait_for(r"^\|Cursor @5,10")

        def send(ch):
            t.tmux("send-keys", "-H", "%02x" % ord(ch))
            if ch == "\x0b":  # the key map box: any key puts the panel back
                t.wait_for(r"this key map")
                t.tmux("send-keys", "-H", "20")
                t.wait_for(lambda s: "this key map" not in s)
        run_keys(send, lambda: t.frame()[0], "terminal")


def case_headless(zorhost):
    folder = tempfile.mkdtemp(prefix="zor-same-")
    script = os.path.join(folder, "same.lua")
    with open(script, "w") as f:
        f.write(SCRIPT)
    events = ["wait 1"]
    for scan, row, text in SCANS:
        events += [f"scan {scan}", "wait 1"]
    events += ["wait 2"]  # the diagnostic screen's first steps
    last = None
    for ch, name, code in KEYS:
        if name is None:
            continue  # an events file names keys, not characters
        events += [f"key {name}", "wait 0.5", f'expect row 0 "{key_row(code)}"']
        last = code
    events += ["key ENTER"]
    path = os.path.join(folder, "same.events")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(events) + "\n")
    run = subprocess.run([zorhost, script, "--headless", "--events", path, "--screen"],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, (run.returncode, run.stderr)
    assert f"zorhost: {REFUSED_WORDS}\n" in run.stderr, run.stderr
    screen = [line[1:41].ljust(40) for line in run.stdout.split("\n")[1:26]]
    problems = check_scans(lambda: screen)
    assert not problems, (problems, run.stdout)
    assert last is not None


def case_browser(zorhost):
    folder = tempfile.mkdtemp(prefix="zor-same-")
    script = os.path.join(folder, "same.lua")
    with open(script, "w") as f:
        f.write(SCRIPT)
    with web_support.Server(zorhost, script) as server:
        page = web_support.Page(server)
        page.wait(lambda: page.updates, "the first screen")
        for scan, row, text in SCANS:
            page.scan(scan)
            if row is None:
                page.wait(lambda: page.signals == 1, "the signal")
                page.wait(lambda: page.status == REFUSED_WORDS, "the refusal's words")
            else:
                page.wait(lambda: page.row(row).startswith(text), f"row {row} {text!r}")
        problems = check_scans(page.rows)
        assert not problems, problems
        page.wait(lambda: page.row(4).startswith("Cursor @5,10"), "the diagnostic screen")

        def row0():
            page.receive(0.01)
            return page.row(0)

        def send(ch):
            page.type(ch)
        run_keys(send, row0, "browser")
        page.close()
        assert server.stop() == 0


if __name__ == "__main__":
    sys.exit(web_support.run_cases(globals()))
