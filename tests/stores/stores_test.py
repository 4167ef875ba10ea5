"""zorhost on real stores: one case per CTest test.

verification_sqlite, verification_postgres: verification.lua answers the
module's VerifyValue from each store (present, absent, a quoted value bound,
a failing statement, a statement past the time-out); on PostgreSQL the
server is stopped during the run (status 4, and record 7 on a panel whose
file is mandatory) and started again (answered again on the same terminal).

outbox_idle: rows that waited are sent while the module waits, once a
second has passed, and the script's on_change is told.

script_errors: a script's wrong use of the stores ends it with a clear
error (status 2) instead of doing something else.

demo_on_postgres: the receiving demo with RECEIVING_STORE naming the server:
one terminal books the demo's receipts (its export prints them from the
server), a second terminal on another data folder is refused the same lot.

many_terminals, restart_during_run, kill_and_restart: 32 terminals at once
(terminal.lua), each booking 50 receipts through its outbox into one
PostgreSQL ledger, lots drawn so that some collide across terminals; then
the ledger is checked against what each terminal showed. The second run
restarts the server in the middle, the third kills one terminal with
SIGKILL in the middle of its bookings and starts it again on its outbox.
"""
import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pg_server  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "..", "examples", "receiving")
TERMINALS = 32
RECEIPTS = 50
LOT_POOL = 1000  # 1,600 draws from 1,000 lots: many collide
RUN_SECONDS = 110
# Seconds each delivery of a slow terminal takes on the server: its fifty
# bookings last 2.5 s at least, so that a loaded machine, slow to see the
# moment for the fault, still finds them under way.
SLOW_DELIVERY = 0.05

LEDGER_SCHEMA = ("CREATE TABLE receipts (terminal TEXT NOT NULL, seq BIGINT NOT NULL, "
                 "lot TEXT NOT NULL UNIQUE, part TEXT NOT NULL, PRIMARY KEY (terminal, seq))")


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


# What verification.lua prints, store by store (the lines after "after
# slow" come only with the server stopped and started again).
VERIFICATION_LINES = [
    ("present", "0"), ("absent", "1"), ("quoted", "0"), ("spliced", "1"),
    ("must be absent", "1"), ("parts kept", "2"), ("file", "0"), ("kind", "0\t0"),
    ("copy refused", "true\t0"),
    ("failing statement", "4"), ("slow", "16"), ("after slow", "0"),
]
SERVER_LINES = [("stopped", "4"), ("panel while stopped", "0"), ("back", "0"),
                ("panel when back", "1")]


# A script's mistake and the error it ends with.
SCRIPT_ERRORS = [
    ('zor.postgres("nonsense=1")', r"connection string: .*nonsense"),
    ('zor.sqlite(".")', r"unable to open|\\.: "),
    ('local db = zor.sqlite("A.db")\ndb:exec("SELECT ?", {})', r"a value is nil, a boolean"),
    ('local db = zor.sqlite("A.db")\ndb:exec("SELECT ?, ?", 1)', r"takes 2 values, not 1"),
    ('local db = zor.sqlite("A.db")\ndb:exec("SELECT 1; SELECT ?", 1)', r"one statement at a time"),
    ('local db = zor.sqlite("A.db")\ndb:transaction(function() db:transaction(function() end) end)',
     r"already open"),
    ('zor.verify_with("P.VAL", zor.sqlite("A.db"), "SELECT 1 WHERE ? = ? AND ? = 1")',
     r"not 3 values"),
    ('local db = zor.sqlite("A.db")\nzor.outbox(db, db, "INSERT INTO t VALUES (?, ?, ?)")',
     r"must end in ON CONFLICT"),
    ('zor.outbox(zor.postgres("host=/nowhere"), zor.sqlite("A.db"), "x ? ? ON CONFLICT DO NOTHING")',
     r"local store is a SQLite store"),
    ('local db = zor.sqlite("A.db")\ndb:set_timeout(0)', r"more than 0"),
    ('zor.verify_with("P.VAL", function() error("no ledger") end)\nzor.verify("P.VAL", "1")',
     r"verifier P\.VAL: .*no ledger"),
]


def run_script_errors(zorhost):
    folder = tempfile.mkdtemp(prefix="zor-errors-")
    try:
        script = os.path.join(folder, "wrong.lua")
        for text, reason in SCRIPT_ERRORS:
            with open(script, "w") as f:
                f.write(text + "\n")
            done = subprocess.run([zorhost, script, "--headless"], capture_output=True, text=True,
                                  timeout=60)
            check(done.returncode == 2 and re.search(r"zorhost: .*wrong\.lua:\d+: .*" + reason,
                                                     done.stderr),
                  "{!r} ended with {} and said:\n{}".format(text, done.returncode, done.stderr))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run_outbox_idle(zorhost):
    folder = tempfile.mkdtemp(prefix="zor-idle-")
    try:
        done = subprocess.run([zorhost, os.path.join(HERE, "outbox_idle.lua"), "--headless",
                               "--data", folder], capture_output=True, text=True, timeout=60)
        check(done.stdout == "posted\twaiting\t1\ntoo soon\t0\t1\ntold\t0\t0\t1\n",
              "the outbox's idle sending:\n{}".format(done.stdout))
        check(done.returncode == 2 and
              re.search(r"outbox on_change: .*no screen to show it on", done.stderr),
              "an error in on_change ended with {}: {}".format(done.returncode, done.stderr))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run_verification(zorhost, store, pg=None):
    folder = tempfile.mkdtemp(prefix="zor-verify-")
    try:
        shutil.copy(os.path.join(EXAMPLE, "HELP.VAL"), folder)
        shutil.copy(os.path.join(EXAMPLE, "PARTS.VAL"), os.path.join(folder, "OTHER.VAL"))
        env = dict(os.environ, STORE=store)
        command = [zorhost, os.path.join(HERE, "verification.lua"), "--headless", "--data", folder]
        expected = list(VERIFICATION_LINES)
        if pg:
            env.update(LEDGER=pg.conninfo, STOP_SERVER=pg.pg_ctl_command("stop"),
                       START_SERVER=pg.pg_ctl_command("start"))
            command += ["--events", os.path.join(HERE, "verification.events")]
            expected += SERVER_LINES
        started = time.monotonic()
        done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=120)
        took = time.monotonic() - started
        check(done.returncode == 0, "zorhost ended with {}:\n{}{}".format(
            done.returncode, done.stdout, done.stderr))
        got = [tuple(line.split("\t", 1)) for line in done.stdout.splitlines()]
        check(got == expected, "verification answers:\n{}\nexpected:\n{}".format(got, expected))
        # The slow statement would sleep 30 s: the time-out of 0.5 s ended it.
        check(took < 15, "the run took {:.1f} s: the time-out did not end the slow statement"
              .format(took))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run_demo(zorhost, pg):
    env = dict(os.environ, RECEIVING_STORE=pg.conninfo)
    root = tempfile.mkdtemp(prefix="zor-demo-")
    try:
        runs = {}
        for terminal in ("DOCK-1", "DOCK-2"):
            folder = os.path.join(root, terminal)
            os.makedirs(folder)
            for name in ("HELP.VAL", "PARTS.VAL"):
                shutil.copy(os.path.join(EXAMPLE, name), folder)
            runs[terminal] = subprocess.run(
                [zorhost, os.path.join(EXAMPLE, "receiving.lua"), "--headless", "--data", folder,
                 "--events", os.path.join(EXAMPLE, "receiving.events"), "--terminal-id", terminal],
                env=env, capture_output=True, text=True, timeout=120)
            if terminal == "DOCK-1":
                done = runs[terminal]
                check(done.returncode == 0, "the first terminal ended with {}:\n{}".format(
                    done.returncode, done.stderr))
                export = subprocess.run(
                    [zorhost, os.path.join(EXAMPLE, "export.lua"), "--headless", "--data", folder],
                    env=env, capture_output=True, text=True, timeout=60)
                with open(os.path.join(HERE, "..", "demo", "receiving_receipts.txt")) as f:
                    expected = f.read()
                check(export.returncode == 0 and export.stdout == expected,
                      "the export from the server:\n{}{}\nexpected:\n{}".format(
                          export.stdout, export.stderr, expected))
        parts = pg.sql("SELECT count(*) FROM parts")[0][0]
        with open(os.path.join(EXAMPLE, "PARTS.VAL")) as f:
            check(int(parts) == len([line for line in f if line.strip()]),
                  "the parts table holds {} parts, not those of PARTS.VAL".format(parts))
        # The second terminal's first receipt has the lot the first booked.
        second = runs["DOCK-2"]
        check(second.returncode == 1 and "Lot already booked!" in second.stderr,
              "the second terminal was not refused the lot ({}):\n{}".format(
                  second.returncode, second.stderr))
        holders = pg.sql("SELECT terminal FROM receipts WHERE lot = '04800223'")
        check(holders == [["DOCK-1"]], "lot 04800223 is held by {}".format(holders))
    finally:
        shutil.rmtree(root, ignore_errors=True)


class Terminal:
    """One headless zorhost of terminal.lua with its own data folder (its
    outbox) and events file; its output read as it comes."""

    script = "terminal.lua"

    def __init__(self, zorhost, root, number, lots, conninfo):
        self.id = "T{:02d}".format(number)
        self.folder = os.path.join(root, self.id)
        os.makedirs(self.folder, exist_ok=True)
        self.zorhost, self.lots, self.conninfo = zorhost, lots, conninfo
        self.lines = []       # every run's output, in order
        self.runs = []        # (return code, stderr) of each run
        self.posting = threading.Event()
        self.posted = 0

    def start(self, lots, delivery_delay=None):
        events = os.path.join(self.folder, "run{}.events".format(len(self.runs)))
        with open(events, "w") as f:
            for lot in lots:
                f.write("wait 1\nscan {};P-{}\n".format(lot, lot[-2:]))
            f.write("wait 1\nscan END;\n")
        self.process = subprocess.Popen(
            [self.zorhost, os.path.join(HERE, self.script), "--headless", "--data", self.folder,
             "--events", events, "--terminal-id", self.id],
            env=dict(os.environ, LEDGER=self.conninfo,
                     **({"DELIVERY_DELAY": str(delivery_delay)} if delivery_delay else {})),
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True)
        self.reader = threading.Thread(target=self._read)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))
            if line.startswith("posting "):
                self.posted += 1
                self.posting.set()

    def wait(self, deadline):
        try:
            self.process.wait(timeout=max(1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure("{} did not end in time; its output:\n{}".format(
                self.id, "\n".join(self.lines[-20:])))
        self.reader.join()
        self.runs.append((self.process.returncode, self.process.stderr.read()))

    def not_yet_posted(self):
        """The lots after the last one the terminal began to post."""
        started = [line.split(" ", 1)[1] for line in self.lines if line.startswith("posting ")]
        return self.lots[self.lots.index(started[-1]) + 1:] if started else list(self.lots)

    def outcomes(self):
        """lot -> the last outcome shown: sent, waiting or refused."""
        last = {}
        for line in self.lines:
            state, _, lot = line.partition(" ")
            if state in ("sent", "waiting", "refused"):
                last[lot] = state
        return last


def run_terminals(zorhost, pg, fault=None):
    pg.sql(LEDGER_SCHEMA)
    draw = random.Random(15)
    pool = ["L{:05d}".format(n) for n in range(LOT_POOL)]
    root = tempfile.mkdtemp(prefix="zor-terminals-")
    terminals = [Terminal(zorhost, root, n, draw.sample(pool, RECEIPTS), pg.conninfo)
                 for n in range(TERMINALS)]
    deadline = time.monotonic() + RUN_SECONDS
    try:
        for t in terminals:
            # The terminal to be killed sends slowly, so that the kill finds
            # it in the middle of its bookings; so do all when the server
            # restarts, so that the restart finds them in the middle of theirs.
            slow = fault == "restart" or (fault == "kill" and t is terminals[0])
            t.start(t.lots, delivery_delay=SLOW_DELIVERY if slow else None)
        if fault == "restart":
            # Once a third of the receipts are in, the server restarts.
            while time.monotonic() < deadline:
                if int(pg.sql("SELECT count(*) FROM receipts")[0][0]) >= TERMINALS * RECEIPTS // 3:
                    break
                time.sleep(0.05)
            pg.restart("fast")
        if fault == "kill":
            victim = terminals[0]
            check(victim.posting.wait(timeout=60), "terminal T00 never began to post")
            while victim.posted < RECEIPTS // 5 and victim.process.poll() is None:
                time.sleep(0.001)
            victim.process.send_signal(signal.SIGKILL)
            victim.wait(deadline)
            check(victim.runs[0][0] == -signal.SIGKILL,
                  "T00 ended by itself ({}) before it could be killed".format(victim.runs[0][0]))
            left = victim.not_yet_posted()
            check(left, "T00 had begun every receipt before the kill")
            victim.start(left)
        for t in terminals:
            t.wait(deadline)
        waits = verify_ledger(pg, terminals, killed="T00" if fault == "kill" else None)
        if fault == "restart":
            check(waits > 0, "no receipt waited: the restart did not happen during the bookings")
    finally:
        for t in terminals:
            if t.process.poll() is None:
                t.process.kill()
        shutil.rmtree(root, ignore_errors=True)


def verify_ledger(pg, terminals, killed):
    for t in terminals:
        for n, (code, err) in enumerate(t.runs):
            if t.id == killed and n == 0:
                continue
            check(code == 0 and not err.strip(), "{} ended with {}: {}".format(t.id, code, err))
        check(t.lines and t.lines[-1] == "left 0",
              "{} still had receipts to send: {}".format(t.id, t.lines[-1:]))

    rows = pg.sql("SELECT terminal, lot FROM receipts")
    check(len(rows) == len({lot for _, lot in rows}), "a lot is in the ledger twice")
    holder = {lot: terminal for terminal, lot in rows}
    refusals = waits = 0
    for t in terminals:
        outcomes = t.outcomes()
        shown = {lot for lot, state in outcomes.items() if state in ("sent", "waiting")}
        booked = {lot for lot, terminal in holder.items() if terminal == t.id}
        wrong = shown ^ booked
        check(not wrong, "{}: shown as booked but not in the ledger: {}; in the ledger but not "
              "shown as booked: {}; its lines about them:\n{}".format(
                  t.id, sorted(shown - booked), sorted(booked - shown),
                  "\n".join(line for line in t.lines if line.split(" ")[-1] in wrong)))
        for lot, state in outcomes.items():
            if state == "refused":
                refusals += 1
                check(holder.get(lot) not in (None, t.id),
                      "{} was refused lot {}, which {}".format(
                          t.id, lot, "nobody booked" if lot not in holder else "it holds itself"))
        waits += sum(1 for line in t.lines if line.startswith("waiting "))
        # Every lot a terminal began to book has an outcome it showed,
        # except the one under way when it was killed.
        begun = [line.split(" ", 1)[1] for line in t.lines if line.startswith("posting ")]
        unanswered = [lot for lot in begun if lot not in outcomes]
        check(len(unanswered) <= (1 if t.id == killed else 0),
              "{} showed no outcome for {}".format(t.id, unanswered))
    check(refusals > 0, "no lot collided: the run did not test the unique lot")
    print("ledger: {} receipts, {} refused lots, {} shown as waiting to send".format(
        len(rows), refusals, waits))
    return waits


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zorhost", required=True)
    parser.add_argument("--case", required=True)
    args = parser.parse_args()
    # Ended from outside (a time-out): the server is still stopped on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("FAILED: ended by SIGTERM"))
    try:
        if args.case == "verification_sqlite":
            run_verification(args.zorhost, "sqlite")
        elif args.case == "script_errors":
            run_script_errors(args.zorhost)
        elif args.case == "outbox_idle":
            run_outbox_idle(args.zorhost)
        else:
            with pg_server.Server() as pg:
                if args.case == "verification_postgres":
                    run_verification(args.zorhost, "postgres", pg)
                elif args.case == "demo_on_postgres":
                    run_demo(args.zorhost, pg)
                elif args.case == "many_terminals":
                    run_terminals(args.zorhost, pg)
                elif args.case == "restart_during_run":
                    run_terminals(args.zorhost, pg, fault="restart")
                elif args.case == "kill_and_restart":
                    run_terminals(args.zorhost, pg, fault="kill")
                else:
                    raise Failure("no case " + args.case)
    except (Failure, pg_server.ServerError) as e:
        print("FAILED: {}".format(e), file=sys.stderr)
        return 1
    print("passed: " + args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
