#!/usr/bin/env python3
"""Getting started, "Try it in the terminal", key by key as the chapter tells
it, in a real terminal (tmux): the scan on F2, the refused quantity, the
help box on F1, F10, and the script's line once the terminal is given back."""
import argparse
import os
import shlex
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from tmux_terminal import Mismatch, Terminal  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zorhost", required=True)
    parser.add_argument("--example", required=True, help="docs/examples/getting-started")
    a = parser.parse_args()
    command = f"cd {shlex.quote(a.example)} && {shlex.quote(a.zorhost)} count.lua"
    with Terminal("getting-started", command) as t:
        t.first_frame()
        t.wait_for(r"^\|  Item      : ________")
        # F2, I4711, Enter: the item shows 4711.
        t.send("F2")
        t.wait_for(r"^Scan:")
        t.type("I4711")
        t.send("Enter")
        t.wait_for(r"^\|  Item      : 4711____")
        # 0, Tab, abc, F10: "Out of range", and back on the quantity.
        t.type("0")
        t.send("Tab")
        t.type("abc")
        t.send("F10")
        t.wait_for(r"^\|  \|Out of range")
        t.wait_for(lambda s: "Out of range" not in s)
        # F1 on the quantity: its help, with record 16 as the last line.
        t.send("F1")
        t.wait_for(r"^\|  \|QUANTITY +\|")
        t.wait_for(r"^\|  \|Press ENTER +\|")
        # An Enter that comes while the box is still appearing is dropped,
        # as the chapter says; on a loaded machine that moment can be long.
        time.sleep(0.5)
        for attempt in range(5):
            t.send("Enter")
            try:
                t.wait_for(lambda s: "Press ENTER" not in s, deadline=5)
                break
            except Mismatch:
                if attempt == 4:
                    raise
        # 12 replaces the 0; F10 accepts, the script ends, a key leaves.
        t.type("12")
        t.send("F10")
        t.wait_for(r"script ended: any key leaves")
        t.send("x")
        t.wait_for(r"^counted 4711     x 12   by ABC")
        t.wait_for(r"^zorhost exited 0")
        t.wait_for(r"^terminal restored")
    return 0


if __name__ == "__main__":
    sys.exit(main())
