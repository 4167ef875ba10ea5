"""zorhost on real stores: one case per CTest test.

verification_sqlite, verification_postgres: verification.lua answers the
module's VerifyValue from each store (present, absent, a quoted value bound,
a failing statement, a statement past the time-out); on PostgreSQL the
server is stopped during the run (status 4, and record 7 on a panel whose
file is mandatory) and started again (answered again on the same terminal).

outbox_idle: rows that waited are sent while the module waits, once a
second has passed, and the script's on_change is told; a module request
from on_change is a script error.

demo_recovery: what the receiving demo tells its operator after a stop
(demo_watched.lua writes down what the screen showed): the last receipt
booked named after a kill on F10; a receipt that waited and was refused
while the terminal was down told as refused; refusals told again after a
kill during the first of them, and no more once shown.

full_disk: a terminal whose data folder fills up (a tmpfs with 0 to 256 KB
free): no receipt shown booked without its local commit, no error after it,
the rest sent once there is room again.

script_errors: a script's wrong use of the stores ends it with a clear
error (status 2) instead of doing something else.

poison_row: a row PostgreSQL refuses with a trigger's error is set aside
after a few tries, the row behind it is booked, and retry() books it once
the trigger is gone.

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
              re.search(r"outbox on_change: .*outbox_idle\.lua:\d+: no module request may be sent "
                        r"from a function the host calls during another request", done.stderr),
              "an error in on_change ended with {}: {}".format(done.returncode, done.stderr))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run_poison_row(zorhost, pg):
    folder = tempfile.mkdtemp(prefix="zor-poison-")
    try:
        done = subprocess.run([zorhost, os.path.join(HERE, "poison_row.lua"), "--headless",
                               "--data", folder], env=dict(os.environ, LEDGER=pg.conninfo),
                              capture_output=True, text=True, timeout=60)
        expected = [r"poison\twaiting\tlot POISON is not taken here", r"behind\twaiting",
                    r"flushed\t0\t0\t1", r"stuck\t1\tstuck\tPOISON\tlot POISON is not taken here",
                    r"ledger\tL1", r"retry\ttrue\t0\t0\t0", r"again\tfalse", r"ledger\tPOISON,L1"]
        lines = done.stdout.splitlines()
        check(done.returncode == 0 and len(lines) == len(expected) and
              all(re.fullmatch(e, line) for e, line in zip(expected, lines)),
              "the row the ledger will not take ({}):\n{}{}".format(
                  done.returncode, done.stdout, done.stderr))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


FULL_DISK_ROOM = 1024 * 1024  # the tmpfs; all but the free space is taken by a file
FULL_DISK_FREE = range(0, 256 * 1024 + 1, 4096)  # every size a page apart


def run_full_disk(zorhost):
    """A data folder on a tmpfs of its own (in a mount namespace of its
    own: unshare, as root or as a user that may make one) with 0 to 256 KB
    free: posts until the disk is full, then, with room again, the rest
    sent. Never shown booked without the local commit; never an error
    after it."""
    root = tempfile.mkdtemp(prefix="zor-full-")
    try:
        folder, ledger = os.path.join(root, "data"), os.path.join(root, "LEDGER.db")
        os.makedirs(folder)
        command = ["unshare", "--mount"] + ([] if os.getuid() == 0 else ["--map-root-user"])
        probe = subprocess.run(command + ["mount", "-t", "tmpfs", "-o", "size=4k", "tmpfs", folder],
                               capture_output=True, text=True)
        check(probe.returncode == 0, "cannot mount a tmpfs in a mount namespace of its own "
              "(unshare --mount): {}".format(probe.stderr.strip()))
        script = os.path.join(HERE, "full_disk.lua")
        for free in FULL_DISK_FREE:
            if os.path.exists(ledger):
                os.remove(ledger)
            shell = ("mount -t tmpfs -o size={room} tmpfs {d} && fallocate -l {taken} {d}/taken && "
                     "RECEIPTS=200 {z} {s} --headless --data {d} --terminal-id T1; echo \"end $?\"; "
                     "rm {d}/taken && RECEIPTS=0 {z} {s} --headless --data {d} --terminal-id T1; "
                     "echo \"end $?\"").format(room=FULL_DISK_ROOM, taken=FULL_DISK_ROOM - free,
                                                d=folder, z=zorhost, s=script)
            done = subprocess.run(command + ["sh", "-c", shell], env=dict(os.environ, LEDGER=ledger),
                                  capture_output=True, text=True, timeout=120)
            runs = done.stdout.split("end ")
            what = "{} bytes free:\n{}{}".format(free, done.stdout, done.stderr)
            check(len(runs) == 3 and runs[1].startswith("0") and runs[2].startswith("0\n"), what)
            full, after = runs[0].splitlines(), runs[1].splitlines()[1:]
            shown = [line.split(" ")[1] for line in full if line.split(" ")[0] in ("sent", "waiting")]
            errors = [line for line in full if line.startswith("error ")]
            check(len(errors) == 1 and "OUTBOX.db" in errors[0], "no error naming the outbox file "
                  "when the disk was full, " + what)
            if " L" in errors[0][:7]:
                check("the row is not kept" in errors[0], "a post's error does not say the row "
                      "is not kept, " + what)
            check(after[-1:] == ["left 0"], "the outbox did not start again, or kept rows, " + what)
            import sqlite3
            with sqlite3.connect(ledger) as db:
                booked = [lot for lot, in db.execute("SELECT lot FROM receipts ORDER BY seq")]
            check(booked == shown, "shown as booked {}, in the ledger {}, ".format(shown, booked) + what)
        print("full disk: {} sizes from 0 to {} bytes free".format(len(FULL_DISK_FREE), FULL_DISK_FREE[-1]))
    finally:
        shutil.rmtree(root, ignore_errors=True)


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


def lot_number(n):
    """Lot n as the demo takes it: 0, six digits, and the mod 10 check digit."""
    digits = "0{:06d}".format(n)
    total = 0
    for i, d in enumerate(reversed(digits)):
        d = int(d) * (2 if i % 2 == 0 else 1)
        total += d - 9 if d > 9 else d
    return digits + str((10 - total % 10) % 10)


def receipt_events(lot):
    """One receipt entered and accepted on the demo's panel."""
    return ("scan P4711-A\nwait 1\nscan Q12.5\nwait 1\nscan 1T{}\nwait 1\nkey TAB\nwait 1\n"
            "type AB-12-03\nkey TAB\nwait 1\ntype DN 4711\nkey TAB\nwait 1\ntype good\n"
            "key OK\nwait 4\n").format(lot)


def run_watched_demo(zorhost, folder, terminal, lots, env=None, timeout=60):
    """The demo on `folder` as terminal `terminal`, its operator booking
    `lots` and then pressing Esc, through demo_watched.lua; the lines it
    logged in this run, and the run."""
    log = os.path.join(folder, "notices-{}.log".format(terminal))
    before = open(log).read().count("\n") if os.path.exists(log) else 0
    events = os.path.join(folder, "{}.events".format(terminal))
    with open(events, "w") as f:
        f.write("wait 1\n" + "".join(receipt_events(lot) for lot in lots) + "wait 4\nkey ESC\nwait 1\n")
    done = subprocess.run(
        [zorhost, os.path.join(HERE, "demo_watched.lua"), "--headless", "--data", folder,
         "--events", events, "--terminal-id", terminal],
        env=dict(os.environ, NOTICE_LOG=log, DEMO=os.path.join(EXAMPLE, "receiving.lua"),
                 **(env or {})),
        capture_output=True, text=True, timeout=timeout)
    with open(log) as f:
        return f.read().splitlines()[before:], done


def notices(lines):
    """The pop-up box's texts of a run, a notice's two lines joined by " / "."""
    shown = []
    for line in lines:
        if not line.startswith("notice "):
            continue
        _, row, text = line.split(" ", 2)
        if row == "2":
            shown.append(text)
        elif shown:
            shown[-1] += " / " + text
    return shown


class LockedLedger:
    """Another process's write transaction on the demo's RECEIPTS.db: the
    terminals' posts wait while it lasts."""

    def __init__(self, folder):
        import sqlite3
        self.db = sqlite3.connect(os.path.join(folder, "RECEIPTS.db"), isolation_level=None)

    def __enter__(self):
        self.db.execute("BEGIN IMMEDIATE")
        return self

    def __exit__(self, *exc):
        self.db.execute("ROLLBACK")
        self.db.close()
        return False


def run_demo_recovery(zorhost):
    """What the demo's operator is told after a stop, on a SQLite store two
    terminals share (terminal T2 books the lots T1 is refused)."""
    folder = tempfile.mkdtemp(prefix="zor-recovery-")
    try:
        for name in ("HELP.VAL", "PARTS.VAL"):
            shutil.copy(os.path.join(EXAMPLE, name), folder)
        a, b, c, d, e, f = (lot_number(n) for n in (1, 2, 3, 4, 5, 6))

        def killed(lines, done, what):
            check(done.returncode == -signal.SIGKILL,
                  "{}: the terminal ended with {}: {}".format(what, done.returncode, done.stderr))

        def told(lines, done, expected, what):
            check(done.returncode == 0, "{}: ended with {}: {}".format(what, done.returncode, done.stderr))
            check(notices(lines)[:len(expected)] == expected,
                  "{}: the operator was told {}, not {}".format(what, notices(lines), expected))

        # Killed on the F10 of lot b, before it reached the disk: the start
        # names lot a, the last receipt booked, so b is known not booked.
        lines, done = run_watched_demo(zorhost, folder, "T1", [a, b], {"KILL_BEFORE_POST": b})
        killed(lines, done, "F10 of " + b)
        told(*run_watched_demo(zorhost, folder, "T1", []),
             ["Lot " + a + " / booked before the stop"], "the start after F10 of " + b)

        # A receipt that waited, the terminal killed while "Receipt booked"
        # is on the screen; another terminal books its lot meanwhile. At
        # the start the delivery finds it refused before the script asks:
        # the operator is told the refusal, not the booking read at start.
        with LockedLedger(folder):
            lines, done = run_watched_demo(zorhost, folder, "T1", [c],
                                           {"KILL_AT_NOTICE": "Receipt booked"})
        killed(lines, done, "the notice of " + c)
        told(*run_watched_demo(zorhost, folder, "T2", [c]), ["Receipt booked"], "T2 booking " + c)
        lines, done = run_watched_demo(zorhost, folder, "T1", [])
        told(lines, done, ["Lot {} refused: / booked on T2".format(c)], "the start after " + c)

        # Two receipts wait and are refused later; killed while the first
        # refusal is on the screen: both are told again at the next start.
        with LockedLedger(folder):
            told(*run_watched_demo(zorhost, folder, "T1", [d, e], timeout=90),
                 ["Receipt booked", "Receipt booked"], "T1 booking {} and {}".format(d, e))
        told(*run_watched_demo(zorhost, folder, "T2", [d, e]), ["Receipt booked"] * 2,
             "T2 booking {} and {}".format(d, e))
        lines, done = run_watched_demo(zorhost, folder, "T1", [], {"KILL_AT_NOTICE": "refused:"})
        killed(lines, done, "the first refusal")
        told(*run_watched_demo(zorhost, folder, "T1", []),
             ["Lot {} refused: / booked on T2".format(d), "Lot {} refused: / booked on T2".format(e)],
             "the start after the first refusal")
        # Shown, and so told no more.
        lines, done = run_watched_demo(zorhost, folder, "T1", [])
        told(lines, done, [], "the start after that")
        check(notices(lines) == [], "told again: {}".format(notices(lines)))

        # A refusal shown to the end and acknowledged, the terminal killed
        # before any other line: the log says it was seen (a checker that
        # took the last notice of a killed run as unseen would expect it
        # told again), and it is told no more.
        with LockedLedger(folder):
            told(*run_watched_demo(zorhost, folder, "T1", [f], timeout=90), ["Receipt booked"],
                 "T1 booking " + f)
        told(*run_watched_demo(zorhost, folder, "T2", [f]), ["Receipt booked"], "T2 booking " + f)
        lines, done = run_watched_demo(zorhost, folder, "T1", [], {"KILL_AFTER_SEEN": "1"})
        killed(lines, done, "the refusal's seen")
        check(notices(lines) == ["Lot {} refused: / booked on T2".format(f)] and
              lines[-1].startswith("seen "), "the refusal of {} and its seen: {}".format(f, lines))
        lines, done = run_watched_demo(zorhost, folder, "T1", [])
        told(lines, done, [], "the start after the refusal's seen")
        check(notices(lines) == [], "told again: {}".format(notices(lines)))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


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
        elif args.case == "full_disk":
            run_full_disk(args.zorhost)
        elif args.case == "demo_recovery":
            run_demo_recovery(args.zorhost)
        else:
            with pg_server.Server() as pg:
                if args.case == "verification_postgres":
                    run_verification(args.zorhost, "postgres", pg)
                elif args.case == "poison_row":
                    run_poison_row(args.zorhost, pg)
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
