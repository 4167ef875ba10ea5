"""What the browser terminal's tests share: a `zorhost serve` of their own
on a free loopback port, its session processes, and a WebSocket client that
speaks as the page does and keeps the screen as the page draws it.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

import websocket

ROWS, COLS = 25, 40
FORKS_NAME = "zorhost-fork"  # the server's helper that forks its sessions
SOURCE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(SOURCE, "..", "..", "examples")


def receiving_data(folder):
    """A fresh copy of the receiving demo's data folder in `folder`."""
    os.makedirs(folder, exist_ok=True)
    for name in ("HELP.VAL", "PARTS.VAL"):
        shutil.copy(os.path.join(EXAMPLES, "receiving", name), folder)
    return folder


def receiving_script():
    return os.path.join(EXAMPLES, "receiving", "receiving.lua")


# The receiving demo books into the SQLite store of its data folder, not the
# server a caller's RECEIVING_STORE may name.
ENVIRONMENT = {k: v for k, v in os.environ.items() if k != "RECEIVING_STORE"}


def booked_receipts(zorhost, folder):
    """The receipts booked in a receiving data folder, as the demo's export
    prints them: one line each, date;part;quantity;lot;location;note;condition."""
    run = subprocess.run([zorhost, os.path.join(EXAMPLES, "receiving", "export.lua"), "--headless",
                          "--data", folder], capture_output=True, text=True, timeout=60,
                         env=ENVIRONMENT)
    assert run.returncode == 0, run.stderr
    return run.stdout


def luhn_lot(base):
    """An 8-digit lot number whose last digit is its check digit."""
    digits = [int(d) for d in base]
    total = 0
    for i, d in enumerate(reversed(digits)):
        if i % 2 == 0:
            d *= 2
            if d > 9:
                d -= 9
        total += d
    return base + str((10 - total % 10) % 10)


def press_until(press, wait, attempts=5, each=5.0):
    """press() until wait(seconds) sees its effect (it raises AssertionError
    when the time passes without it): the box drops an Enter that comes while
    it is still appearing, a moment a loaded machine can make long, and a
    dropped key is pressed again as an operator would."""
    for attempt in range(attempts):
        press()
        try:
            return wait(each)
        except AssertionError as e:
            if attempt == attempts - 1:
                raise AssertionError(f"after {attempts} presses: {e}") from None


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return None


def running(pid):
    """The process exists and is no zombie (whose reaping is its parent's)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def processes_named(prefix):
    """Every process on the machine whose name starts with `prefix`."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            name = process_name(entry)
            if name and name.startswith(prefix) and running(entry):
                found.append(int(entry))
    return found


class Server:
    """zorhost serve SCRIPT on 127.0.0.1 and a free port; its log is kept."""

    def __init__(self, zorhost, script, *args, terminal_id=None, env=None):
        # A name of our own, so that our session processes are told from
        # any other test's.
        self.terminal_id = terminal_id or "t%d" % os.getpid()
        command = [zorhost, "serve", script, "--terminal-id", self.terminal_id, *args]
        if "--listen" not in args:
            command += ["--listen", "127.0.0.1:0"]
        self.adopt(subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                    text=True, env=dict(ENVIRONMENT, **(env or {}))),
                   self.terminal_id)

    def adopt(self, process, terminal_id):
        """Watches a zorhost serve started otherwise (its output piped)."""
        self.process, self.terminal_id = process, terminal_id
        self.log = []
        self._listening = threading.Event()
        self.port = None
        threading.Thread(target=self._read_log, daemon=True).start()
        if not self._listening.wait(60) or not self.port:
            self.process.kill()
            raise AssertionError("zorhost serve did not start:\n" + "".join(self.log))

    def _read_log(self):
        for line in self.process.stdout:
            self.log.append(line)
            m = re.search(r" at http://127\.0\.0\.1:(\d+)/", line)
            if m and not self.port:
                self.port = int(m.group(1))
                self._listening.set()
        self._listening.set()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}/"

    def children(self):
        """The pids of the server's child processes: its sessions and the
        helper that forks them."""
        try:
            with open(f"/proc/{self.process.pid}/task/{self.process.pid}/children") as f:
                return [int(p) for p in f.read().split()]
        except OSError:
            return []

    def sessions(self):
        """The pids of the session processes the server has now."""
        return [pid for pid in self.children() if process_name(pid) != FORKS_NAME]

    def session_named(self, terminal_id, timeout=30):
        name = ("zor " + terminal_id)[:15]
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for pid in self.sessions():
                if process_name(pid) == name:
                    return pid
            time.sleep(0.02)
        raise AssertionError(f"no session process named {name!r}: {self.sessions()}")

    def stop(self, sessions_end_cleanly=True):
        """SIGTERM, as a service manager stops it; then nothing of it is left."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise AssertionError("zorhost serve did not end on SIGTERM:\n" + "".join(self.log))
        deadline = time.monotonic() + 30
        left = processes_named("zor " + self.terminal_id[:11])
        while left and time.monotonic() < deadline:
            time.sleep(0.05)
            left = processes_named("zor " + self.terminal_id[:11])
        assert not left, f"session processes left behind: {left}"
        # Every session process ended as a session should: no error, no crash.
        if sessions_end_cleanly:
            bad = [line for line in self.log
                   if re.search(r"session ended (with status|by signal)", line)]
            assert not bad, "".join(bad)
        return status

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Page:
    """A WebSocket session as the page holds it: the screen model, the
    terminal id and what the server said last. `terminal` is the "ID CLAIM"
    a page kept from an earlier session (`kept` once the server said it).
    `url` and `sock`: the WebSocket beside a page served elsewhere (by a
    proxy), over a socket already connected there; the origin is then that
    page's."""

    def __init__(self, server, token="", origin=None, hello=True, terminal=None, url=None,
                 sock=None):
        self.server = server
        url = url or f"ws://127.0.0.1:{server.port}/ws"
        if origin is None:
            scheme, rest = url.split("://", 1)
            origin = ("https://" if scheme == "wss" else "http://") + rest.split("/", 1)[0]
        self.ws = websocket.create_connection(url, timeout=20, origin=origin, socket=sock)
        self.cells = [[" "] * COLS for _ in range(ROWS)]
        self.attributes = [[0] * COLS for _ in range(ROWS)]
        self.cursor = (0, 0, 0)
        self.signals = 0
        self.terminal_id = None
        self.status = ""
        self.characters = [chr(b) if 32 <= b < 127 else "?" for b in range(256)]
        self.ended = None
        self.refused = None
        self.closed = False
        self.close_code = None
        self.updates = []  # (bytes on the wire, changed cells) of each screen update
        self.kept = None
        if hello:
            self.ws.send("H" + token + ("\n" + terminal if terminal else ""))

    # Input, as the page sends it.
    def type(self, text):
        for ch in text:
            self.ws.send("C%d %d" % (time.monotonic() * 1000, ord(ch)))

    def key(self, label):
        self.ws.send("K%d %s" % (time.monotonic() * 1000, label))

    def scan(self, text):
        self.ws.send("S" + text)

    def row(self, r):
        return "".join(self.cells[r])

    def rows(self):
        return [self.row(r) for r in range(ROWS)]

    def receive(self, timeout):
        """One message into the model; False when none came in time."""
        if self.closed:
            return False
        self.ws.settimeout(timeout)
        try:
            opcode, data = self.ws.recv_data(control_frame=True)
        except websocket.WebSocketTimeoutException:
            return False
        except (websocket.WebSocketConnectionClosedException, ConnectionError):
            self.closed = True
            return False
        if opcode == websocket.ABNF.OPCODE_CLOSE:
            self.closed = True
            if len(data) >= 2:
                self.close_code = int.from_bytes(data[:2], "big")
            return True
        if opcode == websocket.ABNF.OPCODE_TEXT:
            text = data.decode("utf-8")
            kind, rest = text[0], text[1:]
            if kind == "I":
                self.terminal_id = rest
            elif kind == "T":
                self.characters = list(rest)
                assert len(self.characters) == 256, len(self.characters)
            elif kind == "M":
                self.status = rest
            elif kind == "C":
                self.kept = rest
            elif kind == "E":
                self.ended = rest
            elif kind in "RP":
                self.refused = text
        elif opcode == websocket.ABNF.OPCODE_BINARY:
            self._update(data)
        return True

    def _update(self, data):
        changed = 0
        i = 4
        while i + 4 <= len(data):
            r, c, a, n = data[i], data[i + 1], data[i + 2], data[i + 3]
            i += 4
            for k in range(n):
                self.cells[r][c + k] = self.characters[data[i]]
                self.attributes[r][c + k] = a
                i += 1
            changed += n
        assert i == len(data), "a screen update whose runs do not fill it"
        self.cursor = (data[1], data[2], data[3])
        if data[0] & 1:
            self.signals += 1
        # The frame's own header: 2 bytes up to 125 bytes of payload, 4 up to 65535.
        self.updates.append((len(data) + (2 if len(data) <= 125 else 4), changed))

    def wait(self, condition, what, timeout=20):
        deadline = time.monotonic() + timeout
        while not condition():
            left = deadline - time.monotonic()
            if left <= 0 or self.closed and not condition():
                raise AssertionError(f"{self.terminal_id}: {what} did not come; the screen:\n" +
                                     "\n".join(self.rows()))
            self.receive(min(left, 0.5))

    def wait_row(self, r, text, timeout=20):
        self.wait(lambda: self.row(r).rstrip() == text.rstrip(), f"row {r} {text!r}", timeout)

    def wait_row_has(self, r, text, timeout=20):
        self.wait(lambda: text in self.row(r), f"row {r} with {text!r}", timeout)

    def wait_closed(self, timeout=20):
        self.wait(lambda: self.closed, "the close", timeout)

    def close(self):
        self.ws.close()
        self.closed = True


def temporary_folder(prefix):
    return tempfile.mkdtemp(prefix=prefix)


def token_file(folder, secret):
    """The site's token file in `folder`, readable by its owner alone as
    zorhost serve asks of a token file."""
    path = os.path.join(folder, "token")
    with open(path, "w") as f:
        f.write(secret + "\n")
    os.chmod(path, 0o600)
    return path


def run_cases(names):
    """A test script's command line: --list prints its case names (the
    functions case_NAME of `names`), --case NAME --zorhost PATH runs one."""
    cases = {name[5:]: f for name, f in names.items() if name.startswith("case_")}
    parser = argparse.ArgumentParser()
    parser.add_argument("--zorhost")
    parser.add_argument("--case", choices=sorted(cases))
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    if args.list:
        print("\n".join(sorted(cases)))
        return 0
    if not args.case or not args.zorhost:
        parser.error("--case and --zorhost are needed unless --list")
    cases[args.case](args.zorhost)
    print("ok", args.case)
    return 0
