#!/usr/bin/env python3
"""zorhost check on data folders: the demo's folder checks clean, and each
broken copy of it gives exactly its finding lines and exit status 1 (a copy
changed in a way that is no fault, none and 0)."""
import argparse
import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
DEMO = ROOT / "examples" / "receiving"


def replace(name, pattern, new):
    """An edit of one file of the folder: the first line matching pattern
    (a regular expression) replaced by new, or removed when new is None."""
    def edit(folder):
        path = folder / name
        lines = path.read_text().split("\n")
        for i, line in enumerate(lines):
            if re.search(pattern, line):
                if new is None:
                    del lines[i]
                else:
                    lines[i] = re.sub(pattern, new, line)
                break
        else:
            raise AssertionError(f"{name}: no line matches {pattern}")
        path.write_text("\n".join(lines))
    return edit


def write(name, text):
    def edit(folder):
        (folder / name).write_text(text)
    return edit


def remove(name):
    def edit(folder):
        (folder / name).unlink()
    return edit


def append(name, lines):
    def edit(folder):
        path = folder / name
        path.write_text(path.read_text().rstrip("\n") + "\n" + "\n".join(lines) + "\n")
    return edit


def move_line(name, line, after):
    """Line `line` (1-based) moved to stand after line `after`."""
    def edit(folder):
        path = folder / name
        lines = path.read_text().split("\n")
        moved = lines.pop(line - 1)
        lines.insert(after - 1, moved)
        path.write_text("\n".join(lines))
    return edit


# (case, edits of the demo's folder, the finding lines expected). Line
# numbers are those of the edited file.
CASES = [
    ("unsorted_records", [move_line("HELP.VAL", 3, 5)],
     ["HELP.VAL:5: error: record 0003 is out of ascending order (after 0005); "
      "the lookup then misses 0004, 0005"]),
    ("duplicate_number", [replace("HELP.VAL", r"^0005 ", "0004 ")],
     ["HELP.VAL:5: error: record 0004 repeats the one on line 4: the lookup finds only one of them",
      "HELP.VAL:21: error: record 0005 is missing: field 3 shows it for a wrong check digit (VERT=B)"]),
    ("not_four_digits", [replace("HELP.VAL", r"^0200 ", "200 ")],
     ["HELP.VAL:26: error: the record number '200 P' is not four digits and a blank: "
      "the module reads records by their first four characters"]),
    # Any character after the number is the separator: the record stands, a slip is likely.
    ("separator_not_blank", [replace("HELP.VAL", r"^0200 ", "02000 ")],
     ["HELP.VAL:26: warning: record 0200: the character after the number is '0', not a blank; "
      "it is taken as the separator, and the text begins after it"]),
    # Bytes that are not plain text are shown as escapes: one finding, one line.
    ("control_byte_shown", [replace("HELP.VAL", r"^0200 ", "\x1b200 ")],
     ["HELP.VAL:26: error: the record number '\\x1B200 ' is not four digits and a blank: "
      "the module reads records by their first four characters"]),
    ("empty_help_file", [write("HELP.VAL", "")],
     ["HELP.VAL:1: warning: the help file holds no record"]),
    ("row_0", [replace("HELP.VAL", r"ROW=4,", "ROW=0,")],
     ["HELP.VAL:19: error: field 1: ROW= must be 1 to 20 (ZE)",
      # The run settings start on field 1, which is then not defined.
      "HELP.VAL:58: error: run settings: SF= must name a defined field, 1 to 20 (XG); "
      "field 1 is not defined: see line 19"]),
    # A field defined and then refused is not defined any more.
    ("refused_after_defined", [replace("HELP.VAL", r"^0106 FI=7,INPUT=ALPHA,LEN=8,ROW=16", "0106 FI=1,INPUT=ALPHA,LEN=8,ROW=0")],
     ["HELP.VAL:25: error: field 1: ROW= must be 1 to 20 (ZE)",
      "HELP.VAL:58: error: run settings: SF= must name a defined field, 1 to 20 (XG); "
      "field 1 is not defined: see line 25"]),
    ("len_40", [replace("HELP.VAL", r"^0104 FI=5,INPUT=AIALPHA,LEN=8,", "0104 FI=5,INPUT=AIALPHA,LEN=40,")],
     ["HELP.VAL:23: error: field 5: LEN= must be 1 to 39 (ZB)"]),
    ("record_too_long", [replace("HELP.VAL", r"^0106 .*$", "0106 FI=7,INPUT=ALPHA,LEN=8,ROW=16,COL=16" + ",REQ=N" * 16)],
     ["HELP.VAL:25: error: record 0106 has 133 characters after its number; a definition can carry 129"]),
    ("missing_help_range", [replace("HELP.VAL", r"^0240 ", None), replace("HELP.VAL", r"^0241 ", None),
                            replace("HELP.VAL", r"^0242 ", None), replace("HELP.VAL", r"^0243 ", None)],
     ["HELP.VAL:23: error: field 5: HELP=240,243 names no record of the help file: F1 shows an empty box"]),
    ("missing_format_record", [replace("HELP.VAL", r"^0400 ", None)],
     ["HELP.VAL:23: error: field 5: VERT=F: the format record 0400 is missing: "
      "the panel reports XU when it checks the field"]),
    ("range_bound_without_number", [replace("HELP.VAL", r"^0411 .*", "0411 many")],
     ["HELP.VAL:20: error: field 2: VERT=R: the upper bound record 0411 holds no number: "
      "the panel reports XM when it checks the field"]),
    ("missing_verification_file", [remove("PARTS.VAL")],
     ["HELP.VAL:19: error: field 1: the verification file PARTS.VAL is not in the data folder: "
      "every value is refused with message 7"]),
    # zorhost answers for PARTS.VAL in any order: warnings, naming what a halving would miss.
    ("unsorted_verification_file", [write("PARTS.VAL", "4711-A\n1001-20\n2040-15\n4711-A\n")],
     ["PARTS.VAL:2: warning: record '1001-20' is out of ascending order (after '4711-A'); "
      "zorhost finds every value whatever the order",
      "PARTS.VAL:4: warning: record '4711-A' repeats the one on line 1; once is enough"]),
    ("verification_file_misses", [write("PARTS.VAL", "B-100\n1001-20\n2040-15\n4711-A\n")],
     ["PARTS.VAL:2: warning: record '1001-20' is out of ascending order (after 'B-100'); "
      "zorhost finds every value whatever the order, a host that halves the file misses 'B-100'"]),
    # The module halves a B_ file itself: a value out of place is lost.
    ("b_file_misses", [replace("HELP.VAL", r"VERF=PARTS,", "VERF=B_PARTS,"), remove("PARTS.VAL"),
                       write("B_PARTS.VAL", "B-100\n1001-20\n2040-15\n4711-A\n")],
     ["B_PARTS.VAL:2: error: record '1001-20' is out of ascending order (after 'B-100'); "
      "the lookup then misses 'B-100'"]),
    ("timeout_inside_eret", [replace("HELP.VAL", r"^0500 .*", "0500 ERET=N,T=30,SF=1")],
     ["HELP.VAL:58: warning: run settings: T= is read from inside ERET=, as T=N; "
      "its own T= further on is never read: put T= before ERET="]),
    ("di_inside_keepdi", [replace("HELP.VAL", r"DI=L,", "KEEPDI=N,DI=L,")],
     ["HELP.VAL:23: warning: record 0104: DI= is read from inside KEEPDI=, as DI=N; "
      "its own DI= further on is never read: put DI= before KEEPDI="]),
    ("misspelt_keyword", [replace("HELP.VAL", r"REQ=Y,", "REQUIRED=Y,")],
     ["HELP.VAL:24: warning: record 0105: REQUIRED= is no keyword here; it is ignored"]),
    ("misspelt_run_setting", [replace("HELP.VAL", r"SF=1,REASON=19", "SF=1,REASN=19")],
     ["HELP.VAL:58: warning: run settings: REASN= is no keyword here; it is ignored"]),
    ("bad_run_setting", [replace("HELP.VAL", r"^0501 T=300,TOE=N,ERET=N,CON=N", "0501 T=300,TOE=N,ERET=N,CON=X")],
     ["HELP.VAL:59: error: run settings: CON= must be Y or N (X8)"]),
    ("missing_record_16", [replace("HELP.VAL", r"^0016 ", None)],
     ["HELP.VAL:18: error: record 0016 is missing: field 1 shows it as the prompt line of the help box F1 opens on it"]),
    # F1 opens the box on a field without HELP= too.
    ("missing_record_16_without_help", [replace("HELP.VAL", r"^0016 ", None), replace("HELP.VAL", r",HELP=200,203$", "")],
     ["HELP.VAL:18: error: record 0016 is missing: field 1 shows it as the prompt line of the help box F1 opens on it"]),
    # Rules the field cannot meet, which SET_FIE takes and the operator
    # then fails on: a typed number keeps its sign position first.
    ("check_digit_on_number", [replace("HELP.VAL", r"^0102 FI=3,INPUT=AIALPHA,", "0102 FI=3,INPUT=AINUM,")],
     ["HELP.VAL:21: error: field 3: VERT=B can never pass on an INPUT=AINUM field of LEN=8: a typed number "
      "keeps its sign position, a blank, as its first character, so every typed value is refused with "
      "message 5; make the field INPUT=AIALPHA, which keeps the digits as typed"]),
    ("prefix_check_digit_on_number", [replace("HELP.VAL", r"^0102 FI=3,INPUT=AIALPHA,LEN=8,MODE=F,ROW=8,COL=16,DI=1T,VERT=B,",
                                              "0102 FI=3,INPUT=NUM,LEN=8,MODE=F,ROW=8,COL=16,DI=1T,VERT=T4,")],
     ["HELP.VAL:21: error: field 3: VERT=T can never pass on an INPUT=NUM field of LEN=8: a typed number "
      "keeps its sign position, a blank, as its first character, so every typed value is refused with "
      "message 6; make the field INPUT=ALPHA, which keeps the digits as typed"]),
    ("range_bound_past_sign_position", [replace("HELP.VAL", r",LEN=9\.2,", ",LEN=8.2,")],
     ["HELP.VAL:20: error: field 2: VERT=R: the upper bound 99999.99 (record 0411) has 8 characters, and an "
      "INPUT=NUM field of LEN=8.2 takes 7 after its sign position: the operator cannot type it; make it "
      "LEN=9.2, or give a bound the field holds"]),
    # The minus sign goes into the sign position: it takes no cell of the digits.
    ("negative_bound_in_sign_position", [replace("HELP.VAL", r",LEN=9\.2,", ",LEN=-9.2,"),
                                         replace("HELP.VAL", r"^0410 .*", "0410 -99999.99")],
     []),
    ("range_bound_past_text_field", [replace("HELP.VAL", r"^0101 FI=2,INPUT=NUM,LEN=9\.2,", "0101 FI=2,INPUT=ALPHA,LEN=4,"),
                                     replace("HELP.VAL", r"^0410 .*", "0410 -0.01")],
     ["HELP.VAL:20: error: field 2: VERT=R: the lower bound -0.01 (record 0410) has 5 characters, and an "
      "INPUT=ALPHA field of LEN=4 takes 4: the operator cannot type it; make it LEN=5, or give a bound the "
      "field holds",
      "HELP.VAL:20: error: field 2: VERT=R: the upper bound 99999.99 (record 0411) has 8 characters, and an "
      "INPUT=ALPHA field of LEN=4 takes 4: the operator cannot type it; make it LEN=8, or give a bound the "
      "field holds"]),
    ("list_value_past_field", [replace("HELP.VAL", r"^0106 FI=7,INPUT=ALPHA,LEN=8,", "0106 FI=7,INPUT=ALPHA,LEN=6,")],
     ["HELP.VAL:25: error: field 7: VERT=S: the list value DAMAGED (record 0421) has 7 characters, and an "
      "INPUT=ALPHA field of LEN=6 holds 6: it can never be chosen; make it LEN=7, or shorten the value"]),
    ("format_longer_than_field", [replace("HELP.VAL", r"^0400 .*", "0400 aa-nn-nn-n")],
     ["HELP.VAL:23: error: field 5: VERT=F: the format aa-nn-nn-n (record 0400) checks 10 characters, and an "
      "INPUT=AIALPHA field of LEN=8 holds 8: its last 2 are never met; make it LEN=10, or shorten the format"]),
    ("format_shorter_than_fixed_field", [replace("HELP.VAL", r"^0400 .*", "0400 aa-nn")],
     ["HELP.VAL:23: warning: field 5: VERT=F: the format aa-nn (record 0400) checks 5 characters, and the "
      "field always holds 8 (MODE=F): its last 3 go unchecked; lengthen the format, or end it with * to say "
      "the rest is free"]),
    # A "*" says the rest is free.
    ("format_ending_free", [replace("HELP.VAL", r"^0400 .*", "0400 aa-*")], []),
    ("missing_timeout_message", [replace("HELP.VAL", r"^0011 ", None)],
     ["HELP.VAL:57: error: record 0011 is missing: these run settings show it when T= runs out"]),
    ("help_line_too_wide", [replace("HELP.VAL", r"^0201 .*", "0201 Scan the part label or type its number")],
     ["HELP.VAL:27: warning: record 0201 has 38 characters; a help box line shows 22, the rest is cut"]),
    ("help_range_too_long", [replace("HELP.VAL", r"HELP=200,203", "HELP=1,18")],
     ["HELP.VAL:19: warning: field 1: HELP=1,18 holds 18 records; its help box shows the first 14"]),
    # The help box waits for Enter: 14 records and the prompt line, so a 15th is lost.
    ("help_range_one_too_long", [replace("HELP.VAL", r"HELP=200,203", "HELP=1,15")],
     ["HELP.VAL:19: warning: field 1: HELP=1,15 holds 15 records; its help box shows the first 14"]),
    ("message_too_wide", [replace("HELP.VAL", r"^0003 .*", "0003 This part number is not on the file")],
     ["HELP.VAL:3: warning: record 0003 has 35 characters; a message box shows 22, the rest is cut"]),
    ("fields_overlap", [replace("HELP.VAL", r"ROW=6,COL=16", "ROW=4,COL=20")],
     ["HELP.VAL:20: error: field 2 overlaps field 1 on row 4, columns 20 to 27"]),
    # With MULT=Y every visit clears the screen for its field: fields may share cells,
    # unless some run settings draw them all on one screen.
    ("overlap_on_screens_of_their_own",
     [replace("HELP.VAL", r"ROW=6,COL=16", "ROW=4,COL=20"),
      replace("HELP.VAL", r"^0500 (.*)MULT=N", r"0500 \1MULT=Y"), replace("HELP.VAL", r"^0501 (.*)MULT=N", r"0501 \1MULT=Y")],
     []),
    ("overlap_on_one_screen_of_some_run",
     [replace("HELP.VAL", r"ROW=6,COL=16", "ROW=4,COL=20"), replace("HELP.VAL", r"^0500 (.*)MULT=N", r"0500 \1MULT=Y")],
     ["HELP.VAL:20: error: field 2 overlaps field 1 on row 4, columns 20 to 27"]),
    ("past_right_edge", [replace("HELP.VAL", r"ROW=16,COL=16", "ROW=16,COL=35")],
     ["HELP.VAL:25: error: field 7 runs past the right edge: COL=35 and LEN=8 end at column 42 of 40"]),
    # Hundreds of runs through one host: the watchdog's limits hold for each
    # request, so no run is stopped for the waiting of the runs before it.
    ("many_run_settings",
     [append("HELP.VAL", [f"{n:04d} T=300,TOE=N,ERET=N,CON=N,MULT=N,CNP=N,SF=3,REASON=19"
                          for n in range(502, 900)])],
     []),
    ("field_defined_twice", [replace("HELP.VAL", r"^0106 FI=7,", "0106 FI=6,")],
     ["HELP.VAL:25: warning: field 6 is defined again (line 24 defined it first); this definition replaces it"]),
]


def run(zorhost, *args, cwd):
    return subprocess.run([zorhost, "check", *args], cwd=cwd, capture_output=True, text=True, timeout=60)


def check_case(zorhost, name, edits, expected):
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp) / name
        shutil.copytree(DEMO, folder)
        for edit in edits:
            edit(folder)
        r = run(zorhost, name, cwd=tmp)
        lines = r.stdout.splitlines()
        want = [f"{name}/{line}" for line in expected]
        problems = []
        if lines != want:
            problems.append("findings differ:\n  expected:\n    " + "\n    ".join(want) +
                            "\n  actual:\n    " + "\n    ".join(lines))
        status = 1 if expected else 0
        if r.returncode != status:
            problems.append(f"exit status {r.returncode}, expected {status}; stderr: {r.stderr}")
        # The same findings for tools, with the code behind each.
        j = json.loads(run(zorhost, "--json", name, cwd=tmp).stdout)
        as_lines = [f"{f['file']}:{f['line']}: {f['severity']}: {f['message']}" for f in j]
        if as_lines != want:
            problems.append(f"--json differs from the lines: {as_lines}")
        return problems


# The cases main() runs itself, each on folders of its own.
FOLDER_CASES = ["clean", "manual_example", "cannot_run", "json_codes", "summary_per_file", "new_folder"]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--zorhost")
    p.add_argument("--case")
    p.add_argument("--list", action="store_true", help="the case names, as the build reads them")
    a = p.parse_args()
    if a.list:
        print(";".join(FOLDER_CASES + [c[0] for c in CASES]), end="")
        return
    if not a.zorhost or not a.case:
        p.error("--zorhost and --case are required")
    problems = []
    if a.case == "clean":
        for folder in (DEMO, ROOT / "examples" / "pallet", ROOT / "docs" / "examples" / "getting-started"):
            r = run(a.zorhost, str(folder), cwd=ROOT)
            if r.returncode != 0 or r.stdout:
                problems.append(f"{folder}: exit {r.returncode}, findings:\n{r.stdout}{r.stderr}")
        # A help file named directly checks like its folder.
        r = run(a.zorhost, "examples/receiving/HELP.VAL", cwd=ROOT)
        if r.returncode != 0:
            problems.append(f"HELP.VAL named directly: exit {r.returncode}\n{r.stdout}")
    elif a.case == "manual_example":
        # The chapter's example: its findings are the file the chapter quotes.
        r = run(a.zorhost, "docs/examples/checker", cwd=ROOT)
        want = (ROOT / "docs" / "examples" / "checker" / "findings.txt").read_text()
        if r.stdout != want or r.returncode != 1:
            problems.append(f"exit {r.returncode}, findings:\n{r.stdout}\nexpected:\n{want}")
    elif a.case == "cannot_run":
        with tempfile.TemporaryDirectory() as tmp:
            for target, words in (("missing", "cannot read"), (".", "holds no HELP.VAL")):
                r = run(a.zorhost, target, cwd=tmp)
                if r.returncode != 2 or words not in r.stderr:
                    problems.append(f"{target}: exit {r.returncode}, stderr {r.stderr!r}")
    elif a.case == "json_codes":
        with tempfile.TemporaryDirectory() as tmp:
            folder = pathlib.Path(tmp) / "f"
            shutil.copytree(DEMO, folder)
            replace("HELP.VAL", r"ROW=4,", "ROW=0,")(folder)
            j = json.loads(run(a.zorhost, "--json", "f", cwd=tmp).stdout)
            if [f["code"] for f in j] != ["ZE", "XG"]:
                problems.append(f"codes in --json: {j}")
    elif a.case == "summary_per_file":
        # The summary names the file of each finding, and only files with findings.
        with tempfile.TemporaryDirectory() as tmp:
            folder = pathlib.Path(tmp) / "f"
            shutil.copytree(DEMO, folder)
            write("PARTS.VAL", "4711-A\n1001-20\n2040-15\n")(folder)
            r = run(a.zorhost, "f", cwd=tmp)
            if r.stderr != "zorhost check: f/PARTS.VAL: 0 errors, 1 warning\n":
                problems.append(f"summary: {r.stderr!r}")
            r = run(a.zorhost, str(DEMO), cwd=ROOT)
            if r.stderr != f"zorhost check: {DEMO}/HELP.VAL: 0 errors, 0 warnings\n":
                problems.append(f"clean summary: {r.stderr!r}")
    elif a.case == "new_folder":
        # zorhost new: a folder that checks clean, whose events file runs
        # clean, and that is never written over.
        with tempfile.TemporaryDirectory() as tmp:
            made = subprocess.run([a.zorhost, "new", "starter"], cwd=tmp, capture_output=True,
                                  text=True, timeout=60)
            folder = pathlib.Path(tmp) / "starter"
            if made.returncode != 0 or sorted(p.name for p in folder.iterdir()) != [
                    "HELP.VAL", "README", "panel.events", "panel.lua"]:
                problems.append(f"zorhost new: exit {made.returncode}, {made.stderr}")
            r = run(a.zorhost, "starter", cwd=tmp)
            if r.returncode != 0 or r.stdout:
                problems.append(f"the starter folder: exit {r.returncode}, findings:\n{r.stdout}")
            ran = subprocess.run([a.zorhost, "panel.lua", "--headless", "--events", "panel.events"],
                                 cwd=folder, capture_output=True, text=True, timeout=60)
            if (ran.returncode, ran.stdout, ran.stderr) != (
                    0, "items taken: 2\n", "item taken: 4711-A\nitem taken: 4712-B\n"):
                problems.append(f"its events file: exit {ran.returncode}\n{ran.stdout}{ran.stderr}")
            (folder / "panel.lua").write_text("-- my own\n")
            again = subprocess.run([a.zorhost, "new", "starter"], cwd=tmp, capture_output=True,
                                   text=True, timeout=60)
            if again.returncode != 2 or (folder / "panel.lua").read_text() != "-- my own\n":
                problems.append(f"zorhost new over a folder: exit {again.returncode}")
    else:
        case = next((c for c in CASES if c[0] == a.case), None)
        if case is None:
            sys.exit(f"no case {a.case}")
        problems = check_case(a.zorhost, *case)
    for problem in problems:
        print(problem, file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
