#!/usr/bin/env python3
"""`make ovmf` in a real pseudo-terminal: runs open_setup.py in a tmux pane
of its own server, waits for OVMF's browser to draw each form set on the
terminal (its first form's title and "Esc=Exit" on the screen), presses
Esc, and expects the machine to power off after the last form set, with
every SendForm line reporting EFI_SUCCESS and the variable file kept.

Usage: check_open_setup_tmux.py --loader BOOTX64.EFI --volume SetupVolume.fv
                                --opener SetupOpen.efi [--timeout S]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import run_ovmf

TITLES = ["Main", "Advanced", "Password Settings", "UEFI Drivers"]
SETTLE_SECONDS = 2.0


def tmux(socket, *arguments):
    return subprocess.run(["tmux", "-L", socket, *arguments], capture_output=True, text=True)


def screen(socket):
    return tmux(socket, "capture-pane", "-p", "-t", "setup").stdout


def wait_for_screen(socket, title, deadline):
    while time.monotonic() < deadline:
        text = screen(socket)
        if "Esc=Exit" in text and re.search(rf"^\s*{re.escape(title)}\s*$", text, re.M):
            return True
        time.sleep(0.5)
    return False


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("--loader", "--volume", "--opener"):
        parser.add_argument(name, required=True)
    parser.add_argument("--timeout", type=float, default=150)
    arguments = parser.parse_args(argv)
    missing = run_ovmf.missing_platform() or (None if shutil.which("tmux") else "tmux is not installed")
    if missing:
        print(f"SKIPPED: {missing}")
        return run_ovmf.SKIP_CODE
    faults = []
    with tempfile.TemporaryDirectory(prefix="setup-ovmf-tmux-") as work:
        socket = f"setup-ovmf-{os.getpid()}"
        variables = os.path.join(work, "vars", "OVMF_VARS_4M.fd")
        log = os.path.join(work, "terminal.log")
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "open_setup.py")
        command = (f"python3 {script} --loader {arguments.loader} --volume {arguments.volume} "
                   f"--opener {arguments.opener} --variables {variables} > /dev/tty 2>&1; "
                   f"echo OPEN-SETUP-EXIT $? >> {log}")
        tmux(socket, "new-session", "-d", "-s", "setup", "-x", "100", "-y", "32", command)
        tmux(socket, "pipe-pane", "-t", "setup", "-o", f"cat >> {log}")
        deadline = time.monotonic() + arguments.timeout
        try:
            for title in TITLES:
                if not wait_for_screen(socket, title, deadline):
                    faults.append(f"{title!r} was not drawn on the terminal")
                    break
                time.sleep(SETTLE_SECONDS)
                tmux(socket, "send-keys", "-t", "setup", "Escape")
            while not faults and time.monotonic() < deadline:
                if os.path.exists(log) and "OPEN-SETUP-EXIT" in open(log, errors="replace").read():
                    break
                time.sleep(0.5)
        finally:
            tmux(socket, "kill-server")
        text = open(log, errors="replace").read() if os.path.exists(log) else ""
        if not faults:
            exit_line = re.search(r"OPEN-SETUP-EXIT (\d+)", text)
            if not exit_line or exit_line.group(1) != "0":
                faults.append(f"open_setup.py did not end with status 0 ({exit_line.group(0) if exit_line else 'still running'})")
            statuses = re.findall(r"SETUP-OPEN SENDFORM \S+ (\S+) ", text)
            if statuses != ["0x0"] * len(TITLES):
                faults.append(f"SendForm statuses {statuses}")
            if not os.path.isfile(variables):
                faults.append("the variable file was not kept")
    for fault in faults:
        print(f"FAIL: {fault}")
    if faults:
        print(re.sub(r"\x1b\[[0-9;]*[A-Za-z]", " ", text)[-1500:])
        return 1
    print(f"{len(TITLES)} form sets shown in the terminal and left by Esc; QEMU powered off")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
