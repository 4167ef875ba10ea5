"""The PostgreSQL store across a lost connection and a failover, one case
per CTest test.

reconnect: a statement just after the server ended the terminal's
connection (an administrator's pg_terminate_backend, a fast restart, an
immediate restart) is answered on a new connection instead of failing
once, and so is one the server ends the connection on instead of doing
it; nothing the server says on the way reaches stderr, which is the
operator's screen.

failover_immediate, failover_fast: a primary and a streaming standby made
with pg_basebackup -R, synchronous so that a commit the primary answered is
on the standby too; 32 terminals (stores_test.py's) book through their
outboxes with a connection string naming both servers
(target_session_attrs=read-write). A third of the way in the primary stops
(-m immediate, or -m fast), receipts wait, and the standby is promoted:
every receipt shown booked is on the new primary exactly once and nothing
else is; the terminals showed receipts waiting while no primary answered,
and booked again after.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pg_server  # noqa: E402
import stores_test  # noqa: E402
from stores_test import Failure, check  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
# Seconds with no primary at all, before the standby is promoted, and
# seconds of real time before each post (paced_terminal.lua): the fifty
# posts take five seconds at least, so the terminals are still booking
# when the standby takes over.
OUTAGE = 1.5
PACE = 0.1


class PacedTerminal(stores_test.Terminal):
    script = "paced_terminal.lua"


def run_reconnect(zorhost, pg):
    ways = {
        "terminated": "{} -X -q -d '{}' -c \"SELECT pg_terminate_backend(pid, 5000) FROM "
                      "pg_stat_activity WHERE backend_type = 'client backend' AND pid <> "
                      "pg_backend_pid()\" >/dev/null".format(
                          os.path.join(pg.bin, "psql"), pg.conninfo),
        "restarted_fast": pg.pg_ctl_command("restart"),
        "restarted_immediate": pg.pg_ctl_command("restart").replace("-m fast", "-m immediate"),
    }
    env = dict(os.environ, LEDGER=pg.conninfo, WAYS=" ".join(ways),
               **{"DROP_" + way: command for way, command in ways.items()})
    folder = tempfile.mkdtemp(prefix="zor-reconnect-")
    try:
        done = subprocess.run([zorhost, os.path.join(HERE, "reconnect.lua"), "--headless",
                               "--data", folder], env=env, capture_output=True, text=True,
                              timeout=120)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    expected = "".join("{}\t7\n".format(name)
                       for name in ["before"] + list(ways) + ["ended by the statement"])
    check(done.returncode == 0 and done.stdout == expected,
          "answers after a dropped connection ({}):\n{}expected:\n{}".format(
              done.returncode, done.stdout, expected))
    check(done.stderr == "", "text over the screen:\n" + done.stderr)


class Standby(pg_server.Server):
    """A streaming standby of `primary`, copied with pg_basebackup -R."""

    def __init__(self, primary):
        super().__init__()
        self.primary = primary

    def __enter__(self):
        try:
            self._run("pg_basebackup", "-D", self.data, "-R", "-X", "stream", "-c", "fast",
                      "-h", self.primary.folder, "-U", "zor")
            self.start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def promote(self):
        self._run("pg_ctl", "-D", self.data, "-w", "-t", "60", "promote")


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        check(time.monotonic() < deadline, what)
        time.sleep(0.1)


def run_failover(zorhost, primary, stop_mode):
    primary.sql(stores_test.LEDGER_SCHEMA)
    with Standby(primary) as standby:
        wait_for(lambda: primary.sql("SELECT count(*) FROM pg_stat_replication "
                                     "WHERE state = 'streaming'") == [["1"]],
                 60, "the standby never streamed from the primary")
        # A commit is answered once the standby has it too: without that a
        # receipt the primary answered could be lost with the primary.
        primary.sql("ALTER SYSTEM SET synchronous_standby_names = '*'")
        primary.sql("SELECT pg_reload_conf()")
        wait_for(lambda: primary.sql("SELECT sync_state FROM pg_stat_replication") == [["sync"]],
                 30, "the standby never became synchronous")
        both = "host={},{} dbname=postgres user=zor target_session_attrs=read-write".format(
            primary.folder, standby.folder)
        run_terminals(zorhost, primary, standby, both, stop_mode)


def run_terminals(zorhost, primary, standby, conninfo, stop_mode):
    draw = stores_test.random.Random(23)
    pool = ["L{:05d}".format(n) for n in range(stores_test.LOT_POOL)]
    root = tempfile.mkdtemp(prefix="zor-failover-")
    os.environ["PACE"] = str(PACE)
    terminals = [PacedTerminal(zorhost, root, n, draw.sample(pool, stores_test.RECEIPTS),
                                      conninfo) for n in range(stores_test.TERMINALS)]
    deadline = time.monotonic() + stores_test.RUN_SECONDS + 60
    try:
        for t in terminals:
            t.start(t.lots)
        third = stores_test.TERMINALS * stores_test.RECEIPTS // 3
        wait_for(lambda: int(primary.sql("SELECT count(*) FROM receipts")[0][0]) >= third, 90,
                 "a third of the receipts never reached the primary")
        primary.stop(stop_mode)
        at_stop = [len(t.lines) for t in terminals]
        time.sleep(OUTAGE)
        at_promotion = [len(t.lines) for t in terminals]
        standby.promote()
        for t in terminals:
            t.wait(deadline)
        stores_test.verify_ledger(standby, terminals, killed=None)
        during = [line for t, a, b in zip(terminals, at_stop, at_promotion) for line in t.lines[a:b]]
        waiting = sum(1 for line in during if line.startswith("waiting "))
        booked = sum(1 for line in during if line.startswith("sent "))
        check(waiting > 0 and booked == 0,
              "while no primary answered: {} receipts shown waiting, {} sent".format(waiting, booked))
        # Once the standby took over, a terminal that still booked had its
        # receipts sent again: its last posting shows sent or refused.
        for t, b in zip(terminals, at_promotion):
            after = [line for line in t.lines[b:] if line.split(" ")[0] in ("sent", "waiting", "refused")]
            check(not after or not after[-1].startswith("waiting "),
                  "{} still showed its receipts waiting at the end: {}".format(t.id, after[-3:]))
        sent_after = sum(1 for t, b in zip(terminals, at_promotion) for line in t.lines[b:]
                         if line.startswith("sent "))
        check(sent_after > 0, "no receipt was sent after the promotion")
        print("failover ({}): {} receipts shown waiting while no primary answered, {} sent "
              "after the promotion".format(stop_mode, waiting, sent_after))
    finally:
        for t in terminals:
            if t.process.poll() is None:
                t.process.kill()
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zorhost", required=True)
    parser.add_argument("--case", required=True)
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("FAILED: ended by SIGTERM"))
    try:
        with pg_server.Server() as pg:
            if args.case == "reconnect":
                run_reconnect(args.zorhost, pg)
            elif args.case in ("failover_immediate", "failover_fast"):
                run_failover(args.zorhost, pg, args.case.split("_")[1])
            else:
                raise Failure("no case " + args.case)
    except (Failure, pg_server.ServerError) as e:
        print("FAILED: {}".format(e), file=sys.stderr)
        return 1
    print("passed: " + args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
