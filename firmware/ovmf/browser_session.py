"""One QEMU boot of OVMF with SetupOpen.efi whose serial console is a pipe
drawn on a screen model (vt_screen), and the keys of EDK2's terminal
driver sent back through it.

The browser is read the way a person reads it: wait until the console
has been quiet for a moment, then look at the screen. EDK2's terminal
driver tells a lone Esc from the start of an escape sequence by a pause
of its own, so Esc is answered only after that pause.
"""
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

import run_ovmf
import vt_screen

KEYS = {
    "up": b"\x1b[A", "down": b"\x1b[B", "right": b"\x1b[C", "left": b"\x1b[D",
    "enter": b"\r", "esc": b"\x1b", "space": b" ", "plus": b"+", "minus": b"-",
    "f9": b"\x1b[U", "f10": b"\x1b[V", "y": b"y", "n": b"n",
}
QUIET_SECONDS = 0.4
# The terminal driver reports a lone Esc when no further byte follows it
# within its timeout (about two seconds in OVMF).
ESC_PAUSE_SECONDS = 2.2
COLUMNS, ROWS = 80, 25
MODE_LINE = re.compile(rb"SETUP-OPEN MODE (\d+) (\d+)\r*\n")
SMBIOS_SYSTEM = "type=1,manufacturer=Emulated,product=OVMF Notebook,version=1.0,serial=OVMF-0001"


class Session:
    """QEMU running; its console kept as text (for the lines of our
    applications) and drawn on a screen (for the browser)."""

    def __init__(self, loader, volume, opener, variables=None, work=None):
        self.work = work or tempfile.mkdtemp(prefix="setup-ovmf-walk-")
        disk = os.path.join(self.work, "disk")
        if os.path.exists(disk):
            shutil.rmtree(disk)
        run_ovmf.lay_out_disk(disk, loader, None, None, volume, opener)
        self.variables = variables or os.path.join(self.work, "OVMF_VARS_4M.fd")
        if not os.path.exists(self.variables):
            shutil.copyfile(run_ovmf.OVMF_VARS, self.variables)
        command = run_ovmf.piped_command(disk, self.variables, ["-smbios", SMBIOS_SYSTEM, "-vga", "none"])
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
        self.mode = None
        self.screen = vt_screen.Screen(COLUMNS, ROWS)
        self.raw = bytearray()
        self.last_output = time.monotonic()
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        stream = self.process.stdout
        while True:
            chunk = stream.read1(4096)
            if not chunk:
                return
            with self.lock:
                self.raw += chunk
                if self.mode is None:
                    self._find_mode()
                else:
                    self.screen.feed(chunk)
                self.last_output = time.monotonic()

    def _find_mode(self):
        """Once SetupOpen has named the console mode, the screen takes its
        size and draws everything after that line."""
        match = MODE_LINE.search(self.raw)
        if match:
            self.mode = (int(match.group(1)), int(match.group(2)))
            self.screen = vt_screen.Screen(*self.mode)
            self.screen.feed(bytes(self.raw[match.end():]))

    def text(self):
        with self.lock:
            return bytes(self.raw).decode("latin-1")

    def crashed(self):
        return run_ovmf.EXCEPTION_MARK in self.text()

    def ended(self):
        return self.process.poll() is not None

    def settle(self, timeout=20.0, quiet=QUIET_SECONDS, since=None):
        """Waits until the console has been quiet for `quiet` seconds
        (after some output that came after `since`, when given). False at
        the timeout, after a processor exception or when QEMU ended."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                last = self.last_output
            now = time.monotonic()
            if self.crashed() or self.ended():
                return False
            if (since is None or last > since) and now - last >= quiet:
                return True
            time.sleep(0.05)
        return False

    def wait_for_text(self, pattern, start=0, timeout=60.0):
        """The match of pattern in the console text after offset start."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            match = re.compile(pattern).search(self.text(), start)
            if match:
                return match
            if self.crashed() or self.ended():
                return None
            time.sleep(0.1)
        return None

    def press(self, key, timeout=20.0):
        """Sends one key and waits for the browser to draw its answer.
        False when nothing was drawn in time."""
        sent = time.monotonic()
        self.process.stdin.write(KEYS[key])
        self.process.stdin.flush()
        return self.settle(timeout, since=sent)

    def snapshot(self):
        """A copy of the screen's cells."""
        with self.lock:
            return [[(cell.char, cell.fg, cell.bg, cell.bold) for cell in row] for row in self.screen.cells]

    def close(self, timeout=30.0):
        """Waits for QEMU to end by itself; kills it after the timeout.
        True when it ended by itself."""
        try:
            self.process.wait(timeout=timeout)
            ended = True
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            ended = False
        self.thread.join(timeout=5)
        return ended
