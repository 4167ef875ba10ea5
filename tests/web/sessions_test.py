"""zorhost serve with many browsers at once, spoken to as the page speaks
(a WebSocket client per browser): one case of the table per CTest test.

  many_sessions  32 sessions book receipts at once, each through its own
                 process with its own terminal id and screen; closing a
                 socket ends its process within a second; session 65 of 64
                 is refused with the page's message; nothing is left behind
  refusals       a page of another site, a wrong or missing token, a token
                 file others may read, a public address without a token;
                 the one page and nothing else
  terminal_id    the script reads its session's id; its status words reach
                 its own page
  script_error   a failing script's page is told it stopped, the log where
  long_scan      a scan field's scan longer than a device message is refused
  idle           --idle ends a session nobody types into, and says so
  server_stop    SIGTERM to the server ends every session as a closed
                 connection does
  server_killed  a server killed outright takes its sessions with it
  helper_killed  the helper that forks the sessions killed: its sessions go
                 on, and the next browser's comes from a new helper
"""
import datetime
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request

import websocket

import web_support
from web_support import Page, Server

SESSIONS = 32
RECEIPTS_EACH = 2


def book(page, number, receipt, refused=False):
    """One receipt on the session's own panel; its values name the session.
    `refused`: the lot is booked already, and the page says so."""
    lot = web_support.luhn_lot("%03d%04d" % (number, receipt))
    quantity = number + 1 + receipt / 4
    page.scan("P4711-A")
    page.wait_row(3, " Part number : 4711-A______")
    page.type("%g\t" % quantity)
    page.wait_row(5, " Quantity    : %09.2f" % quantity)
    page.scan("1T" + lot)
    page.wait_row(7, " Lot number  : " + lot)
    page.type("\tCD-01-01\tDN %d\tgood" % number)
    page.wait_row_has(13, "DN %d" % number)
    page.wait_row_has(15, "GOOD")
    # The screen holds this session's values and no other's.
    assert page.row(5).startswith(" Quantity    : %09.2f" % quantity), page.rows()
    assert page.row(7).startswith(" Lot number  : " + lot), page.rows()
    page.key("F10")
    if refused:
        page.wait_row_has(2, "Lot already booked!", timeout=60)
        return None
    page.wait_row(2, "  |Receipt booked        |", timeout=60)
    page.wait_row(1, "Receipts booked: %d" % (receipt + 1), timeout=60)
    return "%s;4711-A;%08.2f;%s;CD-01-01;DN %d;GOOD" % ("DATE", quantity, lot, number)


def booked_lines(zorhost, folder):
    lines = web_support.booked_receipts(zorhost, folder).splitlines()
    # The date is the real clock's: today, in day-month-year.
    for line in lines:
        assert re.match(r"\d\d-\d\d-\d{4};", line), line
    return sorted("DATE" + line[10:] for line in lines)


def case_many_sessions(zorhost):
    folder = web_support.receiving_data(web_support.temporary_folder("zor-web-many-"))
    with Server(zorhost, web_support.receiving_script(), "--data", folder) as server:
        pages = [Page(server) for _ in range(SESSIONS)]
        for page in pages:
            page.wait_row(0, "GOODS RECEIVING         F1 help F10 OK")
        ids = [p.terminal_id for p in pages]
        assert len(set(ids)) == SESSIONS, ids
        assert all(i.startswith(server.terminal_id + "-") for i in ids), ids
        pids = {server.session_named(i) for i in ids}
        assert len(pids) == SESSIONS, "the sessions share processes"

        expected, failures = [], []
        def run(number, page):
            try:
                for receipt in range(RECEIPTS_EACH):
                    expected.append(book(page, number, receipt))
            except Exception as e:  # reported below, with the others
                failures.append(f"session {number}: {e}")
        threads = [threading.Thread(target=run, args=(n, p)) for n, p in enumerate(pages)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(300)
        assert not failures, "\n".join(failures)
        assert booked_lines(zorhost, folder) == sorted(expected)

        # A socket closed: its process ends, within a second, and the others go on.
        gone = pages.pop()
        pid = server.session_named(gone.terminal_id)
        gone.ws.sock.shutdown(socket.SHUT_RDWR)
        gone.ws.sock.close()
        closed_at = time.monotonic()
        while pid in server.sessions() and time.monotonic() - closed_at < 5:
            time.sleep(0.01)
        took = time.monotonic() - closed_at
        assert pid not in server.sessions(), "the session's process outlived its connection"
        print("a closed connection ended its process in %.3f s" % took)
        assert took < 1.0, took

        # Up to 64 at once (the default); the 65th is told so, in the page's words.
        while len(pages) < 64:
            pages.append(Page(server))
        for page in pages[SESSIONS - 1:]:
            page.wait(lambda p=page: p.terminal_id is not None, "the terminal id")
        extra = Page(server)
        extra.wait_closed()
        assert extra.refused == "RAll 64 terminals of this server are in use. Try again in a while.", \
            extra.refused
        assert extra.close_code == 4002, extra.close_code
        try:
            urllib.request.urlopen(server.url, timeout=10)
            raise AssertionError("the page was served beyond --max-sessions")
        except urllib.error.HTTPError as e:
            assert e.code == 503, e.code
            assert "All 64 terminals of this server are in use" in e.read().decode()
        assert len(server.sessions()) == 64, len(server.sessions())

        # One leaves, and the next browser gets its place.
        pages.pop().close()
        deadline = time.monotonic() + 30
        while len(server.sessions()) > 63 and time.monotonic() < deadline:
            time.sleep(0.02)
        late = Page(server)
        late.wait_row(0, "GOODS RECEIVING         F1 help F10 OK")

        for page in pages:
            page.close()
        late.close()
        assert server.stop() == 0, "".join(server.log)
    print("%d sessions booked %d receipts" % (SESSIONS, SESSIONS * RECEIPTS_EACH))


def handshake_refused(server, origin):
    try:
        Page(server, origin=origin, hello=False)
    except websocket.WebSocketBadStatusException as e:
        return e.status_code
    raise AssertionError(f"a WebSocket from {origin!r} was accepted")


def case_refusals(zorhost):
    folder = web_support.temporary_folder("zor-web-refusals-")
    secret = "0123456789abcdef-secret"
    token_file = web_support.token_file(folder, secret)
    script = web_support.receiving_script()
    data = web_support.receiving_data(os.path.join(folder, "data"))

    with Server(zorhost, script, "--data", data, "--token", token_file) as server:
        # Pages of other sites, and no Origin at all: no WebSocket.
        for origin in ("http://evil.example", f"http://127.0.0.1:{server.port}.evil.example",
                       f"http://localhost:{server.port}", "null", ""):
            assert handshake_refused(server, origin) == 403, origin
        # A wrong token, no token: the page is asked for it, and no process starts.
        for given, text in ((secret[:-1] + "X", "PThat token is wrong."),
                            ("", "PThis terminal needs its token."),
                            (secret + "X", "PThat token is wrong.")):
            page = Page(server, token=given)
            page.wait_closed()
            assert page.refused == text, page.refused
            assert page.close_code == 4001, page.close_code
        assert server.sessions() == [], "a refused browser got a session"
        page = Page(server, token=secret)
        page.wait_row(0, "GOODS RECEIVING         F1 help F10 OK")
        page.close()
        assert server.stop() == 0
        log = "".join(server.log)
        assert secret not in log and secret[:-1] not in log, "the token is in the log"
        assert "a wrong token" in log and "another site" in log, log

    # The one page, and nothing else.
    with Server(zorhost, script, "--data", data) as server:
        for path, method, status in (("", "GET", 200), ("index.html", "GET", 200),
                                     ("other", "GET", 404), ("", "POST", 405)):
            request = urllib.request.Request(server.url + path, method=method, data=b"" if method == "POST" else None)
            try:
                with urllib.request.urlopen(request, timeout=10) as answer:
                    got, body = answer.status, answer.read().decode()
                    assert "default-src 'none'" in answer.headers["Content-Security-Policy"]
            except urllib.error.HTTPError as e:
                got, body = e.code, ""
            assert got == status, (path, method, got)
            if status == 200:
                assert '<div id="screen"' in body, body[:200]
        assert server.stop() == 0

    def refused_start(args, message):
        run = subprocess.run([zorhost, "serve", script, *args], capture_output=True, text=True,
                             timeout=30)
        assert run.returncode == 2, (args, run.returncode, run.stdout, run.stderr)
        assert message in run.stderr, (args, run.stderr)
    refused_start(["--listen", "0.0.0.0:0"], "is reached from other machines: give --token FILE")
    refused_start(["--listen", "[::]:0"], "is reached from other machines: give --token FILE")
    os.chmod(token_file, 0o644)
    refused_start(["--listen", "0.0.0.0:0", "--token", token_file], "may be read by anyone")
    os.chmod(token_file, 0o600)
    with open(token_file, "w") as f:
        f.write("short\n")
    refused_start(["--token", token_file], "fewer than 12 characters")
    refused_start(["--token", os.path.join(folder, "missing")], "No such file")
    refused_start(["--listen", "127.0.0.1:99999"], "give ADDR:PORT or PORT")
    refused_start(["--listen", "no.such.host.invalid:8080"], "no such address")
    refused_start(["--headless"], "serve takes its input from the browsers")
    run = subprocess.run([zorhost, script, "--listen", "8080", "--headless"], capture_output=True,
                         text=True, timeout=30)
    assert run.returncode == 2 and "--listen is for zorhost serve" in run.stderr, run.stderr


TERMINAL_ID_SCRIPT = '''zor.write(0, 0, "terminal " .. zor.terminal_id())
zor.status("gate " .. zor.terminal_id())
local panel = zor.load("utilmod")
panel:command(zor.fields("V_DELAY", 10, "500"))
'''


def case_terminal_id(zorhost):
    folder = web_support.temporary_folder("zor-web-id-")
    script = os.path.join(folder, "id.lua")
    with open(script, "w") as f:
        f.write(TERMINAL_ID_SCRIPT)
    with Server(zorhost, script, terminal_id="dock7") as server:
        first, second = Page(server), Page(server)
        first.wait_row(0, "terminal dock7-01")
        second.wait_row(0, "terminal dock7-02")
        assert (first.terminal_id, second.terminal_id) == ("dock7-01", "dock7-02")
        # The script's status words reach its own page.
        first.wait(lambda: first.status == "gate dock7-01", "the status words")
        second.wait(lambda: second.status == "gate dock7-02", "the status words")
        first.close()
        second.close()
        assert server.stop() == 0
    # Headless and in the terminal, the host's name unless --terminal-id says.
    run = subprocess.run([zorhost, script, "--headless", "--screen", "--terminal-id", "gate 3"],
                         capture_output=True, text=True, timeout=60)
    assert "|terminal gate 3 " in run.stdout, run.stdout
    run = subprocess.run([zorhost, script, "--headless", "--screen"], capture_output=True,
                         text=True, timeout=60)
    assert "|terminal " + socket.gethostname() + " " in run.stdout, run.stdout


# A script that fails: its page is told that it stopped, the server's log
# where and why, and the server goes on serving.
def case_script_error(zorhost):
    folder = web_support.temporary_folder("zor-web-error-")
    script = os.path.join(folder, "broken.lua")
    with open(script, "w") as f:
        f.write('zor.write(0, 0, "starting")\nerror("no such store: " .. zor.terminal_id())\n')
    with Server(zorhost, script) as server:
        for n in (1, 2):
            page = Page(server)
            page.wait_closed()
            assert page.ended == "the script stopped with an error", page.ended
            assert page.row(0).startswith("starting"), page.rows()
        assert server.stop(sessions_end_cleanly=False) == 0
        log = "".join(server.log)
        assert "broken.lua:2: no such store: %s-01" % server.terminal_id in log, log
        assert "session ended with status 2" in log, log


# A scan from the scan field as long as a device message holds reaches the
# script whole; a longer one is refused with the signal, not cut.
def case_long_scan(zorhost):
    folder = web_support.temporary_folder("zor-web-scan-")
    script = os.path.join(folder, "scan.lua")
    with open(script, "w") as f:
        f.write('local u = zor.load("utilmod")\nzor.scan_to(5)\n'
                'u:command(zor.fields("WAIT_UV", 14, "05", 21, "060"))\n'
                'zor.write(0, 0, "scanned " .. #zor.var(5) .. " " .. zor.var(5):sub(-3))\n'
                'u:command(zor.fields("V_DELAY", 10, "100"))\n')
    with Server(zorhost, script) as server:
        page = Page(server)
        page.wait(lambda: page.updates, "the first screen")
        page.scan("X" * 98)
        page.wait(lambda: page.signals == 1, "the signal")
        page.scan("Y" * 94 + "END")
        page.wait_row(0, "scanned 97 END")
        page.close()
        assert server.stop() == 0


def case_idle(zorhost):
    data = web_support.receiving_data(web_support.temporary_folder("zor-web-idle-"))
    # The keys come a second apart, two seconds inside the idle time, so
    # that a loaded machine delaying one still keeps within it; five of them
    # take longer than the idle time.
    with Server(zorhost, web_support.receiving_script(), "--data", data, "--idle", "3") as server:
        page = Page(server)
        page.wait_row(0, "GOODS RECEIVING         F1 help F10 OK")
        pid = server.session_named(page.terminal_id)
        # Keys keep it going...
        typed, longest = time.monotonic(), 0.0
        for ch in "P4711":
            time.sleep(1.0)
            page.type(ch)
            longest, typed = max(longest, time.monotonic() - typed), time.monotonic()
        page.wait_row_has(3, "P4711")
        assert pid in server.sessions(), f"the session ended while keys came (at most {longest:.2f} s apart)"
        # ...and without them it ends, and the page is told why.
        page.wait_closed(timeout=30)
        assert page.ended == "no key for 3 seconds", page.ended
        deadline = time.monotonic() + 20
        while pid in server.sessions() and time.monotonic() < deadline:
            time.sleep(0.02)
        assert pid not in server.sessions()
        assert server.stop() == 0


def case_server_stop(zorhost):
    data = web_support.receiving_data(web_support.temporary_folder("zor-web-stop-"))
    with Server(zorhost, web_support.receiving_script(), "--data", data) as server:
        pages = [Page(server) for _ in range(3)]
        for page in pages:
            page.wait_row(0, "GOODS RECEIVING         F1 help F10 OK")
        pages[0].scan("P4711-A")
        pages[0].wait_row(3, " Part number : 4711-A______")
        assert server.stop() == 0, "".join(server.log)
        for page in pages:
            page.wait_closed(timeout=10)
            assert page.ended == "stopped by SIGTERM", page.ended


# A server killed outright (SIGKILL, an out-of-memory kill) takes its
# sessions with it: none is left running without a browser.
def case_server_killed(zorhost):
    data = web_support.receiving_data(web_support.temporary_folder("zor-web-killed-"))
    with Server(zorhost, web_support.receiving_script(), "--data", data) as server:
        pages = [Page(server) for _ in range(3)]
        for page in pages:
            page.wait_row(0, "GOODS RECEIVING         F1 help F10 OK")
        pids = [server.session_named(p.terminal_id) for p in pages]
        server.process.kill()
        server.process.wait(10)
        deadline = time.monotonic() + 30
        while any(web_support.running(p) for p in pids) and time.monotonic() < deadline:
            time.sleep(0.02)
        left = [p for p in pids if web_support.running(p)]
        assert not left, f"sessions left running: {left}"


# The helper that forks the sessions killed: the sessions it forked go on
# (they are the server's children), and the next browser gets a session
# from a new helper.
def case_helper_killed(zorhost):
    data = web_support.receiving_data(web_support.temporary_folder("zor-web-helper-"))
    with Server(zorhost, web_support.receiving_script(), "--data", data) as server:
        first = Page(server)
        first.wait_row(0, "GOODS RECEIVING         F1 help F10 OK")
        helpers = [p for p in server.children() if p not in server.sessions()]
        assert len(helpers) == 1, (server.children(), server.sessions())
        os.kill(helpers[0], signal.SIGKILL)
        deadline = time.monotonic() + 30
        while helpers[0] in server.children() and time.monotonic() < deadline:
            time.sleep(0.02)
        assert helpers[0] not in server.children(), "the killed helper was not reaped"
        second = Page(server)
        second.wait_row(0, "GOODS RECEIVING         F1 help F10 OK")
        for page in (first, second):
            page.type("A")
            page.wait_row(3, " Part number : A___________")
        assert {server.session_named(p.terminal_id) for p in (first, second)} <= set(server.sessions())
        assert any("a new one is started" in line for line in server.log), "".join(server.log)
        assert server.stop() == 0



# A page's clock is read within bounds: keys whose clock is the largest or
# the smallest number a message can carry are keys as any other (a signed
# overflow in their arithmetic was undefined, and the sanitizer build
# stopped the session on it).
def case_page_clock_bounds(zorhost):
    folder = web_support.temporary_folder("zor-web-clock-")
    script = os.path.join(folder, "keys.lua")
    with open(script, "w") as f:
        f.write('zor.load("utilmod"):diagnostic()\n')
    with Server(zorhost, script, "--wedge", "^B,^M") as server:
        page = Page(server)
        page.wait(lambda: page.row(4).startswith("Cursor @5,10"), "the diagnostic screen")
        for clock, key, shown in (("9223372036854775807", "Tab", "600"),
                                  ("-9223372036854775808", "Esc", "100"),
                                  ("0", "Tab", "600"),
                                  ("9223372036854775807", "Esc", "100")):
            page.ws.send(f"K{clock} {key}")
            page.wait_row_has(0, f"Key code = 0x{shown}")
        page.ws.send("C9223372036854775807 97")
        page.wait_row_has(0, "Key code = 0x61")
        page.close()
        assert server.stop() == 0

if __name__ == "__main__":
    sys.exit(web_support.run_cases(globals()))
