"""Bytes zorhost writes to its terminal: the first full picture, and the
update after one cell of the panel screen changes. Runs zorhost on a
pseudo-terminal of 80x30 and counts what it writes."""
import argparse
import fcntl
import os
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

LUA = '''local u = zor.load("utilmod")
local wait = zor.fields("WAIT_UV", 14, "05", 21, "999")
u:command(wait)
for i = 1, 6 do
  zor.write(10, 10, string.char(65 + i))
  u:command(wait)
end
'''
TRIALS = 6


def read_until_quiet(fd, quiet=0.25, deadline=10.0, until=None):
    """What the terminal receives until `until` was seen and then nothing
    more came for `quiet` seconds."""
    data = b""
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            if until is None or until in data:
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
    a = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="zor-bytes-")
    script = os.path.join(folder, "bytes.lua")
    with open(script, "w") as f:
        f.write(LUA)
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 80, 0, 0))
    env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "ESCDELAY": "25",
           "LANG": "C.UTF-8", "HOME": folder}
    p = subprocess.Popen([a.zorhost, script], stdin=slave, stdout=slave, stderr=slave, env=env,
                         start_new_session=True)
    os.close(slave)
    try:
        full = read_until_quiet(master, until=b"F2/^S scan")
        cells = []
        for _ in range(TRIALS):
            os.write(master, b"\x1b")  # Esc ends the wait; the script changes one cell
            cells.append(len(read_until_quiet(master, until=b"")))
        os.write(master, b"\x1b")
        read_until_quiet(master, until=b"script ended")
        os.write(master, b"x")
        p.wait(timeout=10)
    finally:
        if p.poll() is None:
            p.kill()
    # The status line's clock changes once a second; the smallest update is
    # the one that carries the changed cell alone.
    one = min(cells)
    print(f"full picture: {len(full)} bytes; one changed cell: {one} bytes (updates seen: {cells})")
    if one == 0 or one * 10 > len(full) or one > 64:
        print("one changed cell should cost a few bytes, far below a full picture")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
