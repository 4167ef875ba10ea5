"""A TLS reverse proxy for one test, as docs/examples/browser-terminal's
nginx site does it: TLS ends here, a path of its own (/receiving/) is taken
off before the request goes on to zorhost serve, the browser's Host is
passed as it came, and a WebSocket's bytes flow both ways after it.
"""
import os
import socket
import ssl
import subprocess
import threading

PREFIX = "/receiving/"


def self_signed(folder):
    """A certificate and key for 127.0.0.1, made with openssl."""
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"],
                   check=True, capture_output=True, timeout=60)
    return cert, key


class TlsProxy:
    def __init__(self, folder, backend_port):
        cert, key = self_signed(folder)
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)
        self.backend_port = backend_port
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.closed = False
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while not self.closed:
            try:
                raw, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(raw,), daemon=True).start()

    def _serve(self, raw):
        try:
            client = self.context.wrap_socket(raw, server_side=True)
        except (ssl.SSLError, OSError):
            raw.close()
            return
        try:
            head = b""
            while b"\r\n\r\n" not in head and len(head) < 65536:
                chunk = client.recv(4096)
                if not chunk:
                    return
                head += chunk
            head, rest = head.split(b"\r\n\r\n", 1)
            lines = head.decode("latin-1").split("\r\n")
            method, target, version = lines[0].split(" ")
            if not target.startswith(PREFIX):
                client.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                return
            headers = lines[1:]
            upgrade = any(h.lower().startswith("upgrade:") for h in headers)
            if not upgrade:
                # One request a connection, so that each is passed on rewritten.
                headers = [h for h in headers if not h.lower().startswith("connection:")]
                headers.append("Connection: close")
            request = " ".join([method, "/" + target[len(PREFIX):], version])
            backend = socket.create_connection(("127.0.0.1", self.backend_port))
            backend.sendall(("\r\n".join([request] + headers) + "\r\n\r\n").encode("latin-1") + rest)
            self._pipe(client, backend)
        finally:
            client.close()

    @staticmethod
    def _pipe(client, backend):
        def copy(source, sink):
            try:
                while True:
                    data = source.recv(65536)
                    if not data:
                        break
                    sink.sendall(data)
            except OSError:
                pass
            for s in (source, sink):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        back = threading.Thread(target=copy, args=(backend, client), daemon=True)
        back.start()
        copy(client, backend)
        back.join(30)
        backend.close()

    def close(self):
        self.closed = True
        self.listener.close()
