"""zorhost serve at capacity: N browser sessions of the receiving demo on
one machine (default 1000), spoken to as the page speaks. Prints, with its
anchors measured in the same run:

- PSS per session (the sessions' processes, /proc/PID/smaps_rollup), against
  a plain zorhost terminal process of the same script and an idle bash;
- idle CPU of the server and every session over ten seconds;
- the accept time (connect to the session's terminal id) and the first
  screen update's time (connect to the first picture);
- key to screen: a key typed in one session while all are open, to its
  screen update, p50 and p99 (each session types a letter into the part
  number field, then takes it back).

The sessions sit on the demo's first panel; none books while measured.

  python3 bench/serve_capacity.py ZORHOST [SESSIONS]
"""
import os
import pty
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
import web_support  # noqa: E402
from web_support import Page, Server  # noqa: E402


def pss_kb(pid):
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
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
                page.wait(lambda p=page: p.terminal_id is not None, "the terminal id", 60)
                accept.append(time.monotonic() - started)
                page.wait(lambda p=page: p.updates, "the first picture", 60)
                first.append(time.monotonic() - started)
                pages.append(page)
            for page in pages:
                page.wait_row(0, "GOODS RECEIVING         F1 help F10 OK", 120)
            refused = sum(1 for p in pages if p.refused)
            time.sleep(2)
            sessions = server.sessions()
            pss = [pss_kb(pid) for pid in sessions]
            everyone = [server.process.pid] + sessions
            before = cpu_seconds(everyone)
            time.sleep(10)
            idle = (cpu_seconds(everyone) - before) / 10
            latencies = []
            for round_ in range(2):
                for page in pages:
                    seen = len(page.updates)
                    started = time.monotonic()
                    page.type("A" if round_ == 0 else "\b")
                    page.wait(lambda p=page, n=seen: len(p.updates) > n, "the key's update", 30)
                    latencies.append(time.monotonic() - started)
            for page in pages:
                page.close()
            server.stop(sessions_end_cleanly=False)
        terminal_kb = anchor_terminal(zorhost, folder)
        bash_kb = anchor_bash()
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    per_session = sum(pss) / len(pss)
    ms = lambda s: "%.1f ms" % (s * 1000)
    print("serve capacity: %d sessions open, %d refused" % (len(sessions), refused))
    print("  PSS per session      %8.0f kB   anchors: zorhost terminal %d kB (%.2fx), bash %d kB "
          "(%.2fx)" % (per_session, terminal_kb, per_session / terminal_kb, bash_kb,
                       per_session / bash_kb))
    print("  idle CPU, all        %8.2f %% of a core" % (idle * 100))
    print("  accept p50 / p99     %s / %s" % (ms(percentile(accept, 50)), ms(percentile(accept, 99))))
    print("  first update p50/p99 %s / %s" % (ms(percentile(first, 50)), ms(percentile(first, 99))))
    print("  key to screen p50/p99 %s / %s (%d keys)" % (
        ms(percentile(latencies, 50)), ms(percentile(latencies, 99)), len(latencies)))


if __name__ == "__main__":
    main()
