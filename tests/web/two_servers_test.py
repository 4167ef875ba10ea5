"""Two zorhost serve on one PostgreSQL behind the manual's nginx site for
them (docs/examples/browser-terminal/nginx-two-servers.conf), run by a real
nginx over TLS: one case per CTest test.

  many_browsers  32 browsers, each from a loopback address of its own, book
                 through the proxy at once, each lot tried by two of them at
                 the same moment, most pairs on different servers: their ids
                 are unique and carry both servers' prefixes; each lot is
                 booked once; the ledger holds exactly the receipts shown
                 booked. Each browser that comes back with its id and claim
                 reaches the server that gave them; with one server stopped,
                 its browsers book on through the other, as new terminals,
                 and return to it, as new terminals again, when it is back
  page           Chromium loads the page over HTTPS through the proxy and
                 opens its WebSocket beside it; a lot booked through the
                 other server is refused on it; a reload keeps its id
"""
import collections
import contextlib
import os
import sys
import threading
import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

import web_support
from browser import Browser
from nginx_server import Nginx
from web_support import Page, Server

sys.path.insert(0, os.path.join(web_support.SOURCE, "..", "stores"))
import pg_server  # noqa: E402

SECRET = "a-secret-of-the-site"
BROWSERS = 32
ROUNDS = 3
FIRST_ROW = "GOODS RECEIVING         F1 help F10 OK"


class Site:
    """PostgreSQL, two zorhost serve with a token and a prefix each (not
    another case's, whose session processes they would take for their own),
    and nginx in front of them with the manual's site."""

    def __init__(self, zorhost, prefixes):
        self.zorhost, self.prefixes = zorhost, prefixes

    def __enter__(self):
        self.stack = contextlib.ExitStack()
        try:
            root = web_support.temporary_folder("zor-web-two-")
            # nginx runs as another user in a folder of its own in here.
            os.chmod(root, 0o711)
            self.root, self.token = root, web_support.token_file(root, SECRET)
            self.pg = self.stack.enter_context(pg_server.Server())
            self.servers = {}
            for prefix in self.prefixes:
                web_support.receiving_data(os.path.join(root, prefix))
                self.start(prefix, "127.0.0.1:0")
            self.proxy = self.stack.enter_context(Nginx(
                os.path.join(root, "nginx"), "nginx-two-servers.conf",
                [server.port for server in self.servers.values()]))
        except BaseException:
            self.stack.close()
            raise
        return self

    def start(self, prefix, listen):
        """The server of `prefix` on its data folder."""
        self.servers[prefix] = self.stack.enter_context(Server(
            self.zorhost, web_support.receiving_script(), "--data", os.path.join(self.root, prefix),
            "--token", self.token, "--listen", listen, terminal_id=prefix,
            env={"RECEIVING_STORE": self.pg.conninfo}))

    def pages(self, sources, kept=None):
        """A browser at each loopback address of `sources`, through the
        proxy, presenting its id and claim of `kept` if it has them; once
        each shows its panel."""
        pages = [Page(None, token=SECRET, terminal=(kept or {}).get(source),
                      sock=self.proxy.connect(source),
                      url=f"wss://127.0.0.1:{self.proxy.port}/receiving/ws") for source in sources]
        for page in pages:
            page.wait(lambda: page.terminal_id is not None and page.kept is not None,
                      "the terminal id")
            page.wait_row(0, FIRST_ROW)
        return pages

    def prefix(self, terminal_id):
        found = [p for p in self.prefixes if terminal_id.startswith(p + "-")]
        assert len(found) == 1, (terminal_id, self.prefixes)
        return found[0]

    def ledger(self):
        return sorted(tuple(row) for row in self.pg.sql("SELECT terminal, lot, note FROM receipts"))

    def stop(self):
        """Every server ends cleanly on SIGTERM, and nginx after them."""
        for server in self.servers.values():
            assert server.stop() == 0, "".join(server.log)
        self.proxy.stop()

    def __exit__(self, *exc):
        self.stack.close()
        return False


def fill(page, number, lot, fresh):
    """A receipt of browser `number` with `lot`, up to F10. After a refusal
    the panel keeps the other values and starts on the lot."""
    if fresh:
        page.scan("P4711-A")
        page.wait_row(3, " Part number : 4711-A______")
        page.type("%d\t" % (number + 1))
        page.wait_row(5, " Quantity    : %09.2f" % (number + 1))
    page.scan("1T" + lot)
    page.wait_row(7, " Lot number  : " + lot)
    if fresh:
        page.type("\tCD-01-01\tDN %d\tgood" % number)
        page.wait_row_has(13, "DN %d" % number)
        page.wait_row_has(15, "GOOD")


def outcome(page):
    """F10: True when the page shows the receipt booked, False when it shows
    the lot booked already; then the panel is back for the next receipt."""
    page.key("F10")
    page.wait(lambda: "|" in page.row(2) and "Checking entries" not in page.row(2),
              "the receipt's outcome", timeout=60)
    notice = page.row(2).strip()
    assert notice in ("|Receipt booked        |", "|Lot already booked!   |"), page.rows()
    booked = "Receipt booked" in notice
    page.wait(lambda: "|" not in page.row(2), "the notice's end", timeout=30)
    return booked


def lots_by_round(site, pages):
    """For each round, each page's lot: two pages a lot, a page of one
    server beside one of the other while both have pages left."""
    by_server = collections.defaultdict(list)
    for page in pages:
        by_server[site.prefix(page.terminal_id)].append(page)
    first, second = by_server.values()
    pairs = [p for pair in zip(first, second) for p in pair]
    rest = first[len(second):] + second[len(first):]
    order = pairs + rest
    return [{id(page): web_support.luhn_lot("%03d%04d" % (50 + r, i // 2))
             for i, page in enumerate(order)} for r in range(ROUNDS)], len(pairs) // 2


def book_at_once(pages, numbers, lots):
    """Every page books its lot of each round, all pressing F10 together:
    (terminal id, lot, note) of each receipt shown booked, and the pages
    that tried each lot."""
    start = threading.Barrier(len(pages), timeout=120)
    booked, tried, failures = [], collections.defaultdict(list), []

    def run(page):
        try:
            fresh = True
            for round_lots in lots:
                lot = round_lots[id(page)]
                fill(page, numbers[id(page)], lot, fresh)
                start.wait()
                fresh = outcome(page)
                tried[lot].append((page.terminal_id, fresh))
                if fresh:
                    booked.append((page.terminal_id, lot, "DN %d" % numbers[id(page)]))
        except BaseException as e:  # the main thread reports it
            failures.append(e)
            start.abort()

    threads = [threading.Thread(target=run, args=(page,)) for page in pages]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures, "%d failed; the first: %s" % (len(failures), failures[0])
    return booked, tried


def case_many_browsers(zorhost):
    with Site(zorhost, ("north", "south")) as site:
        sources = ["127.0.0.%d" % (10 + n) for n in range(BROWSERS)]
        pages = site.pages(sources)
        ids = [page.terminal_id for page in pages]
        assert len(set(ids)) == BROWSERS, ids
        per_server = collections.Counter(site.prefix(i) for i in ids)
        assert set(per_server) == {"north", "south"}, per_server
        numbers = {id(page): n for n, page in enumerate(pages)}
        lots, across = lots_by_round(site, pages)
        booked, tried = book_at_once(pages, numbers, lots)
        # Each lot tried by two at once is booked by one of them, whichever
        # server each stood behind.
        for lot, attempts in tried.items():
            assert sum(ok for _, ok in attempts) == 1, (lot, attempts)
        assert site.ledger() == sorted(booked), (site.ledger(), sorted(booked))
        print("%d browsers (%s); %d lots tried by two at once, %d of them across the servers; "
              "%d booked, each once" % (BROWSERS, dict(per_server), len(tried), across * ROUNDS,
                                        len(booked)))

        # Back with its id and claim, each browser reaches its own server.
        kept = {source: page.kept for source, page in zip(sources, pages)}
        for page in pages:
            page.close()
        again = site.pages(sources, kept)
        assert [page.kept for page in again] == [kept[s] for s in sources], \
            [(p.kept, kept[s]) for p, s in zip(again, sources)]
        for page in again:
            page.close()

        # North stopped: its browsers come back through the proxy to south,
        # as new terminals there, and book.
        assert site.servers["north"].stop() == 0, "".join(site.servers["north"].log)
        moved = [source for n, source in enumerate(sources) if site.prefix(ids[n]) == "north"]
        pages = site.pages(moved, kept)
        for page in pages:
            assert site.prefix(page.terminal_id) == "south" and page.terminal_id not in ids, \
                (kept, page.terminal_id)
        lots = [{id(p): web_support.luhn_lot("%03d%04d" % (60, n)) for n, p in enumerate(pages)}]
        numbers = {id(p): 100 + n for n, p in enumerate(pages)}
        booked_after, tried = book_at_once(pages, numbers, lots)
        assert len(booked_after) == len(pages), tried
        booked += booked_after
        for page in pages:
            page.close()
        assert site.ledger() == sorted(booked), (site.ledger(), sorted(booked))
        print("north stopped: its %d browsers booked through south" % len(moved))

        # North back on its port: once nginx tries it again (each worker
        # 10 s after it failed there), those browsers return to it, as new
        # terminals once more.
        moved_kept = {source: page.kept for source, page in zip(moved, pages)}
        site.start("north", "127.0.0.1:%d" % site.servers["north"].port)
        deadline = time.monotonic() + 60
        for source in moved:
            while True:
                page, = site.pages([source], moved_kept)
                page.close()
                if site.prefix(page.terminal_id) == "north":
                    break
                assert page.kept == moved_kept[source], (page.kept, moved_kept[source])
                assert time.monotonic() < deadline, "nginx never sent %s back to north" % source
                time.sleep(0.5)
            assert page.terminal_id not in ids, (ids, page.terminal_id)
        print("north back: its browsers returned to it, as new terminals")
        site.stop()


def case_page(zorhost):
    b = Browser("--ignore-certificate-errors")  # the test's own certificate
    try:
        with Site(zorhost, ("east", "west")) as site:
            b.open(site.proxy.url + "receiving/")
            b.wait_state("token")
            b.element("#token").send_keys(SECRET, Keys.ENTER)
            b.wait_state("connected")
            b.wait_row(0, FIRST_ROW)
            mine = b.element("#terminal-id").text
            # A browser of the other server (another address) books a lot.
            n = 10
            other, = site.pages(["127.0.0.%d" % n])
            while site.prefix(other.terminal_id) == site.prefix(mine):
                other.close()
                n += 1
                assert n < 60, "every address reached the server of " + mine
                other, = site.pages(["127.0.0.%d" % n])
            lot = web_support.luhn_lot("%03d%04d" % (70, 0))
            fill(other, 1, lot, True)
            assert outcome(other), other.rows()

            # The same lot through the page: refused.
            keys = lambda *k: ActionChains(b.driver).send_keys(*k).perform()
            scan = lambda text: (b.element("#scan").send_keys(text, Keys.ENTER))
            scan("P4711-A")
            b.wait_row(3, " Part number : 4711-A______")
            b.element("#screen").click()
            keys("3", Keys.TAB)
            b.wait_row(5, " Quantity    : 000003.00")
            scan("1T" + lot)
            b.wait_row(7, " Lot number  : " + lot)
            b.element("#screen").click()
            keys(Keys.TAB, "CD-01-01", Keys.TAB, "DN 3", Keys.TAB, "good")
            b.wait_row_has(15, "GOOD")
            keys(Keys.F10)
            b.wait_row_has(2, "Lot already booked!", timeout=60)

            # A reload: the page presents its id and claim again, and the
            # proxy takes them to the server that gave them.
            b.driver.refresh()
            b.wait_state("connected")
            b.wait_row(0, FIRST_ROW)
            assert b.element("#terminal-id").text == mine, (b.element("#terminal-id").text, mine)
            assert site.ledger() == [(other.terminal_id, lot, "DN 1")], site.ledger()
            print("page %s through the proxy; lot %s booked by %s, refused on the page; "
                  "the reload kept %s" % (mine, lot, other.terminal_id, mine))
            other.close()
            b.close()
            b = None
            site.stop()
    finally:
        if b:
            b.close()


if __name__ == "__main__":
    sys.exit(web_support.run_cases(globals()))
