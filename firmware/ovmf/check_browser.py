#!/usr/bin/env python3
"""Opens each of the four form sets in OVMF's own browser and leaves it by
key over the serial console, as a person at the console would.

The disk holds SetupOpen.efi, which the loader runs in place of the probe:
it calls SendForm for Main, Advanced, Security and UEFI Drivers in turn.
QEMU's serial port is this script's pipe. For each form set the script
waits until the browser has drawn the form (its title and the key help
"Esc=Exit"), sends Esc, and expects the SendForm line of that form set
with EFI_SUCCESS; after the last one the machine must power off. A
processor exception, a SendForm failure or a form set that is not drawn
within the time fails the test.

Usage: check_browser.py --loader BOOTX64.EFI --volume SetupVolume.fv --opener SetupOpen.efi
                        [--timeout S] [--serial-log FILE]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import run_ovmf

# The form sets in SetupOpen's order: GUID and the title of the form the
# browser opens first.
FORM_SETS = [
    ("4D2B0B66-3C1E-4115-B810-30EF8669EB08", "Main"),
    ("61F90F18-922D-4F5A-BA21-5D11ED8DD1D5", "Advanced"),
    ("D6E5D4DD-1537-4680-B804-676FB7E36DB5", "Password Settings"),
    ("23D6D0FE-1F6F-4260-8AE2-5E97BF09B0C9", "UEFI Drivers"),
]
ESC = b"\x1b"
# The terminal driver tells a lone Esc from an escape sequence by a pause.
SETTLE_SECONDS = 2.0


class Console:
    """QEMU's serial output, gathered by a thread."""

    def __init__(self, stream):
        self.text = ""
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        while True:
            chunk = stream.read1(4096) if hasattr(stream, "read1") else stream.read(4096)
            if not chunk:
                return
            with self.lock:
                self.text += chunk.decode("latin-1")

    def snapshot(self):
        with self.lock:
            return self.text

    def wait_for(self, pattern, start, deadline):
        """The match of pattern in the output after offset start, or None
        at the deadline or after a processor exception."""
        while time.monotonic() < deadline:
            text = self.snapshot()
            match = re.search(pattern, text[start:])
            if match:
                return start + match.end()
            if run_ovmf.EXCEPTION_MARK in text:
                return None
            time.sleep(0.2)
        return None


def plain(text):
    """The console text without its escape sequences."""
    return re.sub(r"\x1b\[[0-9;]*[A-Za-z]", " ", text)


def walk(process, console, timeout):
    faults = []
    deadline = time.monotonic() + timeout
    at = 0
    for guid, title in FORM_SETS:
        drawn = console.wait_for(r"Esc=Exit", at, deadline)
        if drawn is None:
            faults.append(f"the form set {guid} ({title}) was not drawn")
            break
        time.sleep(SETTLE_SECONDS)
        screen = plain(console.snapshot()[at:])
        if title not in screen:
            faults.append(f"the form set {guid} was drawn without its title {title!r}")
        process.stdin.write(ESC)
        process.stdin.flush()
        line = console.wait_for(rf"SETUP-OPEN SENDFORM {guid} (\S+) ", at, deadline)
        if line is None:
            faults.append(f"SendForm of {guid} ({title}) did not return after Esc")
            break
        status = re.search(rf"SETUP-OPEN SENDFORM {guid} (\S+) ", console.snapshot()[at:]).group(1)
        if status != "0x0":
            faults.append(f"SendForm of {guid} ({title}) returned {status}")
        at = line
    return faults


def main(argv):
    arguments = run_ovmf.check_arguments(__doc__, ("--loader", "--volume", "--opener"), timeout=150).parse_args(argv)
    if run_ovmf.skipped():
        return run_ovmf.SKIP_CODE
    with tempfile.TemporaryDirectory(prefix="setup-ovmf-") as work:
        disk = os.path.join(work, "disk")
        variables = os.path.join(work, "OVMF_VARS_4M.fd")
        run_ovmf.lay_out_disk(disk, arguments.loader, None, None, arguments.volume, arguments.opener)
        shutil.copyfile(run_ovmf.OVMF_VARS, variables)
        command = run_ovmf.piped_command(disk, variables, ["-vga", "none"])
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        console = Console(process.stdout)
        faults = walk(process, console, arguments.timeout)
        try:
            process.wait(timeout=30 if not faults else 1)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            if not faults:
                faults.append("the machine did not power off after the last form set")
        console.thread.join(timeout=5)
    text = console.snapshot()
    run_ovmf.save_serial(arguments.serial_log, text)
    for fault in faults:
        print(f"FAIL: {fault}")
    if faults:
        print(plain(text)[-2000:])
        return 1
    print(f"{len(FORM_SETS)} form sets opened in OVMF's browser and left by Esc")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
