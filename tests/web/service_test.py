"""The system service zorhost-serve@.service, as far as a machine without
systemd as PID 1 lets it be tested:

- `systemd-analyze verify` of an instance, in a root holding this
  machine's units, the unit and the zorhost it starts, says nothing (the
  Documentation= pages are not looked up: --man=no, since zorhost(1) is
  installed by the package, not here);
- the unit's ExecStart line, with the specifiers and the variables of a
  site's configuration file put in as systemd puts them in, runs as an
  unprivileged user (the dynamic user systemd would make cannot be made
  here: nobody stands in for it), with only the configuration's
  environment, the unit's umask and descriptor limit (or the machine's
  hard limit, when that is lower), from a state folder
  owned by that user and a token readable by it alone: a browser with the
  token books a receipt, the log names the session's terminal id and
  peer and never the token, what the server writes is the user's alone,
  and SIGTERM ends it with status 0.
"""
import argparse
import os
import pwd
import re
import resource
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import time

import web_support
from sessions_test import book

SECRET = "service-test-secret-42"
SITE = "receiving"
TERMINAL_ID = "svc%d" % os.getpid()  # its session processes told from other tests'


def unit_settings(path):
    """The [Service] settings of a unit file: name -> list of values."""
    settings, section = {}, None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                section = line
            elif section == "[Service]" and "=" in line and not line.startswith("#"):
                name, value = line.split("=", 1)
                settings.setdefault(name, []).append(value)
    return settings


def exec_start(line, specifiers, environment):
    """ExecStart's words as systemd makes them: %x specifiers, ${VAR} one
    word, $VAR split at blanks (nothing when empty)."""
    for key, value in specifiers.items():
        line = line.replace("%" + key, value)
    words = []
    for word in shlex.split(line):
        braced = re.fullmatch(r"\$\{(\w+)\}", word)
        bare = re.fullmatch(r"\$(\w+)", word)
        if braced:
            words.append(environment.get(braced.group(1), ""))
        elif bare:
            words.extend(environment.get(bare.group(1), "").split())
        else:
            words.append(word)
    return words


def verify(unit, zorhost):
    root = tempfile.mkdtemp(prefix="zor-unit-root-")
    try:
        units = os.path.join(root, "lib", "systemd", "system")
        shutil.copytree("/lib/systemd/system", units, symlinks=True)
        shutil.copy(unit, units)
        binary = os.path.join(root, unit_settings(unit)["ExecStart"][0].split()[0].lstrip("/"))
        os.makedirs(os.path.dirname(binary), exist_ok=True)
        shutil.copy(zorhost, binary)
        run = subprocess.run(["systemd-analyze", "verify", "--man=no", "--root=" + root,
                              "zorhost-serve@%s.service" % SITE], capture_output=True, text=True,
                             timeout=120)
        said = (run.stdout + run.stderr).strip()
        print("systemd-analyze verify: status %d, %s" % (run.returncode, said or "nothing said"))
        assert run.returncode == 0 and not said, said
    finally:
        shutil.rmtree(root, ignore_errors=True)


def run_exec_start(unit, zorhost):
    settings = unit_settings(unit)
    user = pwd.getpwnam("nobody")
    folder = tempfile.mkdtemp(prefix="zor-unit-run-")
    os.chmod(folder, 0o755)
    try:
        state = os.path.join(folder, "state")
        data = os.path.join(state, "zorhost", SITE)
        web_support.receiving_data(data)
        credentials = os.path.join(folder, "credentials")
        os.makedirs(credentials)
        with open(os.path.join(credentials, "token"), "w") as f:
            f.write(SECRET + "\n")
        for path in (state, os.path.join(state, "zorhost"), data, credentials,
                     *[os.path.join(data, n) for n in os.listdir(data)],
                     os.path.join(credentials, "token")):
            os.chown(path, user.pw_uid, user.pw_gid)
        os.chmod(os.path.join(credentials, "token"), 0o400)
        os.chmod(data, int(settings["StateDirectoryMode"][0], 8))
        # The build and source trees may sit where nobody cannot enter (a
        # clone in /root, mode 700): the user runs its own copy of zorhost,
        # its modules and the script, in this folder.
        programs = os.path.join(folder, "programs")
        os.mkdir(programs)
        modules = os.path.join(os.path.dirname(zorhost), "..", "module")
        for file in [zorhost, web_support.receiving_script()] + [
                os.path.join(modules, n) for n in os.listdir(modules) if re.fullmatch(r"lib\w+\.so\.1", n)]:
            os.chmod(shutil.copy(file, programs), 0o755)
        zorhost = os.path.join(programs, "zorhost")
        # The site's configuration, as install.md shows it.
        environment = {"SCRIPT": os.path.join(programs, "receiving.lua"), "LISTEN": "127.0.0.1:0",
                       "ZOR_MODULE_PATH": programs,
                       "TERMINAL_ID": TERMINAL_ID, "OPTIONS": "--max-sessions 8 --idle 600"}
        words = exec_start(settings["ExecStart"][0],
                           {"i": SITE, "S": state, "d": credentials}, environment)
        words[0] = zorhost
        # The unit's descriptor limit, or this machine's hard limit when that
        # is lower (a container may not raise it even as root).
        limit = min(int(settings["LimitNOFILE"][0]), resource.getrlimit(resource.RLIMIT_NOFILE)[1])
        umask = int(settings["UMask"][0], 8)
        command = ["prlimit", "--nofile=%s" % limit, "--", "setpriv", "--reuid=%d" % user.pw_uid,
                   "--regid=%d" % user.pw_gid, "--clear-groups", "--no-new-privs", *words]
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   text=True, env=dict(environment, PATH="/usr/bin:/bin"),
                                   preexec_fn=lambda: os.umask(umask))
        server = web_support.Server.__new__(web_support.Server)
        server.adopt(process, TERMINAL_ID)
        with server:
            page = web_support.Page(server, token=SECRET)
            page.wait_row(0, "GOODS RECEIVING         F1 help F10 OK")
            book(page, 1, 0)
            page.close()
            status = server.stop()
            log = "".join(server.log)
        print("ExecStart as %s, %d descriptors: %s" % (user.pw_name, limit,
                                                     " ".join(shlex.quote(w) for w in words)))
        print(log, end="")
        assert status == 0, log
        assert re.search(TERMINAL_ID + r"-01: session for 127\.0\.0\.1:\d+", log), log
        assert re.search(TERMINAL_ID + r"-01: session ended \(127\.0\.0\.1:\d+\)", log), log
        assert SECRET not in log, "the token is in the log"
        made = [os.path.join(data, n) for n in os.listdir(data)
                if n.startswith(("OUTBOX-", "serve-terminals", "RECEIPTS"))]
        assert made, os.listdir(data)
        for path in made:
            st = os.stat(path)
            assert st.st_uid == user.pw_uid and stat.S_IMODE(st.st_mode) & 0o077 == 0, \
                (path, st.st_uid, oct(st.st_mode))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zorhost", required=True)
    parser.add_argument("--unit", required=True, help="the configured zorhost-serve@.service")
    args = parser.parse_args()
    for tool in ("systemd-analyze", "setpriv", "prlimit"):
        assert shutil.which(tool), "the service test needs %s (systemd, util-linux)" % tool
    verify(args.unit, args.zorhost)
    run_exec_start(args.unit, args.zorhost)
    print("ok service")
    return 0


if __name__ == "__main__":
    sys.exit(main())
