"""The receiving demo, unchanged, on 32 headless terminals booking into one
PostgreSQL server under a schedule of faults, then every notice each
terminal showed checked against the ledger.

Each terminal has a data folder (its outbox) and a list of lots drawn from
a pool so that many collide across terminals; its operator enters them one
after the other (demo_watched.lua writes down its posts and notices). While
they book:
- terminals are killed with SIGKILL at random moments, and some kill
  themselves the moment a chosen notice is on the screen ("Receipt booked",
  a refusal, a recovery); each killed terminal is started again on its
  outbox with the lots it had not begun;
- the server stops, `fast` and `immediate` in turn, and starts again after
  a moment (receipts wait meanwhile, and some are refused when sent).
Then, with the server up, each terminal is started until its outbox holds
nothing to send or to tell. The promise checked, terminal by terminal: each
lot the terminal last showed as booked is in the ledger, held by it; each
lot it holds in the ledger it showed as booked, and not refused after; a
lot is in the ledger once.

--seconds sets how long the faults go on (CI: 60; longer runs by hand).
"""
import argparse
import os
import random
import signal
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pg_server  # noqa: E402
from stores_test import EXAMPLE, HERE, Failure, check, lot_number, receipt_events  # noqa: E402

TERMINALS = 32
CHUNK = 20                 # the lots of one run of a terminal
LOTS_A_SECOND = 2000       # the pool's size for each second of faults: many collide
KILL_EVERY = 0.35          # seconds between two random kills
SELF_KILL_SHARE = 0.3      # of the starts, those that die at a notice
SELF_KILL_AT = ["Receipt booked", "refused:", "booked before the stop", "Lot already booked!"]
RESTART_EVERY = 4.0        # seconds between two server restarts


class Terminal:
    """One terminal: its folder, its lots, and its runs of the demo."""

    def __init__(self, zorhost, root, number, pool, conninfo, draw):
        self.id = "T{:02d}".format(number)
        self.folder = os.path.join(root, self.id)
        os.makedirs(self.folder)
        for name in ("HELP.VAL", "PARTS.VAL"):
            shutil.copy(os.path.join(EXAMPLE, name), self.folder)
        self.zorhost, self.pool, self.conninfo, self.draw = zorhost, pool, conninfo, draw
        self.queue, self.drawn = [], set()  # lots not begun yet; every lot drawn (each once)
        self.log = os.path.join(self.folder, "notices.log")
        self.process = None
        self.killed = self.self_killed = 0
        self.killed_from_outside = False
        self.failures = []

    def posted(self):
        with open(self.log) if os.path.exists(self.log) else open(os.devnull) as f:
            return [line.split(" ", 1)[1] for line in f.read().splitlines() if line.startswith("post ")]

    def next_lots(self):
        """The lots not begun yet, topped up with new draws."""
        posted = set(self.posted())
        self.queue = [lot for lot in self.queue if lot not in posted]
        while len(self.queue) < CHUNK:
            check(len(self.drawn) < len(self.pool), "{} has drawn every lot".format(self.id))
            lot = self.draw.choice(self.pool)
            if lot not in self.drawn:
                self.drawn.add(lot)
                self.queue.append(lot)
        return list(self.queue)

    def run(self, lots, kill_at=None):
        events = os.path.join(self.folder, "run.events")
        with open(events, "w") as f:
            f.write("wait 3\n" + "".join(receipt_events(lot) for lot in lots) + "wait 4\nkey ESC\nwait 1\n")
        env = dict(os.environ, RECEIVING_STORE=self.conninfo, NOTICE_LOG=self.log,
                   DEMO=os.path.join(EXAMPLE, "receiving.lua"))
        if kill_at:
            env["KILL_AT_NOTICE"] = kill_at
        self.process = subprocess.Popen(
            [self.zorhost, os.path.join(HERE, "demo_watched.lua"), "--headless", "--data", self.folder,
             "--events", events, "--terminal-id", self.id, "--timeout", "600"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        _, err = self.process.communicate()
        code = self.process.returncode
        if code == -signal.SIGKILL:
            if kill_at and not self.killed_from_outside:
                self.self_killed += 1
            return False
        if code != 0:
            self.failures.append("{} ended with {}: {}".format(self.id, code, err.strip()))
        return True

    def book(self, faults_until):
        """Runs of a few lots each, each started again once it ends, killed
        or not, until the faults are over."""
        while time.monotonic() < faults_until and not self.failures:
            self.killed_from_outside = False
            kill_at = None
            if self.draw.random() < SELF_KILL_SHARE:
                kill_at = self.draw.choice(SELF_KILL_AT)
            self.run(self.next_lots(), kill_at)

    def kill(self):
        p = self.process
        if p and p.poll() is None:
            self.killed_from_outside = True
            try:
                p.send_signal(signal.SIGKILL)
                self.killed += 1
            except ProcessLookupError:
                pass

    def outbox_has_news(self):
        """Rows that wait, or refusals not shown yet, in the outbox file."""
        path = os.path.join(self.folder, "OUTBOX-{}.db".format(self.id))
        if not os.path.exists(path):
            return False
        with sqlite3.connect(path) as db:
            return db.execute("SELECT count(*) FROM zor_outbox WHERE state IN ('waiting', 'refused')"
                              ).fetchone()[0] > 0

    def shown(self):
        """lot -> what the terminal last showed of it: booked or refused.
        A notice counts once the script went on after it (a later line: a
        post, the seen of a refusal, the end): the last one of a run killed
        while it was on the screen may not have been seen."""
        with open(self.log) as f:
            lines = f.read().splitlines()
        runs, run = [], []
        for line in lines:
            if line == "start" and run:
                runs.append(run)
                run = []
            run.append(line)
        runs.append(run)
        last, posting, count, late = {}, None, 0, 0
        for run in runs:
            for n, line in enumerate(run):
                if line.startswith("post "):
                    posting = line.split(" ", 1)[1]
                if not line.startswith("notice 2 "):
                    continue
                text, after = line.split(" ", 2)[2], n + 1
                if after < len(run) and run[after].startswith("notice 3 "):
                    text += " / " + run[after].split(" ", 2)[2]
                    after += 1
                if after >= len(run):
                    continue  # killed while it was on the screen
                count += 1
                if text == "Receipt booked":
                    last[posting] = "booked"
                elif text == "Lot already booked!":
                    last[posting] = "refused"
                elif text.endswith(" / booked before the stop"):
                    last[text.split(" ")[1]] = "booked"
                elif " refused: / " in text:
                    last[text.split(" ")[1]] = "refused"
                    late += 1
                else:
                    self.failures.append("{} showed {!r}".format(self.id, text))
        return last, count, late


def run_schedule(zorhost, seconds, seed):
    draw = random.Random(seed)
    pool = [lot_number(n) for n in range(1, min(999999, int(LOTS_A_SECOND * seconds)) + 1)]  # six digits
    with pg_server.Server() as pg:
        root = tempfile.mkdtemp(prefix="zor-faults-")
        try:
            # The demo makes the tables and the parts at its first start.
            first = Terminal(zorhost, root, 99, pool, pg.conninfo, draw)
            first.run([])
            check(not first.failures, "the first start: {}".format(first.failures))
            terminals = [Terminal(zorhost, root, n, pool, pg.conninfo, random.Random(seed * 100 + n))
                         for n in range(TERMINALS)]
            started = time.monotonic()
            faults_until = started + seconds
            runners = [threading.Thread(target=t.book, args=(faults_until,)) for t in terminals]
            for r in runners:
                r.start()
            restarts = {"fast": 0, "immediate": 0}
            next_restart = started + RESTART_EVERY / 2
            while time.monotonic() < faults_until:
                time.sleep(KILL_EVERY)
                running = [t for t in terminals if t.process and t.process.poll() is None]
                if running:
                    draw.choice(running).kill()
                if time.monotonic() >= next_restart:
                    mode = "fast" if sum(restarts.values()) % 2 == 0 else "immediate"
                    # Down for a moment, so that receipts wait and some are
                    # refused later, when they are sent.
                    pg.stop(mode)
                    time.sleep(draw.uniform(0.5, 2.0))
                    pg.start()
                    restarts[mode] += 1
                    next_restart = time.monotonic() + RESTART_EVERY
            for r in runners:
                r.join(timeout=300)
                check(not r.is_alive(), "a terminal did not end its last run in time")
            # The server up: each terminal started until its outbox has no news.
            for t in terminals:
                for _ in range(5):
                    t.run([])
                    if not t.outbox_has_news():
                        break
                check(not t.outbox_has_news(), "{}'s outbox still has rows to send or tell".format(t.id))
            took = time.monotonic() - started
            return check_ledger(pg, terminals, restarts, took)
        finally:
            shutil.rmtree(root, ignore_errors=True)


def check_ledger(pg, terminals, restarts, took):
    failures = [f for t in terminals for f in t.failures]
    check(not failures, "\n".join(failures[:10]))
    rows = pg.sql("SELECT terminal, lot FROM receipts")
    check(len(rows) == len({lot for _, lot in rows}), "a lot is in the ledger twice")
    holder = {lot: terminal for terminal, lot in rows}
    refused = told = late = 0
    for t in terminals:
        last, count, refused_later = t.shown()
        told += count
        late += refused_later
        booked = {lot for lot, state in last.items() if state == "booked"}
        held = {lot for lot, terminal in holder.items() if terminal == t.id}
        check(not (booked - held), "{}: shown as booked, not in the ledger as its own: {}".format(
            t.id, sorted(booked - held)))
        check(not (held - booked), "{}: in the ledger, never shown as booked or refused after: {}"
              .format(t.id, sorted(held - booked)))
        refused += sum(1 for state in last.values() if state == "refused")
    kills = sum(t.killed for t in terminals)
    self_kills = sum(t.self_killed for t in terminals)
    check(kills + self_kills >= 100, "only {} kills".format(kills + self_kills))
    check(refused > 0, "no lot collided")
    check(restarts["fast"] > 0 and restarts["immediate"] > 0, "the server did not restart both ways")
    summary = ("{} receipts in the ledger, all shown booked; {} lots refused ({} of them after they "
               "waited, or at a start); {} notices checked; {} kills at random moments, {} at a notice; "
               "server restarts: {} fast, {} immediate; {:.0f} s"
               .format(len(rows), refused, late, told, kills, self_kills, restarts["fast"],
                       restarts["immediate"], took))
    print(summary)
    return summary


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zorhost", required=True)
    parser.add_argument("--seconds", type=float, default=60, help="how long the faults go on")
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("FAILED: ended by SIGTERM"))
    print("seed {}".format(args.seed))
    try:
        run_schedule(args.zorhost, args.seconds, args.seed)
    except (Failure, pg_server.ServerError) as e:
        print("FAILED (seed {}): {}".format(args.seed, e), file=sys.stderr)
        return 1
    print("passed: fault_schedule")
    return 0


if __name__ == "__main__":
    sys.exit(main())
