#!/usr/bin/env python3
"""The error paths of the `zor` functions that take a text lose no memory:
script_error_paths.lua takes each of them many times under pcall, in a run
under valgrind (--valgrind) or, in a sanitized build, with LeakSanitizer
watching the run itself. A C++ object alive when a Lua error is raised
shows as memory definitely lost."""
import argparse
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--zorhost", required=True)
    p.add_argument("--valgrind", help="run zorhost under this valgrind")
    a = p.parse_args()
    command = [a.zorhost, str(HERE / "script_error_paths.lua"), "--headless"]
    if a.valgrind:
        command = [a.valgrind, "-q", "--leak-check=full", "--errors-for-leak-kinds=definite,indirect",
                   "--error-exitcode=97"] + command
    with tempfile.TemporaryDirectory(prefix="zor-error-paths-") as folder:
        done = subprocess.run(command + ["--data", folder], capture_output=True, text=True, timeout=600)
    if done.returncode != 0 or "error paths, 100 times each" not in done.stdout:
        print(f"the run ended with {done.returncode}:\n{done.stdout}{done.stderr}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
