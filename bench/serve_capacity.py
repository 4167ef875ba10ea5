"""zorhost serve at capacity: N browser sessions of the receiving demo on
one machine (default 1000, --max-sessions N), spoken to as the page speaks.
Prints, with its anchors measured in the same run:

- sessions refused below the limit (none should be), and that session N+1
  is refused as the limit says;
- the accept time (connect to the session's terminal id) and the first
  screen update's time (connect to the first picture), as the sessions
  open one after another;
- PSS per session (/proc/PID/smaps_rollup) while all sit idle and again
  after each has booked a receipt, against a plain zorhost terminal process
  of the same script and an idle bash; the server's and its forking
  helper's PSS per session beside it;
- idle CPU of the server, its helper and every session over ten seconds;
- then the load: every session books one receipt, BOOKINGS_PER_SECOND of
  them a second from a few booking threads, while the main thread types
  into the sessions not booking at that moment: key to screen (a letter
  into the part number field, then Clear, each to the update that shows
  it), p50 and p99 with all sessions open; the bookings' time (F10 to the
  "Receipt booked" box) and the CPU of the whole while it lasts.

  /usr/bin/python3 bench/serve_capacity.py ZORHOST [SESSIONS]
"""
import itertools
import os
import pty
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
import web_support  # noqa: E402
from web_support import Page, Server  # noqa: E402

BOOKINGS_PER_SECOND = 20
BOOKERS = 8
IDLE_SECONDS = 10
# A session that booked shows its box for about two seconds, then a fresh
# panel: keys are typed into it only after that.
SETTLE_SECONDS = 3
PANEL_TOP = "GOODS RECEIVING         F1 help F10 OK"
PART_ROW, PART_COL = 3, 15


def pss_kb(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total / os.sysconf("SC_CLK_TCK")


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def anchor_terminal(zorhost, folder):
    """PSS of a plain zorhost terminal process showing the demo."""
    pid, fd = pty.fork()
    if pid == 0:
        os.environ.update(TERM="xterm", COLUMNS="80", LINES="30")
        os.execv(zorhost, [zorhost, web_support.receiving_script(), "--data", folder])
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline:
        try:
            os.read(fd, 65536)
        except OSError:
            break
        time.sleep(0.05)
    kb = pss_kb(pid)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return kb


def anchor_bash():
    bash = subprocess.Popen(["bash", "--norc", "--noprofile", "-c", "read line"],
                            stdin=subprocess.PIPE)
    time.sleep(0.5)
    kb = pss_kb(bash.pid)
    bash.kill()
    bash.wait()
    return kb


def book(page, number):
    """One receipt, up to the box that says it is booked; its F10's time."""
    page.scan("P4711-A")
    page.wait_row(PART_ROW, " Part number : 4711-A______", 60)
    page.type("1\t")
    page.wait_row(5, " Quantity    : 000001.00", 60)
    lot = web_support.luhn_lot("%07d" % number)
    page.scan("1T" + lot)
    page.wait_row(7, " Lot number  : " + lot, 60)
    page.type("\tCD-01-01\tDN %d\tgood" % number)
    page.wait_row_has(15, "GOOD", 60)
    started = time.monotonic()
    page.key("F10")
    page.wait_row(2, "  |Receipt booked        |", 60)
    return time.monotonic() - started


class Load:
    """Every session books one receipt at a pace, from a few threads; each
    page is used by one thread at a time (its lock)."""

    def __init__(self, pages):
        self.pages = pages
        self.locks = [threading.Lock() for _ in pages]
        self.booked_at = [None] * len(pages)
        self.booking_times, self.failures = [], []
        self.next = itertools.count()
        self.started = time.monotonic()
        self.threads = [threading.Thread(target=self.book_some) for _ in range(BOOKERS)]
        for t in self.threads:
            t.start()

    def book_some(self):
        for i in self.next:
            if i >= len(self.pages):
                return
            time.sleep(max(0, self.started + i / BOOKINGS_PER_SECOND - time.monotonic()))
            with self.locks[i]:
                try:
                    self.booking_times.append(book(self.pages[i], i))
                except AssertionError as e:
                    self.failures.append(str(e).splitlines()[0])
                self.booked_at[i] = time.monotonic()

    def running(self):
        return any(t.is_alive() for t in self.threads)

    def type_keys(self):
        """Keys into each session not booking or settling now, round and
        round while the bookings go on; each key's time to its update."""
        latencies = []
        for i in itertools.cycle(range(len(self.pages))):
            if not self.running():
                return latencies
            booked = self.booked_at[i]
            settling = booked is not None and time.monotonic() - booked < SETTLE_SECONDS
            if settling or not self.locks[i].acquire(blocking=False):
                time.sleep(0.001)
                continue
            page = self.pages[i]
            try:
                if booked is not None:
                    page.wait_row(1, "Receipts booked: 1", 30)  # the fresh panel is up
                # A letter, then Clear (F8): the field is left as a scan finds it.
                for press, shown in ((lambda: page.type("A"), "A"), (lambda: page.key("F8"), "_")):
                    started = time.monotonic()
                    press()
                    page.wait(lambda: page.row(PART_ROW)[PART_COL] == shown, "the key's update", 30)
                    latencies.append(time.monotonic() - started)
            except AssertionError as e:
                self.failures.append(str(e).splitlines()[0])
            finally:
                self.locks[i].release()


def main():
    zorhost = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    folder = web_support.receiving_data(tempfile.mkdtemp(prefix="zor-bench-serve-"))
    try:
        with Server(zorhost, web_support.receiving_script(), "--data", folder,
                    "--max-sessions", str(count)) as server:
            pages, accept, first = [], [], []
            for _ in range(count):
                started = time.monotonic()
                page = Page(server)
                page.wait(lambda p=page: p.terminal_id is not None or p.refused, "the terminal id", 60)
                accept.append(time.monotonic() - started)
                page.wait(lambda p=page: p.updates or p.refused, "the first picture", 60)
                first.append(time.monotonic() - started)
                pages.append(page)
            refused = sum(1 for p in pages if p.refused)
            past_limit = Page(server)
            past_limit.wait(lambda: past_limit.refused or past_limit.terminal_id, "the answer", 60)
            past_refused = bool(past_limit.refused) and "in use" in past_limit.refused
            past_limit.close()
            pages = [p for p in pages if not p.refused]
            for page in pages:
                page.wait_row(0, PANEL_TOP, 120)
            time.sleep(2)

            sessions = server.sessions()
            helper = [pid for pid in server.children() if pid not in sessions]
            everyone = [server.process.pid] + helper + sessions
            pss_idle = sum(pss_kb(pid) for pid in sessions) / len(sessions)
            before = cpu_seconds(everyone)
            time.sleep(IDLE_SECONDS)
            idle = (cpu_seconds(everyone) - before) / IDLE_SECONDS

            before, started = cpu_seconds(everyone), time.monotonic()
            load = Load(pages)
            latencies = load.type_keys()
            busy = (cpu_seconds(everyone) - before) / (time.monotonic() - started)
            time.sleep(SETTLE_SECONDS)
            pss_booked = sum(pss_kb(pid) for pid in sessions) / len(sessions)
            server_kb = pss_kb(server.process.pid) / len(sessions)
            helper_kb = sum(pss_kb(pid) for pid in helper) / len(sessions)
            for page in pages:
                page.close()
            server.stop(sessions_end_cleanly=False)
        terminal_kb = anchor_terminal(zorhost, folder)
        bash_kb = anchor_bash()
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    ms = lambda s: "%.1f ms" % (s * 1000)
    spread = lambda values: "%s / %s" % (ms(percentile(values, 50)), ms(percentile(values, 99)))
    anchors = lambda kb: "zorhost terminal %d kB (%.2fx), bash %d kB (%.2fx)" % (
        terminal_kb, kb / terminal_kb, bash_kb, kb / bash_kb)
    print("serve capacity: %d sessions open, %d refused below the limit; session %d %s" % (
        len(sessions), refused, count + 1,
        "refused: all are in use" if past_refused else "NOT refused as the limit says"))
    print("  PSS per session, idle     %6.0f kB   anchors: %s" % (pss_idle, anchors(pss_idle)))
    print("  PSS per session, booked   %6.0f kB   anchors: %s" % (pss_booked, anchors(pss_booked)))
    print("  server / helper PSS       %6.1f / %.1f kB per session" % (server_kb, helper_kb))
    print("  idle CPU, all             %6.2f %% of a core" % (idle * 100))
    print("  CPU while booking         %6.1f %% of a core (%d bookings, %d a second)" % (
        busy * 100, len(load.booking_times), BOOKINGS_PER_SECOND))
    print("  accept p50 / p99          %s" % spread(accept))
    print("  first update p50 / p99    %s" % spread(first))
    print("  key to screen p50 / p99   %s (%d keys while booking)" % (spread(latencies), len(latencies)))
    print("  booking F10 to box p50/p99 %s" % spread(load.booking_times))
    if load.failures:
        print("  %d failures, the first: %s" % (len(load.failures), load.failures[0]))
    return 1 if load.failures or refused or not past_refused else 0


if __name__ == "__main__":
    sys.exit(main())
