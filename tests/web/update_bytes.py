"""The bytes a browser terminal session sends for the receiving demo's
typical updates, as they arrive over the WebSocket (each message with its
frame header): per changed cell, and for the full screen a session starts
with. Printed as a table; the targets are at most 24 bytes a changed cell
and a full screen under 3 KB.
"""
import argparse
import sys
import time

import web_support
from web_support import Page, Server

CELL_TARGET = 24
FULL_SCREEN_TARGET = 3 * 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zorhost", required=True)
    args = parser.parse_args()
    data = web_support.receiving_data(web_support.temporary_folder("zor-web-bytes-"))
    rows = []

    with Server(args.zorhost, web_support.receiving_script(), "--data", data) as server:
        page = Page(server)

        def step(what, action, until, settle=True):
            before = len(page.updates)
            action()
            until()
            while settle and page.receive(0.3):  # what the same step sends a moment later
                pass
            sent = page.updates[before:]
            rows.append((what, len(sent), sum(b for b, _ in sent), sum(c for _, c in sent)))

        step("the first screen (every cell)", lambda: None,
             lambda: page.wait(lambda: page.updates, "the first update"), settle=False)
        step("the panel drawn", lambda: None,
             lambda: page.wait_row(18, "Scan or type; Tab next field, Esc end"))
        step("a scan fills the part number", lambda: page.scan("P4711-A"),
             lambda: page.wait_row(3, " Part number : 4711-A______"))
        step("one typed digit", lambda: page.type("1"),
             lambda: page.wait_row_has(5, "1"))
        step("the rest of the quantity", lambda: page.type("2.5"),
             lambda: page.wait_row_has(5, "12.5"))
        step("Tab: the value formatted", lambda: page.type("\t"),
             lambda: page.wait_row(5, " Quantity    : 000012.50"))
        step("F1: the help box", lambda: page.key("F1"),
             lambda: page.wait_row_has(2, "|LOT NUMBER"))
        time.sleep(0.5)  # the box takes an Enter pressed once it is up
        step("Enter: the box removed",
             lambda: web_support.press_until(lambda: page.type("\r"), lambda seconds: page.wait(
                 lambda: "LOT NUMBER" not in page.row(2), "the box's end", seconds)),
             lambda: None)
        step("a scan fills the lot", lambda: page.scan("1T04800223"),
             lambda: page.wait_row(7, " Lot number  : 04800223"))
        step("the rest typed", lambda: page.type("\tAB-12-03\tDN 4711\tgood"),
             lambda: page.wait_row_has(15, "GOOD"))
        step("F10: the notice", lambda: page.key("F10"),
             lambda: page.wait_row(2, "  |Receipt booked        |"))
        step("the panel for the next receipt", lambda: None,
             lambda: page.wait_row(1, "Receipts booked: 1"))
        page.close()
        assert server.stop() == 0

    print("%-32s %8s %7s %7s %10s" % ("update", "messages", "bytes", "cells", "bytes/cell"))
    failures = []
    for what, messages, sent, cells in rows:
        per_cell = sent / cells if cells else float("nan")
        print("%-32s %8d %7d %7d %10.1f" % (what, messages, sent, cells, per_cell))
        if cells and per_cell > CELL_TARGET:
            failures.append(f"{what}: {per_cell:.1f} bytes a changed cell")
    full = rows[0]
    print(f"full screen: {full[2]} bytes for {full[3]} cells")
    if full[3] != 1000:
        failures.append(f"the first screen held {full[3]} cells, not 1000")
    if full[2] >= FULL_SCREEN_TARGET:
        failures.append(f"the full screen took {full[2]} bytes")
    assert not failures, "\n".join(failures)
    return 0


if __name__ == "__main__":
    sys.exit(main())
