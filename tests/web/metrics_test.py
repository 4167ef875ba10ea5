"""zorhost serve --metrics, scraped as a monitoring server scrapes it while
browsers book receipts (WebSocket clients that speak as the page does):
one case per CTest test. Every scrape is checked by `promtool check
metrics` (Debian's prometheus package), and no counter ever goes down.

  booking    the receiving demo on its SQLite store, with a token: a scrape
             without it (or a wrong one) is refused; a session opens, books
             while it is scraped, closes; a second one books again, and
             what the first counted stays counted
  waiting    the receiving demo on a real PostgreSQL whose ledger is
             locked: the receipt waits and is counted waiting, the store's
             time-outs are counted, and once the ledger is free it is sent;
             a receipt left waiting by a closed page is its courier's,
             waiting in no open session, and counted sent once it goes
  refusals   a browser beyond --max-sessions counted refused; the endpoint's
             refusals: another site's name, other paths and methods; off
             the loopback without a token, or a bad address, the server
             does not start
"""
import os
import re
import shutil
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request

import web_support
from sessions_test import book
from web_support import Page, Server

sys.path.insert(0, os.path.join(web_support.SOURCE, "..", "stores"))
import pg_server  # noqa: E402

TITLE = "GOODS RECEIVING         F1 help F10 OK"
SAMPLE = re.compile(r'^([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{(.*)\})? (\S+)$')
LABEL = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)"')


def promtool_check(text):
    """`promtool check metrics` on a scrape: nothing to say, or the test fails."""
    tool = shutil.which("promtool")
    assert tool, "promtool is missing (Debian's prometheus package): run bash scripts/setup.sh --tests"
    run = subprocess.run([tool, "check", "metrics"], input=text, capture_output=True, text=True,
                         timeout=60)
    assert run.returncode == 0 and not run.stdout.strip() and not run.stderr.strip(), (
        "promtool check metrics:\n" + run.stdout + run.stderr + "\non:\n" + text)


def parse(text):
    """{(name, ((label, value), ...)): value} of every sample."""
    samples = {}
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        m = SAMPLE.match(line)
        assert m, f"not a sample line: {line!r}"
        labels = tuple(sorted(LABEL.findall(m.group(2) or "")))
        samples[(m.group(1), labels)] = float(m.group(3))
    return samples


class Scraper:
    """GET /metrics of one server, each answer checked by promtool and held
    against the one before: a counter (a _total, a histogram's _bucket,
    _sum and _count) never goes down."""

    def __init__(self, server, token=None):
        m = None
        deadline = time.monotonic() + 30
        while not m and time.monotonic() < deadline:
            m = re.search(r"metrics at http://127\.0\.0\.1:(\d+)/metrics", "".join(server.log))
            time.sleep(0.02)
        assert m, "no metrics line in the log:\n" + "".join(server.log)
        self.url = "http://127.0.0.1:%s/metrics" % m.group(1)
        self.token = token
        self.last = {}
        self.count = 0

    def get(self, path="/metrics", headers=None, method="GET"):
        """(status, headers, body) of one request."""
        request = urllib.request.Request(self.url.replace("/metrics", path), method=method,
                                         headers=headers or {})
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                return answer.status, answer.headers, answer.read().decode()
        except urllib.error.HTTPError as e:
            return e.code, e.headers, e.read().decode()

    def scrape(self):
        headers = {"Authorization": "Bearer " + self.token} if self.token else {}
        status, answer_headers, text = self.get(headers=headers)
        assert status == 200, (status, text)
        assert answer_headers["Content-Type"] == "text/plain; version=0.0.4; charset=utf-8", \
            answer_headers["Content-Type"]
        promtool_check(text)
        now = parse(text)
        for key, value in self.last.items():
            name = key[0]
            if name.endswith(("_total", "_bucket", "_sum", "_count")):
                assert key in now, f"{key} went away"
                assert now[key] >= value, f"{key} went down: {value} then {now[key]}"
        self.last = now
        self.count += 1
        return now

    def wait(self, condition, what, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            now = self.scrape()
            if condition(now):
                return now
            if time.monotonic() > deadline:
                raise AssertionError(f"{what} did not come; the last scrape: {now}")
            time.sleep(0.1)


def value(samples, name, **labels):
    return samples.get((name, tuple(sorted(labels.items()))), 0.0)


def verification_count(samples, store):
    """The histogram's count, checked against its own buckets: cumulative,
    and the +Inf bucket is the count."""
    buckets = sorted(((float(dict(k[1])["le"]), v) for k, v in samples.items()
                      if k[0] == "zorhost_verification_duration_seconds_bucket"
                      and dict(k[1])["store"] == store), key=lambda b: b[0])
    count = value(samples, "zorhost_verification_duration_seconds_count", store=store)
    if not buckets:
        return 0
    assert [v for _, v in buckets] == sorted(v for _, v in buckets), buckets
    assert buckets[-1] == (float("inf"), count), (buckets[-1], count)
    answers = sum(v for k, v in samples.items()
                  if k[0] == "zorhost_verifications_total" and dict(k[1])["store"] == store)
    assert answers == count, (answers, count)
    return count


def case_booking(zorhost):
    folder = web_support.temporary_folder("zor-web-metrics-")
    secret = "metrics-0123456789-secret"
    token_file = web_support.token_file(folder, secret)
    data = web_support.receiving_data(os.path.join(folder, "data"))
    with Server(zorhost, web_support.receiving_script(), "--data", data, "--token", token_file,
                "--metrics", "127.0.0.1:0") as server:
        scraper = Scraper(server, secret)
        # The token as the page needs it, as a bearer token.
        for headers in ({}, {"Authorization": "Bearer " + secret[:-1] + "X"},
                        {"Authorization": secret}):
            status, answer_headers, body = scraper.get(headers=headers)
            assert status == 401, (headers, status, body)
            assert answer_headers["WWW-Authenticate"].startswith("Bearer"), answer_headers
            assert "zorhost_" not in body, body
        before = scraper.scrape()
        assert value(before, "zorhost_http_requests_total", handler="metrics", code="401") == 3
        assert value(before, "zorhost_sessions_open") == 0
        assert value(before, "zorhost_sessions_started_total") == 0
        assert value(before, "process_resident_memory_bytes") > 1e6, before
        assert abs(value(before, "process_start_time_seconds") - time.time()) < 120, before
        assert value(before, "process_open_fds") > 0 and value(before, "process_max_fds") > 0

        wrong = Page(server, token="not-" + secret)
        wrong.wait_closed()
        refused = scraper.wait(
            lambda s: value(s, "zorhost_sessions_refused_total", reason="token") == 1,
            "the wrong token's refusal")
        assert value(refused, "zorhost_sessions_started_total") == 0

        page = Page(server, token=secret)
        page.wait_row(0, TITLE)
        opened = scraper.scrape()
        assert value(opened, "zorhost_sessions_open") == 1, opened
        assert value(opened, "zorhost_sessions_started_total") == 1
        assert value(opened, "zorhost_http_requests_total", handler="websocket", code="101") == 2
        assert value(opened, "zorhost_websocket_messages_total", direction="received") >= 1

        # Scraped again and again while the session books.
        done = threading.Event()
        booked = []

        def booking():
            try:
                booked.append(book(page, 1, 0))
            finally:
                done.set()
        threading.Thread(target=booking, daemon=True).start()
        while not done.is_set():
            scraper.scrape()
            time.sleep(0.05)
        assert booked, "the booking did not finish"
        after = scraper.wait(lambda s: value(s, "zorhost_receipts_sent_total") == 1, "the receipt sent")
        assert value(after, "zorhost_receipts_posted_total") == 1, after
        assert value(after, "zorhost_receipts_refused_total") == 0
        assert value(after, "zorhost_receipts_waiting") == 0
        # The part number is verified through the ledger, the SQLite store.
        assert verification_count(after, "sqlite") >= 1, after
        assert value(after, "zorhost_verifications_total", store="sqlite", answer="valid") >= 1
        assert value(after, "zorhost_websocket_messages_total", direction="received") > \
            value(opened, "zorhost_websocket_messages_total", direction="received")
        assert value(after, "zorhost_websocket_messages_total", direction="sent") > \
            value(opened, "zorhost_websocket_messages_total", direction="sent")
        assert value(after, "zorhost_sessions_cpu_seconds_total") > 0, after

        # Ended, the session's counts stay counted; a second session starts
        # from nothing of its own in the slot the first had.
        page.close()
        closed = scraper.wait(lambda s: value(s, "zorhost_sessions_open") == 0, "the session's end")
        assert value(closed, "zorhost_receipts_posted_total") == 1, closed
        assert verification_count(closed, "sqlite") == verification_count(after, "sqlite")
        second = Page(server, token=secret)
        second.wait_row(0, TITLE)
        book(second, 2, 0)
        again = scraper.wait(lambda s: value(s, "zorhost_receipts_sent_total") == 2, "the second receipt")
        assert value(again, "zorhost_receipts_posted_total") == 2, again
        assert value(again, "zorhost_sessions_started_total") == 2
        assert value(again, "zorhost_sessions_open") == 1
        assert verification_count(again, "sqlite") > verification_count(closed, "sqlite")
        second.close()
        scraper.wait(lambda s: value(s, "zorhost_sessions_open") == 0, "the second session's end")
        assert server.stop() == 0
        assert secret not in "".join(server.log), "the token is in the log"
        print("booking: %d scrapes, each clean by promtool" % scraper.count)


def case_waiting(zorhost):
    folder = web_support.receiving_data(web_support.temporary_folder("zor-web-metrics-pg-"))
    with pg_server.Server() as pg, \
            Server(zorhost, web_support.receiving_script(), "--data", folder, "--metrics", "0",
                   env={"RECEIVING_STORE": pg.conninfo}) as server:
        scraper = Scraper(server)
        page = Page(server)
        page.wait_row(0, TITLE)
        # The ledger locked: the receipt is kept, and waits.
        lock = pg.locked("receipts")
        book(page, 3, 0)
        waiting = scraper.wait(lambda s: value(s, "zorhost_receipts_waiting") == 1, "the receipt waiting")
        assert value(waiting, "zorhost_receipts_posted_total") == 1, waiting
        assert value(waiting, "zorhost_receipts_sent_total") == 0, waiting
        assert value(waiting, "zorhost_store_errors_total", store="postgres", error="timed_out") >= 1
        assert verification_count(waiting, "postgres") >= 1, waiting
        assert verification_count(waiting, "sqlite") == 0, waiting
        # Free again: the outbox sends it while the panel waits.
        assert lock.release() == 0
        sent = scraper.wait(lambda s: value(s, "zorhost_receipts_sent_total") == 1, "the receipt sent",
                            timeout=60)
        assert value(sent, "zorhost_receipts_waiting") == 0, sent
        assert pg.sql("SELECT count(*) FROM receipts") == [["1"]]
        # Locked again, a receipt waits when the page is closed: its
        # session is no longer open, and its courier's receipt still waits
        # until it is sent, counted once.
        lock = pg.locked("receipts")
        book(page, 3, 1)
        scraper.wait(lambda s: value(s, "zorhost_receipts_waiting") == 1, "the second receipt waiting")
        page.close()
        away = scraper.wait(lambda s: value(s, "zorhost_sessions_open") == 0, "the session's end")
        assert value(away, "zorhost_receipts_waiting") == 1, away
        assert lock.release() == 0
        sent = scraper.wait(lambda s: value(s, "zorhost_receipts_sent_total") == 2,
                            "the receipt sent by the courier", timeout=60)
        assert value(sent, "zorhost_receipts_waiting") == 0, sent
        assert value(sent, "zorhost_receipts_posted_total") == 2, sent
        assert pg.sql("SELECT count(*) FROM receipts") == [["2"]]
        assert server.stop() == 0
        print("waiting: %d scrapes, each clean by promtool" % scraper.count)


def case_refusals(zorhost):
    script = web_support.receiving_script()
    data = web_support.receiving_data(web_support.temporary_folder("zor-web-metrics-refusals-"))
    with Server(zorhost, script, "--data", data, "--metrics", "127.0.0.1:0", "--max-sessions", "1") as server:
        scraper = Scraper(server)
        # Every session taken: the second browser is refused, and counted so.
        first = Page(server)
        first.wait_row(0, TITLE)
        second = Page(server)
        second.wait_closed()
        assert second.refused and second.refused.startswith("R"), second.refused
        full = scraper.scrape()
        assert value(full, "zorhost_sessions_refused_total", reason="full") == 1, full
        assert value(full, "zorhost_sessions_max") == 1 and value(full, "zorhost_sessions_open") == 1
        first.close()
        scraper.wait(lambda s: value(s, "zorhost_sessions_open") == 0, "the session's end")
        for path, method, headers, status in (
                ("/metrics", "GET", {"Host": "evil.example"}, 421),
                ("/", "GET", {}, 404),
                ("/metrics/x", "GET", {}, 404),
                ("/metrics", "POST", {}, 405),
                ("/metrics", "GET", {"Host": "localhost"}, 200)):
            got, _, body = scraper.get(path, headers, method)
            assert got == status, (path, method, headers, got, body)
            assert ("zorhost_sessions_open" in body) == (status == 200), body
        counted = scraper.scrape()
        # Each scrape is counted once answered, so this one is not yet: the
        # scrapes before it and the GET for localhost.
        for code, times in (("421", 1), ("404", 2), ("405", 1), ("200", scraper.count)):
            assert value(counted, "zorhost_http_requests_total", handler="metrics", code=code) == times, \
                (code, counted)
        assert server.stop() == 0

    def refused_start(args, message):
        run = subprocess.run([zorhost, "serve", script, "--data", data, *args], capture_output=True,
                             text=True, timeout=30)
        assert run.returncode == 2, (args, run.returncode, run.stdout, run.stderr)
        assert message in run.stderr, (args, run.stderr)
    refused_start(["--listen", "0", "--metrics", "0.0.0.0:0"],
                  "--metrics 0.0.0.0:0 is reached from other machines: give --token FILE")
    refused_start(["--listen", "0", "--metrics", "127.0.0.1:http"], "--metrics 127.0.0.1:http: give ADDR:PORT")
    refused_start(["--listen", "0", "--metrics", "no.such.host.invalid:9100"], "no such address")
    run = subprocess.run([zorhost, script, "--metrics", "9100", "--headless"], capture_output=True,
                         text=True, timeout=30)
    assert run.returncode == 2 and "--metrics is for zorhost serve" in run.stderr, run.stderr


if __name__ == "__main__":
    sys.exit(web_support.run_cases(globals()))
