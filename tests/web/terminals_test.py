"""Terminal ids belong to browsers, not to session slots: one case per
CTest test.

  ids         a browser that presents its id and claim again gets its id
              back, a new browser or a wrong claim a new id never given
              before (also after the server's restart); a second window of
              the same terminal takes it over from the first
  own_outbox  the receiving demo on a real PostgreSQL: browser A books two
              receipts while the store cannot answer (the ledger locked) and
              closes its page; the store goes down and comes back; the
              server sends A's receipts meanwhile: one reaches the ledger
              without A, the other's lot another terminal had booked;
              browser B, new, is never shown that refusal; A, back with its
              id, is shown it at once
  courier     the session that sends while its browser is away holds no
              session's place (and there is at most one courier a place),
              ends first when its browser comes back and when the server
              stops, and gives up after --deliver-for with a line in the
              log; its rows stay in the outbox each time

Two servers on one store, behind the proxy: two_servers_test.py.
"""
import os
import sqlite3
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


HEADER = "GOODS RECEIVING         F1 help F10 OK"


def logged(server, text, times=1, timeout=60):
    """Waits until `times` lines of the server's log hold `text`; the last."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        lines = [line for line in list(server.log) if text in line]
        if len(lines) >= times:
            return lines[-1]
        time.sleep(0.05)
    raise AssertionError("the log never said %r %d times:\n%s" % (text, times, "".join(server.log)))


def gone(server, pid, what, timeout=60):
    deadline = time.monotonic() + timeout
    while pid in server.sessions():
        assert time.monotonic() < deadline, what
        time.sleep(0.05)


def outbox_rows(folder, terminal):
    """The states of the rows in a terminal's outbox file, read once no
    process holds it."""
    with sqlite3.connect(os.path.join(folder, "OUTBOX-%s.db" % terminal)) as db:
        return sorted(state for (state,) in db.execute("SELECT state FROM zor_outbox"))


def case_own_outbox(zorhost):
    folder = web_support.receiving_data(web_support.temporary_folder("zor-web-outbox-"))
    with pg_server.Server() as pg, \
            Server(zorhost, web_support.receiving_script(), "--data", folder,
                   env={"RECEIVING_STORE": pg.conninfo}) as server:
        a = opened(Page(server))
        a.wait_row(0, HEADER)
        sent, taken = (web_support.luhn_lot("%03d%04d" % (1, n)) for n in (0, 1))
        # Terminal T2 has the lot `taken` already; the store cannot answer
        # A's bookings, so both of A's receipts wait in A's outbox.
        pg.sql("INSERT INTO receipts VALUES ('T2', 1, '01-01-2027', '4711-A', '1', '%s', 'X', "
               "'Y', 'GOOD')" % taken)
        lock = pg.locked("receipts")
        book(a, 1, 0)
        book(a, 1, 1)
        a.wait(lambda: "2 receipts waiting" in a.status, "2 receipts waiting on the status line")
        kept_a = a.kept
        a_id = kept_a.split(" ")[0]
        pid = server.session_named(a_id)
        a.close()
        # A's tab is closed and the store goes down altogether; A's session
        # stays as a courier, holding its outbox.
        pg.stop()
        assert lock.release() is not None
        time.sleep(2)
        assert pid in server.sessions(), "A's session ended with its rows waiting, unsent"
        # The store is back: the courier sends both without A, and ends.
        pg.start()
        deadline = time.monotonic() + 60
        while pg.sql("SELECT terminal FROM receipts WHERE lot = '%s'" % sent) != [[a_id]]:
            assert time.monotonic() < deadline, "A's receipt never reached the ledger while A was away"
            time.sleep(0.2)
        gone(server, pid, "the courier outlived its rows")
        assert pg.sql("SELECT terminal FROM receipts WHERE lot = '%s'" % taken) == [["T2"]]
        logged(server, a_id + ": courier: 2 rows waiting to be sent; sending while the browser is away")
        logged(server, a_id + ": courier: nothing waits any more; 1 row refused, to be shown")

        # B, a browser that never had a terminal: a new id, and not a word
        # of A's refusal, before and after a receipt of its own.
        b = opened(Page(server))
        assert b.terminal_id != a_id, b.terminal_id
        shown_b = screens_until(b, lambda rows: False, 4)
        book(b, 2, 0)
        shown_b += screens_until(b, lambda rows: False, 4)
        assert not any(mentions(rows, taken) for rows in shown_b), "B was shown A's refusal"

        # A again, with its id: told at once of the receipt refused while
        # it was away, which is not booked.
        back = opened(Page(server, terminal=kept_a))
        assert back.terminal_id == a_id
        shown_a = screens_until(back, lambda rows: mentions(rows, taken), 15)
        assert any(mentions(rows, taken) for rows in shown_a), "A was never told its lot was refused"
        print("own outbox: %s sent while %s was away, %s refused and shown to it only; %s, new, "
              "shown nothing of it" % (sent, a_id, taken, b.terminal_id))
        back.close()
        b.close()
        assert server.stop() == 0


def case_courier(zorhost):
    """A courier holds no session's place, ends for its browser's return and
    for the server's stop, and gives up after --deliver-for: the rows stay
    in the outbox each time."""
    folder = web_support.receiving_data(web_support.temporary_folder("zor-web-courier-"))
    with pg_server.Server() as pg, \
            Server(zorhost, web_support.receiving_script(), "--data", folder, "--max-sessions",
                   "1", "--deliver-for", "10", env={"RECEIVING_STORE": pg.conninfo}) as server:
        a = opened(Page(server))
        a.wait_row(0, HEADER)
        kept_a = a.kept
        a_id = kept_a.split(" ")[0]
        lock = pg.locked("receipts")
        book(a, 3, 0)
        a.wait(lambda: "1 receipt waiting" in a.status, "1 receipt waiting on the status line")
        pid = server.session_named(a_id)
        a.close()
        logged(server, a_id + ": courier: 1 row waiting to be sent")

        # The one session's place is free for another browser meanwhile;
        # when it leaves with a receipt waiting, there is no second courier
        # (at most one for each place): it ends, and says where the receipt
        # waits.
        b = opened(Page(server))
        b.wait_row(0, HEADER, timeout=30)
        book(b, 5, 0)
        b.wait(lambda: "1 receipt waiting" in b.status, "B's receipt waiting")
        b.close()
        logged(server, "%s: 1 row waits in %s for the browser's next session" % (
            b.terminal_id, os.path.join(folder, "OUTBOX-%s.db" % b.terminal_id)))
        assert pid in server.sessions()

        # The store never answers: the courier says so after 10 s, and ends.
        line = logged(server, a_id + ": courier gave up after 10 s")
        assert "1 row waits in " + os.path.join(folder, "OUTBOX-%s.db" % a_id) in line, line
        gone(server, pid, "the courier outlived --deliver-for")

        # A, back: its receipt still waits. It leaves again, and is back
        # while its courier runs: the courier ends first.
        again = opened(Page(server, terminal=kept_a))
        again.wait(lambda: "1 receipt waiting" in again.status, "the receipt waiting after the return")
        again.close()
        logged(server, a_id + ": courier: 1 row waiting to be sent", times=2)
        back = opened(Page(server, terminal=kept_a))
        logged(server, a_id + ": back at ")
        logged(server, a_id + ": courier stopped (stopped by SIGTERM): 1 row waits in ")
        back.wait(lambda: "1 receipt waiting" in back.status, "the receipt waiting after the courier")
        # The store answers again: the browser's own session sends it.
        assert lock.release() is not None
        lot = web_support.luhn_lot("%03d%04d" % (3, 0))
        back.wait(lambda: "waiting" not in back.status, "the receipt sent", timeout=30)
        assert pg.sql("SELECT terminal FROM receipts WHERE lot = '%s'" % lot) == [[a_id]]

        # The server stops while a courier runs: it ends, its row kept.
        lock = pg.locked("receipts")
        book(back, 4, 0)
        back.wait(lambda: "1 receipt waiting" in back.status, "1 receipt waiting again")
        back.close()
        logged(server, a_id + ": courier: 1 row waiting to be sent", times=3)
        assert server.stop() == 0
        logged(server, a_id + ": courier stopped (stopped by SIGTERM): 1 row waits in ", times=2)
        assert lock.release() is not None
        assert outbox_rows(folder, a_id) == ["waiting"], outbox_rows(folder, a_id)
        assert outbox_rows(folder, b.terminal_id) == ["waiting"], outbox_rows(folder, b.terminal_id)
        print("courier: placeless, ended by %s's return and by the server's stop, gave up after "
              "10 s; its rows kept each time" % a_id)


if __name__ == "__main__":
    sys.exit(web_support.run_cases(globals()))
