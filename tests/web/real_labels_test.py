#!/usr/bin/env python3
"""Real labels through every way in: a GS1-128 label, a GS1 QR code and a
15434 envelope in a QR code, made by zint and read back by zbarimg, each
scanned once into the pallet example; each fills the same five fields with
the same values, the shelf label fills the location and F10 books it. One
case per way in: an events file's `scan`, the script's zor.scan, the
terminal's scanner FIFO, a keyboard wedge in the terminal (GS typed as
Ctrl-]), the browser's scan field and a wedge typing into the page. Each ends with the three pallets booked,
as the example's export prints them."""
import os
import shutil
import subprocess
import sys
import tempfile

import real_labels
import web_support

sys.path.insert(0, os.path.join(web_support.SOURCE, "..", "e2e"))
from tmux_terminal import Terminal  # noqa: E402

PALLET = os.path.join(web_support.EXAMPLES, "pallet")
SCRIPT = os.path.join(PALLET, "pallet.lua")
LOCATION = "AB-12-03"


def pallet_folder():
    folder = tempfile.mkdtemp(prefix="zor-labels-")
    for name in ("HELP.VAL", "PARTS.TXT"):
        shutil.copy(os.path.join(PALLET, name), folder)
    return folder


def filled_rows(sscc):
    """The panel's rows once a label's five elements have filled their fields
    (a field's room left shows as '_')."""
    return {3: f" SSCC      : {sscc}", 5: f" GTIN      : {real_labels.GTIN}",
            7: f" Lot       : {real_labels.LOT:_<20}", 9: f" Expiry    : {real_labels.EXPIRY}",
            11: f" Count     : {real_labels.COUNT:_<9}"}


def check_booked(zorhost, folder):
    run = subprocess.run([zorhost, os.path.join(PALLET, "export.lua"), "--headless", "--data", folder],
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    want = real_labels.expected_pallets(LOCATION)
    assert run.stdout == want, f"booked:\n{run.stdout}expected:\n{want}"


def events_booking_each(scan_label):
    """Events lines for the three labels: scan_label(scan) gives the lines
    that bring the label in; then its fields are checked, the location is
    scanned and F10 books it."""
    lines = ["wait 1"]
    for booked, name in enumerate(real_labels.LABELS, 1):
        lines += scan_label(real_labels.scanned(name)) + ["wait 1"]
        for row, text in filled_rows(real_labels.SSCCS[name]).items():
            lines.append(f'expect row {row} "{text}"')
        lines += [f"scan {LOCATION}", "wait 1", "key OK", "wait 4", f"expect row 1 Pallets booked: {booked}"]
    return lines + ["key ESC", "wait 1"]


def run_headless(zorhost, folder, events, script=SCRIPT):
    path = os.path.join(folder, "labels.events")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(events) + "\n")
    run = subprocess.run([zorhost, script, "--headless", "--events", path, "--data", folder],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, (run.returncode, run.stderr)
    assert "pallets booked: 3" in run.stdout, run.stdout


def case_events_file(zorhost):
    folder = pallet_folder()
    try:
        run_headless(zorhost, folder, events_booking_each(lambda scan: [f"scan {scan}"]))
        check_booked(zorhost, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# The example run by a script that calls zor.scan with the next label before
# each run of the panel, as a script reading labels from elsewhere would.
ZOR_SCAN_SCRIPT = '''local labels = {{{labels}}}
local load = zor.load
zor.load = function(name)
  local module = load(name)
  return {{command = function(_, block)
    if block:find("^EXEC_PA") and #labels > 0 then assert(zor.scan(table.remove(labels, 1))) end
    return module:command(block)
  end}}
end
dofile({script!r})
'''


def case_zor_scan(zorhost):
    folder = pallet_folder()
    try:
        script = os.path.join(folder, "labels.lua")
        quoted = ", ".join('"' + "".join(f"\\{ord(c):03d}" for c in real_labels.scanned(name)) + '"'
                           for name in real_labels.LABELS)
        with open(script, "w") as f:
            f.write(ZOR_SCAN_SCRIPT.format(labels=quoted, script=SCRIPT))
        run_headless(zorhost, folder, events_booking_each(lambda scan: []), script)
        check_booked(zorhost, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def book_each(send_scan, send_f10, rows, wait):
    """The three labels through an interactive way in: send_scan(text),
    send_f10(), rows() the panel's 25 rows, wait(condition, what)."""
    for booked, name in enumerate(real_labels.LABELS, 1):
        send_scan(real_labels.scanned(name))
        want = filled_rows(real_labels.SSCCS[name])
        wait(lambda: all(rows()[r].rstrip() == t for r, t in want.items()), f"the fields of {name}")
        send_scan(LOCATION)
        wait(lambda: rows()[13].startswith(f" Location  : {LOCATION}"), "the location")
        send_f10()
        wait(lambda: rows()[1].rstrip() == f"Pallets booked: {booked}", f"pallet {booked} booked")


def terminal_wait(t):
    def wait(condition, what):
        t.wait_for(lambda s: condition())
    return wait


def leave(t):
    """Esc ends the script; the terminal then waits for a key before it leaves."""
    t.send("Escape")
    t.wait_for(r"any key leaves")
    t.send("Enter")
    t.wait_for(r"zorhost exited 0")


def case_fifo(zorhost):
    folder = pallet_folder()
    fifo = os.path.join(folder, "scanner")
    with Terminal("labels", f"{zorhost} {SCRIPT} --data {folder} --scanner {fifo}", folders=[folder]) as t:
        t.wait_for(lambda s: t.frame()[0].startswith("PALLET RECEIVING"))
        fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        try:
            book_each(lambda text: os.write(fd, text.encode() + b"\n"), lambda: t.send("F10"), t.frame,
                      terminal_wait(t))
        finally:
            os.close(fd)
        leave(t)
        check_booked(zorhost, folder)


def case_wedge(zorhost):
    folder = pallet_folder()
    # The scanner frames each scan with STX and ETX and types the label's
    # control bytes as their Ctrl keys: GS as Ctrl-], RS as Ctrl-^, EOT as Ctrl-D.
    with Terminal("labels", f"{zorhost} {SCRIPT} --data {folder} --wedge STX,ETX", folders=[folder]) as t:
        t.wait_for(lambda s: t.frame()[0].startswith("PALLET RECEIVING"))

        def typed(text):
            t.tmux("send-keys", "-H", *("%02x" % b for b in b"\x02" + text.encode() + b"\x03"))
        book_each(typed, lambda: t.send("F10"), t.frame, terminal_wait(t))
        leave(t)
        check_booked(zorhost, folder)


def book_in_browser(zorhost, options, scan_of):
    """The three pallets booked from a page of a server started with
    `options`, each label handed to the page by scan_of(page)."""
    folder = pallet_folder()
    try:
        with web_support.Server(zorhost, SCRIPT, "--data", folder, *options) as server:
            page = web_support.Page(server)
            page.wait(lambda: page.row(0).startswith("PALLET RECEIVING"), "the first screen")
            book_each(scan_of(page), lambda: page.key("F10"), page.rows, page.wait)
            page.key("Esc")
            page.wait_closed(30)
            assert server.stop() == 0
        check_booked(zorhost, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def case_browser(zorhost):
    book_in_browser(zorhost, [], lambda page: page.scan)


def case_browser_wedge(zorhost):
    book_in_browser(zorhost, ["--wedge", "STX,ETX"],
                    lambda page: lambda text: page.type("\x02" + text + "\x03"))


if __name__ == "__main__":
    sys.exit(web_support.run_cases(globals()))
