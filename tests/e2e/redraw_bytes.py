"""Bytes zorhost writes to its terminal: the first full picture of a filled
panel screen, and the update after one cell of it changes. Runs zorhost on a
pseudo-terminal of 80x30 (the frame), or of the panel's own 40x25 (--size
40x25: the panel alone), and counts what it writes."""
import argparse
import fcntl
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

# Each trial writes the next of these into one cell; none of them occurs in
# the escape sequences that move the cursor or set attributes, so its arrival
# marks the update.
MARKS = "#%&*+/"
# The first picture is a full one: every cell of the panel screen holds text.
LUA = '''local u = zor.load("utilmod")
local wait = zor.fields("WAIT_UV", 14, "05", 21, "999")
for row = 0, 24 do
  zor.write(row, 0, string.format("%02d Pack my box with five dozen liquor jugs", row))
end
u:command(wait)
for mark in ("MARKS"):gmatch(".") do
  zor.write(10, 10, mark)
  u:command(wait)
end
'''.replace("MARKS", MARKS)
# Generous: a loaded 2-core machine may be slow; a pass never waits for it.
DEADLINE = 30.0


def read_until_quiet(fd, until, quiet=0.25, deadline=DEADLINE):
    """What the terminal receives until `until` was seen and then nothing
    more came for `quiet` seconds."""
    data = b""
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            if until in data:
                return data
            continue
        try:
            data += os.read(fd, 65536)
        except OSError:
            break
    raise AssertionError(f"no quiet picture within {deadline} s; got {len(data)} bytes")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zorhost", required=True)
    parser.add_argument("--size", default="80x30", help="the terminal's COLSxROWS")
    a = parser.parse_args()
    cols, rows = (int(n) for n in a.size.split("x"))
    # The frame's picture ends with the help line; the panel alone with its
    # last row.
    drawn = b"F2/^S scan" if cols >= 42 and rows >= 29 else b"24 Pack my box"
    folder = tempfile.mkdtemp(prefix="zor-bytes-")
    script = os.path.join(folder, "bytes.lua")
    with open(script, "w") as f:
        f.write(LUA)
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "ESCDELAY": "25",
           "LANG": "C.UTF-8", "HOME": folder}
    p = subprocess.Popen([a.zorhost, script], stdin=slave, stdout=slave, stderr=slave, env=env,
                         start_new_session=True)
    os.close(slave)
    try:
        full = read_until_quiet(master, until=drawn)
        cells = []
        for mark in MARKS:
            os.write(master, b"\x1b")  # Esc ends the wait; the script changes one cell
            cells.append(len(read_until_quiet(master, until=mark.encode())))
        os.write(master, b"\x1b")
        read_until_quiet(master, until=b"script ended")
        os.write(master, b"x")
        p.wait(timeout=10)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
        os.close(master)
        shutil.rmtree(folder, ignore_errors=True)
    # The status line's clock changes once a second; the smallest update is
    # the one that carries the changed cell alone.
    one = min(cells)
    print(f"{a.size}: full picture: {len(full)} bytes; one changed cell: {one} bytes (updates seen: {cells})")
    if one == 0 or one * 10 > len(full) or one > 64:
        print("one changed cell should cost a few bytes, far below a full picture")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
