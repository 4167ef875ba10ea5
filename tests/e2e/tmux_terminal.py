"""zorhost in a real terminal: a tmux server of its own at a fixed size, a
clean environment with a pinned TERM and a short ESCDELAY, and a screen read
back with capture-pane and polled until it matches or a deadline passes."""
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time

COLS, ROWS = 80, 30
# Deadlines are generous: a loaded 2-core machine with sanitizer builds may
# take seconds for what takes milliseconds here; a pass never waits for them.
DEADLINE = 30.0


class Mismatch(AssertionError):
    pass


class Terminal:
    def __init__(self, name, command, cols=COLS, rows=ROWS, folders=(), term="tmux-256color"):
        self.socket = f"zor-e2e-{name}-{os.getpid()}"
        self.keys = []
        self.home = tempfile.mkdtemp(prefix="zor-e2e-")
        self.folders = [self.home, *folders]  # removed on close
        # After zorhost the shell reports its exit status and whether the
        # terminal came back in its ordinary (cooked, echoing) mode, then
        # keeps the pane for the test to read; a test killed by its time-out
        # leaves a server that ends by itself.
        shell = (command + '; echo "zorhost exited $?"; '
                 "if stty -a | grep -Eq -- '(^| )-(icanon|echo|isig)( |;|$)'; "
                 'then echo "terminal left raw"; else echo "terminal restored"; fi; exec sleep 300')
        env = ["env", "-i", "PATH=/usr/bin:/bin", f"HOME={self.home}", f"TERM={term}",
               "ESCDELAY=25", "LANG=C.UTF-8"]
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(cols), "-y", str(rows),
                  " ".join(shlex.quote(a) for a in env + ["sh", "-c", shell]))
        self.socket_path = self.option("#{socket_path}")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, *args], check=True,
                              capture_output=True, text=True).stdout

    def screen(self, escapes=False):
        return self.tmux("capture-pane", "-p", *(["-e"] if escapes else []))

    def frame(self):
        """The 25 rows of the panel screen inside the frame, 40 columns each."""
        lines = self.screen().split("\n")
        return [line[1:41].ljust(40) for line in lines[1:26]]

    def send(self, *keys):
        self.keys.extend(keys)
        self.tmux("send-keys", *keys)

    def type(self, text):
        self.keys.append(repr(text))
        self.tmux("send-keys", "-l", text)

    def wait_for(self, what, deadline=DEADLINE, escapes=False):
        """Polls until `what` (a regular expression, or a function of the
        screen text) matches; a failure shows the screen and the last keys."""
        test = what if callable(what) else (lambda s: re.search(what, s, re.M))
        end = time.monotonic() + deadline
        while True:
            shown = self.screen(escapes)
            if test(shown):
                return shown
            if time.monotonic() > end:
                raise Mismatch(f"screen never matched {what!r}\n--- screen:\n{shown}\n"
                               f"--- last keys: {self.keys[-12:]}")
            time.sleep(0.02)

    def first_frame(self):
        return self.wait_for(r"^Esc cancel Tab/S-Tab field")

    def pane_pid(self):
        return int(self.tmux("display", "-p", "#{pane_pid}").strip())

    def option(self, fmt):
        return self.tmux("display", "-p", fmt).strip()

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)
        # The server leaves its socket file behind.
        if os.path.exists(self.socket_path):
            os.unlink(self.socket_path)
        for folder in self.folders:
            shutil.rmtree(folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
