#!/usr/bin/env python3
"""A multi-element scan fills every field it carries, through the one input
path of every front end: the elements of one GS1-128 label are handed to
the panel one at a time, each once it waits for input again, and none is
lost however they come: queued at once, as separate scans 1 ms apart, or
typed through a keyboard wedge at a scanner's pace (GS as Ctrl-]). Headless
(zor.scan and an events file), the terminal (FIFO and wedge, under tmux)
and the browser (scan field and wedge, through its WebSocket). Also: the
script's list of elements, a malformed label refused whole, and the scan
formats. One case per way in."""
import os
import re
import subprocess
import sys
import tempfile
import time

import web_support

sys.path.insert(0, os.path.join(web_support.SOURCE, "..", "e2e"))
from tmux_terminal import Terminal  # noqa: E402

GS = "\x1d"
# (01) GTIN, (10) lot, (17) expiry, (37) count; 01 and 17 are fixed
# lengths, 10 ends with GS and 37 with the scan.
ELEMENTS = ["0109506000134352", "10LOT42", "17261231", "37012"]
LABEL = "]C1" + ELEMENTS[0] + ELEMENTS[1] + GS + ELEMENTS[2] + ELEMENTS[3]
# What the script prints once the panel ends: the last field filled by a
# scan accepts the panel (1), with each field's value.
FILLED = r"result\s+1\s+09506000134352\s+LOT42\s+261231\s+012\s+OK"
# A panel left with an empty field waits there (every field is required):
# the events file checks its rows, then ends it with Esc.
def rows(gtin, lot, expiry, count):
    return [f'expect row {r} "         {text}"' for r, text in
            ((1, gtin), (3, lot), (5, expiry), (7, count))] + ["key ESC"]
ENDED_BY_ESC = r"result\s+0\s+CANCEL"

HELP = """0001 Checking entries...
0010 Key not allowed here
0011 Time is up
0012 Scan does not fit
0100 FI=1,INPUT=AIALPHA,LEN=14,ROW=2,COL=10,DI=01,RUV=11
0101 FI=2,INPUT=AIALPHA,LEN=20,ROW=4,COL=10,DI=10,RUV=12
0102 FI=3,INPUT=AIALPHA,LEN=6,ROW=6,COL=10,DI=17,RUV=13
0103 FI=4,INPUT=AIALPHA,LEN=8,ROW=8,COL=10,DI=37,RUV=14
0500 T=120,TOE=N,REASON=19
"""
# SETUP is Lua run after the fields are set and before the panel starts.
SCRIPT = """local p = zor.load("panelmod")
p:command("CLEAR_P")
for r = 100, 103 do p:command("SET_FIE HELP=" .. r) end
{setup}
local ok = p:command("EXEC_PA HELP=500")
print("result", ok, zor.var(11), zor.var(12), zor.var(13), zor.var(14), zor.var(19))
"""


def panel_folder(setup=""):
    folder = tempfile.mkdtemp(prefix="zor-pace-")
    with open(os.path.join(folder, "HELP.VAL"), "w") as f:
        f.write(HELP)
    with open(os.path.join(folder, "pallet.lua"), "w") as f:
        f.write(SCRIPT.format(setup=setup))
    return folder


def lua_text(text):
    return '"' + "".join(c if c.isalnum() or c in "]-" else "\\%03d" % ord(c) for c in text) + '"'


# Headless: (Lua before the panel, events, arguments, what the script
# prints, what stderr must hold).
HEADLESS = {
    "queued_at_once": (f"zor.scan({lua_text(LABEL)})", [], [], FILLED, None),
    "events_file_label": ("", [f"scan {LABEL}"], [], FILLED, None),
    "elements_1ms_apart": ("", [x for e in ELEMENTS for x in (f"scan {e}", "wait 0.001")], [],
                           FILLED, None),
    "two_labels_at_once": (f"zor.scan({lua_text(LABEL)})\nzor.scan({lua_text(LABEL)})", [], [],
                           FILLED, None),
    "gs1_without_identifier": ("", [f"scan {LABEL[3:]}"], ["--scan-format", "gs1"], FILLED, None),
    "script_format_gs1": ('zor.scan_format("gs1")', [f"scan {LABEL[3:]}"], [], FILLED, None),
    # Not split: one message, which no field's DI takes whole.
    # Not split: one message, which no field's DI takes.
    "plain_not_split": ("", [f"scan {LABEL}", "wait 2",
                             *rows("_" * 14, "_" * 20, "_" * 6, "_" * 8)],
                        ["--scan-format", "plain"], ENDED_BY_ESC, None),
    "elements_named": ('zor.scan_elements{"01", "10", "17"}',
                       [f"scan {LABEL}", "wait 2",
                        *rows("09506000134352", "LOT42" + "_" * 15, "261231", "_" * 8)],
                       [], ENDED_BY_ESC, "zorhost: left out: (37) 012\n"),
    "malformed_refused": ("", [f"scan ]C1{ELEMENTS[0]}05123{GS}{ELEMENTS[2]}", "wait 2",
                               *rows("_" * 14, "_" * 20, "_" * 6, "_" * 8)],
                          [], ENDED_BY_ESC, "zorhost: scan refused: unknown AI (05) at byte 20\n"),
}


def run_headless(zorhost, name):
    setup, events, args, expected, said = HEADLESS[name]
    folder = panel_folder(setup)
    with open(os.path.join(folder, "pallet.events"), "w", encoding="utf-8") as f:
        f.write("\n".join(["wait 1", *events]) + "\n")
    run = subprocess.run([zorhost, os.path.join(folder, "pallet.lua"), "--headless",
                          "--events", os.path.join(folder, "pallet.events"), *args],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, (run.returncode, run.stderr)
    assert re.search(expected, run.stdout), (expected, run.stdout)
    if said:
        assert said in run.stderr, run.stderr
    return run


def terminal_case(zorhost, name, args, feed):
    folder = panel_folder()
    args = [os.path.join(folder, a) if a == "scanner" else a for a in args]
    with Terminal(name, " ".join([zorhost, os.path.join(folder, "pallet.lua"), *args]),
                  cols=120, folders=[folder]) as t:
        t.wait_for(r"^\|         _{14}")  # the panel waits
        feed(t, folder)
        t.wait_for(r"script ended: any key leaves", deadline=20)
        t.send("x")
        t.wait_for(FILLED)


def fifo_writer(lines, apart):
    def feed(t, folder):
        fd = os.open(os.path.join(folder, "scanner"), os.O_WRONLY | os.O_NONBLOCK)
        for line in lines:
            os.write(fd, line.encode("latin-1") + b"\n")
            time.sleep(apart)
        os.close(fd)
    return feed


def wedge_typist(chunk, apart):
    """The label typed as a wedge scanner types it: Ctrl-B, the characters
    (GS as Ctrl-], the byte 0x1D), Enter; `chunk` characters at a time,
    `apart` seconds apart. One tmux command a chunk, so that a loaded
    machine starting tmux for every character cannot stretch the scan past
    the wedge's 200 ms gap."""
    def feed(t, folder):
        typed = ("\x02" + LABEL + "\r").encode("latin-1")
        for start in range(0, len(typed), chunk):
            t.tmux("send-keys", "-H", *("%02x" % b for b in typed[start:start + chunk]))
            time.sleep(apart)
    return feed


def browser_case(zorhost, args, feed):
    folder = panel_folder()
    with web_support.Server(zorhost, os.path.join(folder, "pallet.lua"), *args) as server:
        page = web_support.Page(server)
        page.wait_row(1, "         " + "_" * 14)
        feed(page)
        page.wait_closed()
        assert page.ended == "the script ended", page.ended
        assert server.stop() == 0
        log = "".join(server.log)
        assert re.search(FILLED, log), log


def page_wedge(apart):
    def feed(page):
        at = time.monotonic() * 1000
        for ch in "\x02" + LABEL + "\r":
            page.ws.send("C%d %d" % (at, ord(ch)))
            at += apart * 1000
            time.sleep(apart)
    return feed


def page_scans(scans, apart):
    def feed(page):
        for scan in scans:
            page.scan(scan)
            time.sleep(apart)
    return feed


# The page in a real Chromium: the wedge scanner types the label as keys,
# its GS as Ctrl-], which the page must send on as the character GS.
def chromium_wedge(zorhost):
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    from browser import Browser

    folder = panel_folder()
    b = Browser()
    try:
        with web_support.Server(zorhost, os.path.join(folder, "pallet.lua"), "--wedge",
                                "^B,^M") as server:
            b.open(server.url)
            b.wait_row(1, "         " + "_" * 14)
            b.element("#screen").click()
            chain = ActionChains(b.driver).key_down(Keys.CONTROL).send_keys("b").key_up(Keys.CONTROL)
            for ch in LABEL:
                if ch == GS:
                    chain.key_down(Keys.CONTROL).send_keys("]").key_up(Keys.CONTROL)
                else:
                    chain.send_keys(ch)
            chain.key_down(Keys.CONTROL).send_keys("m").key_up(Keys.CONTROL)
            chain.perform()
            deadline = time.monotonic() + 20
            while not re.search(FILLED, "".join(server.log)) and time.monotonic() < deadline:
                time.sleep(0.05)
            log = "".join(server.log)
            assert re.search(FILLED, log), log + "\n".join(b.rows())
            server.stop()
    finally:
        b.close()


CASES = {f"headless_{name}": (lambda name: lambda z: run_headless(z, name))(name)
         for name in HEADLESS}
CASES.update({
    "terminal_fifo_label": lambda z: terminal_case(
        z, "pacefifo", ["--scanner", "scanner"], fifo_writer([LABEL], 0)),
    "terminal_fifo_elements_1ms_apart": lambda z: terminal_case(
        z, "pacefifo1", ["--scanner", "scanner"], fifo_writer(ELEMENTS, 0.001)),
    "terminal_wedge_at_once": lambda z: terminal_case(
        z, "pacewedge0", ["--wedge", "^B,^M"], wedge_typist(1000, 0)),
    "terminal_wedge_at_scanner_pace": lambda z: terminal_case(
        z, "pacewedge", ["--wedge", "^B,^M"], wedge_typist(4, 0.005)),
    "browser_scan_field": lambda z: browser_case(z, [], page_scans([LABEL], 0)),
    "browser_elements_1ms_apart": lambda z: browser_case(z, [], page_scans(ELEMENTS, 0.001)),
    "browser_wedge_at_scanner_pace": lambda z: browser_case(
        z, ["--wedge", "^B,^M"], page_wedge(0.005)),
    "chromium_wedge_label": chromium_wedge,
})


if __name__ == "__main__":
    sys.exit(web_support.run_cases({"case_" + name: f for name, f in CASES.items()}))
