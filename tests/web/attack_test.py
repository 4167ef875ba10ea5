"""zorhost serve under attack, one case per CTest test; each case prints
its counts.

  hello_less     silent WebSockets (no hello) take no session: eight of
                 them renewed every 9 s refuse no token holder, each is
                 closed within a few seconds, and one peer keeps at most 32
                 waiting however many it opens
  dns_rebinding  a request for a name the server does not serve (a page of
                 evil.example whose name points at 127.0.0.1) is refused,
                 the page and the WebSocket alike; --host adds a name
  slow_http      3,000 half-open HTTP connections from one peer under a
                 1,024-descriptor limit (raised at start where the hard
                 limit allows, and not) leave real users their page and
                 their sessions, and are closed within a few seconds
  token_files    --token naming a FIFO or a folder is refused at once
"""
import os
import resource
import socket
import stat
import subprocess
import sys
import threading
import time
import urllib.request

import web_support
from web_support import Page, Server

SECRET = "attack-test-secret-0123"
ATTACKER = "127.0.0.2"  # a peer of its own: the loopback is all of 127/8
WAITING_PER_PEER = 32
WAITING_TIMEOUT = 5


def silent_websocket(port, source=ATTACKER, host=None):
    """A WebSocket that is let in and then says nothing; the socket."""
    s = socket.create_connection(("127.0.0.1", port), timeout=10, source_address=(source, 0))
    host = host or "127.0.0.1:%d" % port
    s.sendall(("GET /ws HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
               "Origin: http://%s\r\n\r\n" % (host, host)).encode())
    return s


def closed_by_server(s, within):
    """True when the server closed the socket within `within` seconds."""
    s.settimeout(within)
    try:
        while True:
            data = s.recv(4096)
            if not data:
                return True
    except (socket.timeout, TimeoutError):
        return False
    except ConnectionError:
        return True


def still_open(sockets):
    """The sockets the server has not closed (a closed one reads its end)."""
    count = 0
    for s in sockets:
        s.setblocking(False)
        try:
            while True:
                data = s.recv(65536)
                if not data:
                    break
        except BlockingIOError:
            count += 1
        except ConnectionError:
            pass
    return count


def session_opens(server, **page_args):
    page = Page(server, token=SECRET, **page_args)
    page.wait(lambda: page.terminal_id is not None or page.closed, "the terminal id or a close")
    opened = page.terminal_id is not None
    page.close()
    return opened


def case_hello_less(zorhost):
    folder = web_support.temporary_folder("zor-attack-hello-")
    token = web_support.token_file(folder, SECRET)
    with Server(zorhost, web_support.receiving_script(), "--data",
                web_support.receiving_data(os.path.join(folder, "data")), "--token", token,
                "--max-sessions", "8") as server:
        stop = threading.Event()

        def attack():
            while not stop.is_set():
                sockets = [silent_websocket(server.port) for _ in range(8)]
                stop.wait(9)
                for s in sockets:
                    s.close()
        attacker = threading.Thread(target=attack)
        attacker.start()
        try:
            refused = 0
            for _ in range(30):
                if not session_opens(server):
                    refused += 1
                deadline = time.monotonic() + 10
                while server.sessions() and time.monotonic() < deadline:
                    time.sleep(0.02)
        finally:
            stop.set()
            attacker.join()
        print("hello-less: %d of 30 token holders refused beside 8 silent sockets renewed "
              "every 9 s" % refused)
        assert refused == 0, "".join(server.log[-20:])

        s = silent_websocket(server.port)
        started = time.monotonic()
        closed = closed_by_server(s, 15)
        took = time.monotonic() - started
        print("hello-less: a silent WebSocket closed after %.1f s" % took)
        assert closed and took < WAITING_TIMEOUT + 2, took

        many = [silent_websocket(server.port, source="127.0.0.3") for _ in range(100)]
        time.sleep(1)
        kept = still_open(many)
        print("hello-less: %d of 100 silent WebSockets of one peer kept waiting" % kept)
        assert kept <= WAITING_PER_PEER, kept
        assert session_opens(server), "a token holder was refused beside one peer's 100"
        for s in many:
            s.close()
        assert server.stop() == 0


def http_status(port, host, origin=None, upgrade=False):
    """The status line's code of one request with these headers."""
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    headers = "Host: %s\r\n" % host
    if upgrade:
        headers += ("Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n")
    if origin:
        headers += "Origin: %s\r\n" % origin
    s.sendall(("GET %s HTTP/1.1\r\n%s\r\n" % ("/ws" if upgrade else "/", headers)).encode())
    answer = b""
    while b"\r\n" not in answer:
        data = s.recv(4096)
        if not data:
            break
        answer += data
    s.close()
    return int(answer.split(b" ")[1]) if answer else None


def case_dns_rebinding(zorhost):
    script = web_support.receiving_script()
    folder = web_support.temporary_folder("zor-attack-rebind-")
    data = web_support.receiving_data(os.path.join(folder, "data"))
    with Server(zorhost, script, "--data", data) as server:
        port = server.port
        evil = "evil.example:%d" % port
        answers = [http_status(port, evil), http_status(port, evil, "http://" + evil, upgrade=True),
                   http_status(port, "evil.example"),
                   http_status(port, "localhost.evil.example:%d" % port, upgrade=True,
                               origin="http://localhost.evil.example:%d" % port)]
        print("dns rebinding: answers to evil.example %s, sessions %d" % (answers, len(server.sessions())))
        assert answers == [421, 421, 421, 421] and server.sessions() == [], answers
        served = [http_status(port, name) for name in
                  ("127.0.0.1:%d" % port, "localhost:%d" % port, "LOCALHOST.", "[::1]:%d" % port,
                   socket.gethostname())]
        assert served == [200] * 5, served
        assert server.stop() == 0
        assert "evil.example, a name this server does not serve" in "".join(server.log)
    with Server(zorhost, script, "--data", data, "--host", "terminals.example") as server:
        name = "terminals.example:%d" % server.port
        assert http_status(server.port, name) == 200
        assert http_status(server.port, name, "http://" + name, upgrade=True) == 101
        assert http_status(server.port, "evil.example") == 421
        assert server.stop() == 0


def limited(zorhost, folder, soft, hard):
    """zorhost under `prlimit --nofile=soft:hard`, as a program to give Server."""
    path = os.path.join(folder, "limited-%d-%d" % (soft, hard))
    with open(path, "w") as f:
        f.write('#!/bin/sh\nexec prlimit --nofile=%d:%d -- "%s" "$@"\n' % (soft, hard, zorhost))
    os.chmod(path, 0o755)
    return path


def descriptor_limit(pid):
    with open("/proc/%d/limits" % pid) as f:
        for line in f:
            if line.startswith("Max open files"):
                return int(line.split()[3])
    raise AssertionError("no descriptor limit for %d" % pid)


def case_slow_http(zorhost):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    assert hard >= 8192, "the test needs 3,000 sockets of its own: the hard limit is %d" % hard
    folder = web_support.temporary_folder("zor-attack-slow-")
    data = web_support.receiving_data(os.path.join(folder, "data"))
    for limit_hard in (4096, 1024):
        program = limited(zorhost, folder, 1024, limit_hard)
        with Server(program, web_support.receiving_script(), "--data", data) as server:
            raised = descriptor_limit(server.process.pid)
            assert raised == limit_hard, "the limit was not raised to the hard one: %d" % raised
            slow = []
            for _ in range(3000):
                s = socket.create_connection(("127.0.0.1", server.port), timeout=10,
                                             source_address=(ATTACKER, 0))
                s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")
                slow.append(s)
            time.sleep(1)
            kept = still_open(slow)
            served = 0
            for _ in range(10):
                with urllib.request.urlopen(server.url, timeout=10) as answer:
                    served += answer.status == 200
                served += session_opens(server, hello=True)
            # Each has its few seconds from its accept, which a loaded
            # machine may make late for the last of the 3,000.
            started = time.monotonic()
            after = still_open(slow)
            while after and time.monotonic() - started < 3 * WAITING_TIMEOUT:
                time.sleep(0.5)
                after = still_open(slow)
            print("slow http (limit 1024:%d, %d at start): %d of 3000 half-open connections kept, "
                  "%d of 20 pages and sessions served, %d left open %.1f s later" % (
                      limit_hard, raised, kept, served, after, time.monotonic() - started))
            assert kept <= WAITING_PER_PEER and served == 20 and after == 0, (kept, served, after)
            for s in slow:
                s.close()
            assert server.stop() == 0


def case_token_files(zorhost):
    folder = web_support.temporary_folder("zor-attack-token-")
    fifo = os.path.join(folder, "fifo")
    os.mkfifo(fifo, 0o600)
    sub = os.path.join(folder, "sub")
    os.mkdir(sub, 0o700)
    for path, words in ((fifo, "is a FIFO: name the file that holds the secret"),
                        (sub, "is a folder: name the file that holds the secret")):
        started = time.monotonic()
        run = subprocess.run([zorhost, "serve", web_support.receiving_script(), "--token", path,
                              "--listen", "127.0.0.1:0"], capture_output=True, text=True,
                             timeout=30)
        took = time.monotonic() - started
        print("token %s: refused in %.2f s: %s" % (os.path.basename(path), took, run.stderr.strip()))
        assert run.returncode == 2 and words in run.stderr and took < 5, (run.returncode, run.stderr)


if __name__ == "__main__":
    sys.exit(web_support.run_cases(globals()))
