#!/usr/bin/env python3
"""The report-code table has one home, zorhost's own: every code the modules'
sources can report is in it, every code in it is one the modules report, and
the manual's table (docs/report-codes.md) is the table zorhost prints."""
import argparse
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]

# Two-character texts of the module sources that are no report codes.
NOT_CODES = {
    "AI",                    # an input type (INPUT=AI)
    "DD", "MM", "HH", "SS",  # date and time placeholders a field's value may hold
    "OK",                    # the reason text of an accepted panel
    "YN",                    # the letters a yes/no keyword takes
}


def module_codes():
    codes = {}
    for path in sorted((ROOT / "module").rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        for text in re.findall(r'"([A-Z][A-Za-z0-9])"', path.read_text()):
            if text not in NOT_CODES:
                codes.setdefault(text, path.relative_to(ROOT))
    return codes


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--zorhost", required=True)
    a = p.parse_args()
    table = subprocess.run([a.zorhost, "check", "--codes"], capture_output=True, text=True,
                           check=True).stdout
    rows = re.findall(r"^\| ([A-Za-z0-9]{2}) \|", table, re.M)
    problems = []
    if len(rows) != len(set(rows)):
        problems.append("codes listed twice: " + ", ".join(sorted({c for c in rows if rows.count(c) > 1})))
    found = module_codes()
    if len(found) < 100:
        problems.append(f"only {len(found)} codes found in module/: the scan no longer sees them")
    for code, path in sorted(found.items()):
        if code not in rows:
            problems.append(f"{code} (in {path}) is missing from the table (zorhost/front_end/report_codes.cpp)")
    for code in rows:
        if code not in found:
            problems.append(f"{code} is in the table but no module source reports it")
    manual = (ROOT / "docs" / "report-codes.md").read_text()
    if table not in manual:
        problems.append("docs/report-codes.md does not hold the table as `zorhost check --codes` "
                        "prints it: paste its output into the chapter")
    for problem in problems:
        print(problem, file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
