#!/usr/bin/env python3
"""The manual's examples cannot drift from the files and runs they show.

quotes: every `<!-- quote: PATH -->` line in a chapter is followed by a
fenced block whose text is the whole of PATH (relative to the repository),
byte for byte; `--complete FOLDER=CHAPTER` also requires every file of
FOLDER to be quoted so in CHAPTER.

links: every relative link of a chapter leads to a file, and to a heading
of it when it names one; the index lists every chapter.

run: the fenced blocks that follow `<!-- run -->` lines in a chapter are
joined, in order, into one host script, which zorhost runs headless in a
folder of its own; the run must end with status 0 (the blocks assert what
they show).
"""
import argparse
import pathlib
import re
import subprocess
import sys
import tempfile

MARKER = re.compile(r"^<!-- (quote: (?P<path>\S+)|(?P<run>run)) -->$")
FENCE = re.compile(r"^(```+|~~~+)")


def marked_blocks(chapter):
    """(line number, marker match, block text) for each marker of a chapter."""
    lines = chapter.read_text(encoding="utf-8").split("\n")
    found = []
    i = 0
    while i < len(lines):
        m = MARKER.match(lines[i])
        if not m:
            i += 1
            continue
        start = i + 1
        if start >= len(lines) or not FENCE.match(lines[start]):
            raise SystemExit(f"{chapter}:{i + 1}: a marker must stand right above a fenced block")
        fence = FENCE.match(lines[start]).group(1)
        end = start + 1
        while end < len(lines) and lines[end] != fence:
            end += 1
        if end == len(lines):
            raise SystemExit(f"{chapter}:{start + 1}: the fenced block is never closed")
        text = "".join(line + "\n" for line in lines[start + 1:end])
        found.append((i + 1, m, text))
        i = end + 1
    return found


def check_quotes(root, chapters, complete):
    failures = []
    quoted = {}
    for chapter in chapters:
        for line, m, text in marked_blocks(chapter):
            if not m.group("path"):
                continue
            path = root / m.group("path")
            quoted.setdefault(chapter.resolve(), set()).add(path.resolve())
            if not path.is_file():
                failures.append(f"{chapter}:{line}: quotes {m.group('path')}, which does not exist")
            elif path.read_bytes() != text.encode("utf-8"):
                failures.append(f"{chapter}:{line}: the block differs from {m.group('path')}")
    for pair in complete:
        folder, chapter = pair.split("=", 1)
        for f in sorted((root / folder).iterdir()):
            if f.is_file() and f.resolve() not in quoted.get((root / chapter).resolve(), set()):
                failures.append(f"{chapter}: does not quote {f.relative_to(root)}")
    return failures


LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")


def anchors(path):
    """The anchors of a Markdown file's headings, as GitHub makes them."""
    found = set()
    in_fence = False
    for line in path.read_text(encoding="utf-8").split("\n"):
        if FENCE.match(line):
            in_fence = not in_fence
        elif not in_fence and line.startswith("#"):
            title = line.lstrip("#").strip().lower()
            found.add(re.sub(r"[^\w\- ]", "", title).replace(" ", "-"))
    return found


def check_links(index, chapters):
    """Every relative link of a chapter leads to a file (and heading) that
    exists, and the index lists every chapter."""
    failures = []
    for chapter in chapters:
        in_fence = False
        for number, line in enumerate(chapter.read_text(encoding="utf-8").split("\n"), 1):
            if FENCE.match(line):
                in_fence = not in_fence
            if in_fence:
                continue
            for target in LINK.findall(line):
                if re.match(r"^[a-z]+:", target):
                    continue
                file, _, anchor = target.partition("#")
                path = (chapter.parent / file) if file else chapter
                if not path.exists():
                    failures.append(f"{chapter}:{number}: the link {target} leads nowhere")
                elif anchor and path.suffix == ".md" and anchor not in anchors(path):
                    failures.append(f"{chapter}:{number}: {path.name} has no heading #{anchor}")
    listed = set(LINK.findall(index.read_text(encoding="utf-8")))
    for chapter in chapters:
        if chapter.resolve() != index.resolve() and chapter.name not in listed:
            failures.append(f"{index}: does not list {chapter.name}")
    return failures


def run_blocks(chapter, zorhost, module_dir, data):
    blocks = [text for _, m, text in marked_blocks(chapter) if m.group("run")]
    if not blocks:
        return [f"{chapter}: no block is marked to run"]
    with tempfile.TemporaryDirectory() as work:
        script = pathlib.Path(work) / "chapter.lua"
        script.write_text("".join(blocks), encoding="utf-8")
        command = [zorhost, str(script), "--headless", "--module-dir", module_dir]
        if data:
            command += ["--data", data]
        run = subprocess.run(command, capture_output=True, text=True, timeout=120)
        if run.returncode != 0:
            return [f"{chapter}: the blocks marked to run ended with status {run.returncode}:\n"
                    f"{run.stdout}{run.stderr}"]
    return []


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="what", required=True)
    q = sub.add_parser("quotes")
    q.add_argument("--root", required=True, type=pathlib.Path)
    q.add_argument("--complete", action="append", default=[], metavar="FOLDER=CHAPTER")
    q.add_argument("chapters", nargs="+", type=pathlib.Path)
    k = sub.add_parser("links")
    k.add_argument("--index", required=True, type=pathlib.Path)
    k.add_argument("chapters", nargs="+", type=pathlib.Path)
    r = sub.add_parser("run")
    r.add_argument("--zorhost", required=True)
    r.add_argument("--module-dir", required=True)
    r.add_argument("--data")
    r.add_argument("chapter", type=pathlib.Path)
    args = parser.parse_args()
    if args.what == "quotes":
        failures = check_quotes(args.root, args.chapters, args.complete)
    elif args.what == "links":
        failures = check_links(args.index, args.chapters)
    else:
        failures = run_blocks(args.chapter, args.zorhost, args.module_dir, args.data)
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
