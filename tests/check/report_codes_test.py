#!/usr/bin/env python3
"""The report codes have one home, zor/report_codes.def: the module sources
name each code as a constant from it (report::ZE) and spell no code
themselves; every code in it is one a module reports; a code shown in a
place it does not belong to does not compile; and the manual's table
(docs/report-codes.md) is the table zorhost prints."""
import argparse
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]

# Two-character texts of the module sources that are no report codes.
NOT_CODES = {
    "AI",                    # an input type (INPUT=AI)
    "DD", "MM", "HH", "SS",  # date and time placeholders a field's value may hold
    "OK",                    # the reason text of an accepted panel
    "YN",                    # the letters a yes/no keyword takes
}

# (place, code as written, whether it compiles): a code converts to a place
# that shows it, or to fewer of the places that share it, and to no other.
PLACES = [
    ("report::WAIT_UV", "report::W2", True),
    ("report::WAIT_UV", "report::E1", False),
    ("report::INTMATH", "report::C1", True),   # shared by COMPARE, CMP_INT and INTMATH
    ("report::INTMATH", "report::C4", False),  # COMPARE and CMP_INT only
    ("report::COMPARE | report::CMP_INT", "report::C4", True),
    ("report::COMPARE | report::CMP_INT", "report::C6", False),
    ("report::SET_HEL", "report::Zk", True),
    ("report::SET_FIE", "report::Zk", False),
    ("report::WAIT_UV", "report::code<report::WAIT_UV>{\"W9\"}", False),  # only the table makes codes
]


def module_sources():
    for path in sorted((ROOT / "module").rglob("*")):
        if path.suffix in (".cpp", ".h"):
            yield path, path.read_text()


def compiles(cxx, place, code):
    with tempfile.TemporaryDirectory(prefix="zor-codes-") as folder:
        source = pathlib.Path(folder) / "place.cpp"
        source.write_text('#include "frame/reports.h"\nnamespace zor {\nvoid shown() {\n'
                          f'  report_bad_request<{place}>("x", {code});\n}}\n}}\n')
        done = subprocess.run([cxx, "-std=c++20", "-fsyntax-only", "-I", str(ROOT / "include"),
                               "-I", str(ROOT / "module"), str(source)], capture_output=True, text=True)
        return done.returncode == 0, done.stderr


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--zorhost", required=True)
    p.add_argument("--cxx", required=True, help="the compiler of the build")
    a = p.parse_args()
    table = subprocess.run([a.zorhost, "check", "--codes"], capture_output=True, text=True,
                           check=True).stdout
    rows = re.findall(r"^\| ([A-Za-z0-9]{2}) \|", table, re.M)
    problems = []
    if len(rows) != len(set(rows)):
        problems.append("codes listed twice: " + ", ".join(sorted({c for c in rows if rows.count(c) > 1})))
    named = {}
    for path, text in module_sources():
        for code in re.findall(r"\breport::([A-Z][A-Za-z0-9])\b", text):
            named.setdefault(code, path.relative_to(ROOT))
        for literal in re.findall(r'"([A-Z][A-Za-z0-9])"', text):
            if literal not in NOT_CODES:
                problems.append(f'"{literal}" is spelt in {path.relative_to(ROOT)}: a report code is '
                                "named as report::XX from include/zor/report_codes.def")
    for code, path in sorted(named.items()):
        if code not in rows:
            problems.append(f"report::{code} (in {path}) is not in the table")
    for code in rows:
        if code not in named:
            problems.append(f"{code} is in the table but no module source reports it")
    for place, code, expected in PLACES:
        ok, errors = compiles(a.cxx, place, code)
        if ok != expected:
            problems.append(f"{code} shown by {place} {'does not compile' if expected else 'compiles'}"
                            + (f":\n{errors}" if expected else ""))
    manual = (ROOT / "docs" / "report-codes.md").read_text()
    if table not in manual:
        problems.append("docs/report-codes.md does not hold the table as `zorhost check --codes` "
                        "prints it: paste its output into the chapter")
    for problem in problems:
        print(problem, file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
