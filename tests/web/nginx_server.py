"""A real nginx of a test's own, serving one of the manual's site examples
(docs/examples/browser-terminal) as the manual gives it, with the test's
own places put in: its listen port, a throwaway self-signed certificate
made by openssl, and the test's zorhost serve ports for the addresses the
example names. Everything nginx writes (pid, temp files, error and access
log) stays in its folder, which nginx's user must be able to reach; under
root it runs as nobody, which a port above 1024 is all it needs.

A nginx that cannot be started raises NginxError with the reason and its
error log; the test fails with it.
"""
import os
import pwd
import re
import signal
import socket
import ssl
import subprocess
import time

NGINX = "/usr/sbin/nginx"
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                        "examples", "browser-terminal")
USER = "nobody"

# What the test puts in place of the example's production settings.
LISTEN = re.compile(r"^(\s*listen\s+)443(\s+ssl;)$", re.M)
CERTIFICATE = re.compile(r"^(\s*ssl_certificate\s+)\S+;$", re.M)
KEY = re.compile(r"^(\s*ssl_certificate_key\s+)\S+;$", re.M)
# Every address:port the example names is a zorhost serve.
BACKEND = re.compile(r"\b\d+\.\d+\.\d+\.\d+:\d+\b")

# nginx itself: the site inside, and nothing outside the folder.
MAIN = """daemon off;
master_process on;
worker_processes 2;
pid {folder}/nginx.pid;
error_log {folder}/error.log info;
events {{ worker_connections 1024; }}
http {{
    log_format upstream '$remote_addr $upstream_addr $status "$request"';
    access_log {folder}/access.log upstream;
    client_body_temp_path {folder}/temp/body;
    proxy_temp_path {folder}/temp/proxy;
    fastcgi_temp_path {folder}/temp/fastcgi;
    uwsgi_temp_path {folder}/temp/uwsgi;
    scgi_temp_path {folder}/temp/scgi;
    include {folder}/site.conf;
}}
"""


class NginxError(Exception):
    pass


def substituted(pattern, replacement, text, count, what):
    text, n = pattern.subn(replacement, text)
    if n != count:
        raise NginxError(f"the example names {n} {what}, the test has {count}")
    return text


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Nginx:
    """with Nginx(folder, "nginx-two-servers.conf", [port, port]) as proxy:
    https://127.0.0.1:proxy.port/ ... nginx is stopped at the end, and none
    of its processes is left."""

    def __init__(self, folder, example, backend_ports):
        if not os.path.exists(NGINX):
            raise NginxError(f"the proxy tests need {NGINX}: run bash scripts/setup.sh --tests")
        self.folder = folder
        self.example = os.path.join(EXAMPLES, example)
        self.backend_ports = list(backend_ports)
        self.process = None
        os.makedirs(os.path.join(folder, "temp"), exist_ok=True)
        self.cert, self.key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
        made = subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                               "-keyout", self.key, "-out", self.cert, "-days", "1",
                               "-subj", "/CN=127.0.0.1"], capture_output=True, text=True,
                              timeout=60)
        if made.returncode != 0:
            raise NginxError("openssl could not make the certificate:\n" + made.stderr)
        with open(os.path.join(folder, "nginx.conf"), "w") as f:
            f.write(MAIN.format(folder=folder))
        self.user = USER if os.geteuid() == 0 else None
        if self.user:
            entry = pwd.getpwnam(self.user)
            for base, dirs, files in os.walk(folder):
                for name in [base] + [os.path.join(base, n) for n in dirs + files]:
                    os.chown(name, entry.pw_uid, entry.pw_gid)

    def site(self, port):
        with open(self.example) as f:
            text = f.read()
        ports = iter(self.backend_ports)
        text = substituted(BACKEND, lambda m: "127.0.0.1:%d" % next(ports), text,
                           len(self.backend_ports), "zorhost serve addresses")
        text = substituted(LISTEN, r"\g<1>127.0.0.1:%d\g<2>" % port, text, 1, "listen ports")
        text = substituted(CERTIFICATE, r"\g<1>%s;" % self.cert, text, 1, "certificates")
        return substituted(KEY, r"\g<1>%s;" % self.key, text, 1, "certificate keys")

    def __enter__(self):
        # A port found free may be taken before nginx binds it: another try.
        for attempt in range(3):
            self.port = free_port()
            site = os.path.join(self.folder, "site.conf")
            with open(site, "w") as f:
                f.write(self.site(self.port))
            if self.user:
                entry = pwd.getpwnam(self.user)
                os.chown(site, entry.pw_uid, entry.pw_gid)
            self.process = subprocess.Popen(
                [NGINX, "-p", self.folder + "/", "-c", os.path.join(self.folder, "nginx.conf"),
                 "-e", os.path.join(self.folder, "error.log")],
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, cwd="/",
                user=self.user, group="nogroup" if self.user else None,
                extra_groups=[] if self.user else None)
            if self._listening():
                return self
            stderr = self.process.communicate(timeout=30)[1]
            if "Address already in use" not in stderr + self.error_log():
                break
        raise NginxError(f"nginx did not start (status {self.process.returncode}):\n"
                         f"{stderr}{self.error_log()}")

    def _listening(self):
        deadline = time.monotonic() + 30
        while self.process.poll() is None and time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return True
            except OSError:
                time.sleep(0.05)
        if self.process.poll() is None:
            self.stop()
        return False

    def error_log(self):
        try:
            with open(os.path.join(self.folder, "error.log")) as f:
                return f.read()[-4000:]
        except OSError:
            return "(no error log)"

    def access_log(self):
        """(client address, upstream address, status, request) of each request."""
        rows = []
        try:
            with open(os.path.join(self.folder, "access.log")) as f:
                for line in f:
                    client, upstream, status, request = line.rstrip("\n").split(" ", 3)
                    rows.append((client, upstream, status, request.strip('"')))
        except FileNotFoundError:
            pass
        return rows

    @property
    def url(self):
        return f"https://127.0.0.1:{self.port}/"

    def connect(self, source):
        """A TLS connection to the proxy from the loopback address `source`,
        as from a hand-held of its own (the test's certificate is taken)."""
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        raw = socket.create_connection(("127.0.0.1", self.port), timeout=20,
                                       source_address=(source, 0))
        return context.wrap_socket(raw)

    def workers(self):
        try:
            with open(f"/proc/{self.process.pid}/task/{self.process.pid}/children") as f:
                return [int(p) for p in f.read().split()]
        except OSError:
            return []

    def stop(self):
        """SIGTERM, nginx's fast stop (a graceful one would wait for every
        WebSocket to end); then its workers are gone too."""
        if self.process is None or self.process.poll() is not None:
            return
        workers = self.workers()
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            # Workers first, which a killed master would leave running.
            for pid in self.workers():
                os.kill(pid, signal.SIGKILL)
            self.process.kill()
            self.process.wait()
            raise NginxError("nginx did not stop on SIGTERM:\n" + self.error_log())
        deadline = time.monotonic() + 10
        while any(os.path.exists(f"/proc/{pid}") for pid in workers):
            if time.monotonic() > deadline:
                raise NginxError(f"nginx workers left behind: {workers}")
            time.sleep(0.05)

    def __exit__(self, *exc):
        self.stop()
        return False
