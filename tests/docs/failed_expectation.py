#!/usr/bin/env python3
"""A failed expectation as the manual shows it: the getting-started run with
the change its chapter suggests (`expect var 12 " 12"`) exits 1, and what
zorhost says is the block that headless.md shows under "Expectations and
failures", character for character (caret included)."""
import argparse
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]


def shown_block():
    text = (ROOT / "docs" / "headless.md").read_text(encoding="utf-8")
    m = re.search(r"^## Expectations and failures\n.*?^```text\n(.*?)^```", text, re.M | re.S)
    if not m:
        sys.exit("docs/headless.md: no text block under 'Expectations and failures'")
    return m.group(1)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--zorhost", required=True)
    a = p.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        for f in (ROOT / "docs" / "examples" / "getting-started").iterdir():
            shutil.copy(f, folder)
        events = folder / "count.events"
        before = events.read_text()
        after = before.replace('expect var 12 " 12  "', 'expect var 12 " 12"')
        if after == before:
            sys.exit("count.events has no line 'expect var 12 \" 12  \"' for the chapter's change")
        events.write_text(after)
        r = subprocess.run([a.zorhost, "count.lua", "--headless", "--events", "count.events"],
                           cwd=folder, capture_output=True, text=True, timeout=60)
    problems = []
    if r.returncode != 1:
        problems.append(f"exit status {r.returncode}, expected 1")
    if r.stderr != shown_block():
        problems.append(f"stderr differs from docs/headless.md:\n--- shown:\n{shown_block()}"
                        f"--- said:\n{r.stderr}")
    for problem in problems:
        print(problem, file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
