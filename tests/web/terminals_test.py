"""Terminal ids belong to browsers, not to session slots: one case per
CTest test.

  ids         a browser that presents its id and claim again gets its id
              back, a new browser or a wrong claim a new id never given
              before (also after the server's restart); a second window of
              the same terminal takes it over from the first
  own_outbox  the receiving demo on a real PostgreSQL: browser A books a
              receipt that waits (the ledger is locked), closes its page;
              another terminal books the same lot; browser B, new, is never
              shown A's refusal; A, back with its id, is shown it

Two servers on one store, behind the proxy: two_servers_test.py.
"""
import os
import subprocess
import sys
import time

import web_support
from sessions_test import TERMINAL_ID_SCRIPT, book
from web_support import Page, Server

sys.path.insert(0, os.path.join(web_support.SOURCE, "..", "stores"))
import pg_server  # noqa: E402


def opened(page):
    page.wait(lambda: page.terminal_id is not None and page.kept is not None, "the terminal id")
    assert page.kept.split(" ")[0] == page.terminal_id, (page.kept, page.terminal_id)
    return page


def ended(server, page, timeout=30):
    """Closes the page and waits until its session process is gone."""
    pid = server.session_named(page.terminal_id)
    page.close()
    deadline = time.monotonic() + timeout
    while pid in server.sessions():
        assert time.monotonic() < deadline, "the session outlived its page"
        time.sleep(0.02)


def case_ids(zorhost):
    folder = web_support.temporary_folder("zor-web-ids-")
    script = os.path.join(folder, "id.lua")
    with open(script, "w") as f:
        f.write(TERMINAL_ID_SCRIPT)
    with Server(zorhost, script, terminal_id="gate", env={}) as server:
        a = opened(Page(server))
        kept_a = a.kept
        ended(server, a)
        b = opened(Page(server))
        assert b.terminal_id != kept_a.split(" ")[0], "a new browser got the id of one that left"
        again = opened(Page(server, terminal=kept_a))
        assert again.kept == kept_a, (again.kept, kept_a)
        again.wait_row(0, "terminal " + again.terminal_id)
        # A wrong claim, or an id never given: a new id.
        forged = opened(Page(server, terminal=kept_a.split(" ")[0] + " " + "0" * 32))
        unknown = opened(Page(server, terminal="gate-77 " + kept_a.split(" ")[1]))
        ids = [kept_a.split(" ")[0], b.terminal_id, forged.terminal_id, unknown.terminal_id]
        assert len(set(ids)) == 4, ids
        # A second window of terminal A takes it over: the first is ended.
        second = opened(Page(server, terminal=kept_a))
        again.wait_closed()
        assert second.terminal_id == again.terminal_id
        assert "taken over by" in "".join(server.log)
        for page in (b, forged, unknown, second):
            page.close()
        assert server.stop() == 0
    # The ids outlive the server: a restarted one gives A its id back, and
    # a new browser one never given.
    with Server(zorhost, script, terminal_id="gate", env={}) as server:
        back = opened(Page(server, terminal=kept_a))
        fresh = opened(Page(server))
        assert back.kept == kept_a and fresh.terminal_id not in ids, (back.kept, fresh.terminal_id)
        print("ids: %s, then %s and %s after the restart" % (ids, back.terminal_id, fresh.terminal_id))
        back.close()
        fresh.close()
        assert server.stop() == 0
    with open(os.path.join(folder, "serve-terminals")) as f:
        assert len(f.read().splitlines()) == 5
    assert os.stat(os.path.join(folder, "serve-terminals")).st_mode & 0o077 == 0


def screens_until(page, condition, seconds):
    """Every screen the page showed for `seconds` (or until condition(rows)):
    the screens in order."""
    seen = []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if page.receive(min(0.2, max(0.01, deadline - time.monotonic()))):
            seen.append(page.rows())
            if condition(seen[-1]):
                break
    return seen


def mentions(rows, lot):
    return any(lot in row and "refused" in row for row in rows)


def case_own_outbox(zorhost):
    folder = web_support.receiving_data(web_support.temporary_folder("zor-web-outbox-"))
    with pg_server.Server() as pg, \
            Server(zorhost, web_support.receiving_script(), "--data", folder,
                   env={"RECEIVING_STORE": pg.conninfo}) as server:
        a = opened(Page(server))
        a.wait_row(0, "GOODS RECEIVING         F1 help F10 OK")
        # The ledger locked: A's receipt is booked, and waits in A's outbox.
        psql = subprocess.Popen([os.path.join(pg.bin, "psql"), "-X", "-A", "-t", "-q", "-d",
                                 pg.conninfo], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                text=True)
        psql.stdin.write("BEGIN; LOCK TABLE receipts IN ACCESS EXCLUSIVE MODE; SELECT 'locked';\n")
        psql.stdin.flush()
        assert psql.stdout.readline().strip() == "locked"
        book(a, 1, 0)
        lot = web_support.luhn_lot("%03d%04d" % (1, 0))
        a.wait(lambda: "waiting" in a.status, "receipts waiting on the status line")
        kept_a = a.kept
        ended(server, a)
        assert os.path.exists(os.path.join(folder, "OUTBOX-%s.db" % kept_a.split(" ")[0]))
        # Another terminal books the same lot, and the ledger is free again.
        psql.stdin.write("INSERT INTO receipts VALUES ('T2', 1, '01-01-2027', '4711-A', '1', "
                         "'%s', 'X', 'Y', 'GOOD'); COMMIT;\n" % lot)
        psql.stdin.close()
        assert psql.wait(30) == 0

        # B, a browser that never had a terminal: a new id, and not a word
        # of A's receipt, before and after a receipt of its own.
        b = opened(Page(server))
        assert b.terminal_id != kept_a.split(" ")[0], b.terminal_id
        shown_b = screens_until(b, lambda rows: False, 4)
        book(b, 2, 0)
        shown_b += screens_until(b, lambda rows: False, 4)
        assert not any(mentions(rows, lot) for rows in shown_b), "B was shown A's refusal"

        # A again, with its id: its outbox sends the receipt, which is
        # refused, and A is told (at the latest after its next receipt).
        back = opened(Page(server, terminal=kept_a))
        assert back.terminal_id == kept_a.split(" ")[0]
        shown_a = screens_until(back, lambda rows: mentions(rows, lot), 8)
        if not any(mentions(rows, lot) for rows in shown_a):
            back.wait_row(0, "GOODS RECEIVING         F1 help F10 OK")
            book(back, 3, 0)
            shown_a += screens_until(back, lambda rows: mentions(rows, lot), 15)
        assert any(mentions(rows, lot) for rows in shown_a), "A was never told its lot was refused"
        holders = pg.sql("SELECT terminal FROM receipts WHERE lot = '%s'" % lot)
        assert holders == [["T2"]], holders
        print("own outbox: %s refused to %s only; %s, new, shown nothing of it" % (
            lot, back.terminal_id, b.terminal_id))
        back.close()
        b.close()
        assert server.stop() == 0


if __name__ == "__main__":
    sys.exit(web_support.run_cases(globals()))
