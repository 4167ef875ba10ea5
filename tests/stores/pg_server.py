"""A PostgreSQL server of a test's own: initdb into a fresh folder, started
with pg_ctl, reached only through a Unix socket in that folder (no TCP
port). Under root it runs as an unprivileged user, since initdb refuses
root: ZOR_TEST_PG_USER, else the postgres user of Debian's package.

A server that cannot be started raises ServerError with the reason and the
server's log; the test fails with it.
"""
import glob
import os
import pwd
import shutil
import subprocess
import tempfile


class ServerError(Exception):
    pass


def bin_dir():
    """Debian's server programs: the newest /usr/lib/postgresql/N/bin, or
    where pg_config says."""
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/pg_ctl"),
                   key=lambda p: int(p.split("/")[4]) if p.split("/")[4].isdigit() else 0)
    if found:
        return os.path.dirname(found[-1])
    try:
        out = subprocess.run(["pg_config", "--bindir"], capture_output=True, text=True, check=True)
        if os.path.exists(os.path.join(out.stdout.strip(), "pg_ctl")):
            return out.stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        pass
    raise ServerError("no PostgreSQL server programs (initdb, pg_ctl): run bash scripts/setup.sh --tests")


def server_user():
    if os.getuid() != 0:
        return None
    for name in (os.environ.get("ZOR_TEST_PG_USER"), "postgres"):
        if not name:
            continue
        try:
            pwd.getpwnam(name)
            return name
        except KeyError:
            continue
    raise ServerError("running as root, and no unprivileged user to run the server "
                      "(the postgres user of the postgresql package): run bash scripts/setup.sh --tests")


class Server:
    """with Server() as pg: pg.conninfo ... the server is stopped at the end,
    whatever happened."""

    def __init__(self, settings=None):
        self.bin = bin_dir()
        self.user = server_user()
        self.folder = tempfile.mkdtemp(prefix="zor-pg-")
        self.data = os.path.join(self.folder, "data")
        self.log = os.path.join(self.folder, "server.log")
        self.settings = {"listen_addresses": "''", "unix_socket_directories": self.folder,
                         "max_connections": "200", "fsync": "on"}
        self.settings.update(settings or {})
        self.conninfo = "host={} dbname=postgres user=zor".format(self.folder)
        if self.user:
            entry = pwd.getpwnam(self.user)
            os.chown(self.folder, entry.pw_uid, entry.pw_gid)

    def _run(self, *args, check=True, timeout=120):
        command = [os.path.join(self.bin, args[0])] + list(args[1:])
        if self.user:
            command = ["runuser", "-u", self.user, "--"] + command
        # From "/": the server's user may not enter the test's own folder
        # (a clone in /root, mode 700), and pg_ctl says so on stderr.
        done = subprocess.run(command, capture_output=True, text=True, timeout=timeout, cwd="/")
        if check and done.returncode != 0:
            raise ServerError("{} failed ({}):\n{}{}\n{}".format(
                args[0], done.returncode, done.stdout, done.stderr, self.log_text()))
        return done

    def log_text(self):
        try:
            with open(self.log) as f:
                return f.read()[-4000:]
        except OSError:
            return "(no server log)"

    def _options(self):
        return " ".join("-c {}={}".format(k, v) for k, v in self.settings.items())

    def __enter__(self):
        try:
            self._run("initdb", "-D", self.data, "--username=zor", "--auth=trust",
                      "--encoding=UTF8", "--no-sync")
            self.start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def start(self):
        self._run("pg_ctl", "-D", self.data, "-l", self.log, "-w", "-t", "60",
                  "-o", self._options(), "start")

    def stop(self, mode="fast"):
        self._run("pg_ctl", "-D", self.data, "-m", mode, "-w", "-t", "60", "stop")

    def restart(self, mode="fast"):
        self._run("pg_ctl", "-D", self.data, "-l", self.log, "-m", mode, "-w", "-t", "60",
                  "-o", self._options(), "restart")

    def pg_ctl_command(self, action):
        """The shell command that stops or starts this server, for a host
        script's os.execute."""
        parts = [os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-l", self.log, "-w",
                 "-m", "fast", "-o", '"{}"'.format(self._options()), action]
        if self.user:
            parts = ["runuser", "-u", self.user, "--"] + parts
        # From "/", as _run: words about a folder the server's user cannot
        # enter would otherwise reach the script's terminal.
        return "cd / && " + " ".join(parts) + " >/dev/null"

    def sql(self, text):
        """Rows of one statement through psql, each a list of column texts."""
        done = subprocess.run(
            [os.path.join(self.bin, "psql") if os.path.exists(os.path.join(self.bin, "psql"))
             else "psql", "-X", "-A", "-t", "-F", "\t", "-v", "ON_ERROR_STOP=1", "-d",
             self.conninfo, "-c", text], capture_output=True, text=True, timeout=120)
        if done.returncode != 0:
            raise ServerError("psql: " + done.stderr)
        return [line.split("\t") for line in done.stdout.splitlines() if line]

    def locked(self, table):
        """A psql transaction that holds `table` locked, so that every
        statement on it waits (a store that cannot answer) until the lock's
        release()."""
        return TableLock(self, table)

    def __exit__(self, *exc):
        if os.path.exists(os.path.join(self.data, "postmaster.pid")):
            self._run("pg_ctl", "-D", self.data, "-m", "immediate", "-w", "stop", check=False)
        shutil.rmtree(self.folder, ignore_errors=True)
        return False


class TableLock:
    """A psql transaction holding one table locked, made by Server.locked."""

    def __init__(self, server, table):
        self.psql = subprocess.Popen([os.path.join(server.bin, "psql"), "-X", "-A", "-t", "-q", "-d",
                                      server.conninfo], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True)
        self.psql.stdin.write(
            "BEGIN; LOCK TABLE {} IN ACCESS EXCLUSIVE MODE; SELECT 'locked';\n".format(table))
        self.psql.stdin.flush()
        assert self.psql.stdout.readline().strip() == "locked"

    def release(self):
        """Ends psql, and its transaction with it; psql's exit status."""
        self.psql.stdin.close()
        return self.psql.wait(30)
