#!/usr/bin/env python3
"""Boots OVMF under QEMU with the Setup driver and captures the serial console.

A FAT directory gets the loader as EFI/BOOT/BOOTX64.EFI, the Setup driver as
SetupDriver.efi and the probe as SetupProbe.efi. The firmware boots the
loader from it as removable media; the loader starts the driver and the
probe and then powers the machine off, which ends QEMU. The firmware's
variable store is a fresh copy of OVMF_VARS_4M.fd on every run.

Usage: run_ovmf.py --loader BOOTX64.EFI (--driver SetupDriver.efi | --volume SetupVolume.fv)
                   --probe SetupProbe.efi [--timeout SECONDS] [--serial-log FILE]
With --volume the disk holds the firmware volume as SetupVolume.fv, which
the loader hands to the DXE dispatcher.
Prints the serial console; exits 0 when QEMU powered off by itself, 1 when
it had to be stopped (at the timeout, or early after a processor exception
dump on the console), 77 when QEMU or OVMF is not installed.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

QEMU = "qemu-system-x86_64"
OVMF_CODE = "/usr/share/OVMF/OVMF_CODE_4M.fd"
OVMF_VARS = "/usr/share/OVMF/OVMF_VARS_4M.fd"
SKIP_CODE = 77
POLL_SECONDS = 0.5
# A processor exception in firmware or in an image prints a register dump
# on the console that ends with the line naming the faulting image.
EXCEPTION_MARK = "!!!! X64 Exception"
EXCEPTION_END = "!!!! Find image"


def missing_platform():
    """What is missing to boot OVMF, as an install hint, or None."""
    if shutil.which(QEMU) is None:
        return f"{QEMU} is not installed (apt-get install qemu-system-x86)"
    for firmware in (OVMF_CODE, OVMF_VARS):
        if not os.path.isfile(firmware):
            return f"{firmware} is missing (apt-get install ovmf)"
    return None


def lay_out_disk(root, loader, driver, probe, volume=None, opener=None):
    """The test disk. With an opener (SetupOpen.efi) the loader runs it in
    place of the probe, which may then be None."""
    boot = os.path.join(root, "EFI", "BOOT")
    os.makedirs(boot)
    shutil.copyfile(loader, os.path.join(boot, "BOOTX64.EFI"))
    if driver:
        shutil.copyfile(driver, os.path.join(root, "SetupDriver.efi"))
    if volume:
        shutil.copyfile(volume, os.path.join(root, "SetupVolume.fv"))
    if probe:
        shutil.copyfile(probe, os.path.join(root, "SetupProbe.efi"))
    if opener:
        shutil.copyfile(opener, os.path.join(root, "SetupOpen.efi"))


def qemu_command(disk, variables, serial, extra=(), code=OVMF_CODE, machine="q35", reboot=False):
    """With reboot, a restart of the machine boots it again on the same
    variable store instead of ending QEMU."""
    return [
        QEMU, "-machine", machine, "-m", "256",
        "-drive", f"if=pflash,format=raw,unit=0,readonly=on,file={code}",
        "-drive", f"if=pflash,format=raw,unit=1,file={variables}",
        "-drive", f"file=fat:rw:{disk},format=raw",
        "-display", "none", "-monitor", "none", "-serial", f"file:{serial}",
        "-net", "none",
    ] + ([] if reboot else ["-no-reboot"]) + list(extra)


def piped_command(disk, variables, extra=(), reboot=False):
    """The QEMU command of qemu_command with the serial port on QEMU's
    standard input and output, for a script that reads the console while
    it runs and types keys into it."""
    command = qemu_command(disk, variables, "unused", extra, reboot=reboot)
    command[command.index("-serial") + 1] = "stdio"
    return command


ESCAPE = re.compile(r"\x1b\[[0-9;?=]*[A-Za-z]")


def console_lines(serial):
    """The console text as lines, without terminal escapes and carriage returns."""
    return [line.strip() for line in ESCAPE.sub("", serial).replace("\r", "\n").split("\n") if line.strip()]


class Checks:
    """The ok/FAIL lines of a check script, counted."""

    def __init__(self):
        self.failed = 0
        self.passed = 0

    def expect(self, condition, what, detail=""):
        if condition:
            self.passed += 1
            print(f"ok: {what}")
        else:
            self.failed += 1
            print(f"FAIL: {what}{': ' + detail if detail else ''}")
        return condition


def read_text(path):
    with open(path, "rb") as file:
        return file.read().decode("utf-8", "replace")


def crashed(serial):
    """True once the firmware has printed a whole processor exception dump;
    the machine then hangs, so there is no use waiting for the timeout."""
    text = read_text(serial) if os.path.exists(serial) else ""
    return EXCEPTION_MARK in text and EXCEPTION_END in text.split(EXCEPTION_MARK, 1)[1]


def wait_for_qemu(process, serial, timeout):
    """Waits until QEMU ends, the firmware crashes or the timeout passes.
    Returns True when QEMU ended by itself with status 0."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            return process.wait(timeout=POLL_SECONDS) == 0
        except subprocess.TimeoutExpired:
            if crashed(serial):
                break
    process.kill()
    process.wait()
    return False


def boot(loader, driver, probe, timeout, volume=None, extra=(), code=OVMF_CODE, machine="q35", reboot=False):
    """Runs one boot. With a volume, the loader hands it to the DXE
    dispatcher instead of starting the driver file. Returns (serial console
    text, True when QEMU powered off by itself, QEMU's own output). Extra
    holds further QEMU arguments (an SMBIOS record, say); code and machine
    choose another OVMF build (the SMM one needs q35,smm=on); reboot lets a
    restart boot the machine again (the loader powers it off at the end)."""
    with tempfile.TemporaryDirectory(prefix="setup-ovmf-") as work:
        disk = os.path.join(work, "disk")
        variables = os.path.join(work, "OVMF_VARS_4M.fd")
        serial = os.path.join(work, "serial.log")
        output = os.path.join(work, "qemu.log")
        lay_out_disk(disk, loader, driver, probe, volume)
        shutil.copyfile(OVMF_VARS, variables)
        with open(output, "wb") as qemu_output:
            process = subprocess.Popen(qemu_command(disk, variables, serial, extra, code, machine, reboot), stdin=subprocess.DEVNULL,
                                       stdout=qemu_output, stderr=subprocess.STDOUT)
            ended = wait_for_qemu(process, serial, timeout)
        text = read_text(serial) if os.path.exists(serial) else ""
        return text, ended, read_text(output)


def check_arguments(doc, files, timeout=None, serial_log_required=False):
    """The argument parser of a check script: a required option per name in
    files, --serial-log and, with a timeout, --timeout SECONDS defaulting
    to it. The description is the first line of doc."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    for name in files:
        parser.add_argument(name, required=True)
    parser.add_argument("--serial-log", required=serial_log_required)
    if timeout is not None:
        parser.add_argument("--timeout", type=float, default=timeout)
    return parser


def skipped():
    """True, after printing why, when QEMU or OVMF is not installed."""
    missing = missing_platform()
    if missing:
        print(f"SKIPPED: {missing}")
    return missing is not None


def save_serial(path, text):
    """Writes the console text to path, when a path is given."""
    if path:
        with open(path, "w") as file:
            file.write(text)


def summary(checks, lines, output):
    """Prints the console and QEMU's output when a check failed, then the
    counts. Returns the script's exit status."""
    if checks.failed:
        print("--- serial console:\n" + "\n".join(lines) + (f"\n--- qemu:\n{output}" if output.strip() else ""))
    print(f"{checks.passed} passed, {checks.failed} failed")
    return 1 if checks.failed else 0


def differences(rows, known_differences):
    """Sorts (key, label, OVMF's answer, the emulator's answer) rows whose
    answers differ into (faults, known) lines; a key of known_differences
    makes a known line carrying its explanation."""
    faults, known = [], []
    for key, label, ovmf, emulated in rows:
        if ovmf == emulated:
            continue
        line = f"{label}: OVMF {ovmf!r} emulator {emulated!r}"
        if key in known_differences:
            known.append(f"{line} ({known_differences[key]})")
        else:
            faults.append(line)
    return faults, known


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--loader", required=True)
    parser.add_argument("--driver")
    parser.add_argument("--volume", help="a firmware volume for the DXE dispatcher, in place of --driver")
    parser.add_argument("--probe", required=True)
    parser.add_argument("--timeout", type=float, default=90)
    parser.add_argument("--serial-log", help="also write the serial console to this file")
    return parser.parse_args(argv)


def main(argv):
    arguments = parse_arguments(argv)
    if not arguments.driver and not arguments.volume:
        print("run_ovmf.py: give --driver or --volume")
        return 2
    missing = missing_platform()
    if missing:
        print(f"SKIPPED: {missing}")
        return SKIP_CODE
    serial, ended, output = boot(arguments.loader, arguments.driver, arguments.probe, arguments.timeout,
                                 arguments.volume)
    if arguments.serial_log:
        with open(arguments.serial_log, "w") as file:
            file.write(serial)
    sys.stdout.write(serial)
    if output.strip():
        print(f"\n--- qemu:\n{output}")
    if not ended:
        print(f"\nQEMU did not power off by itself (timeout {arguments.timeout:g} s)")
    return 0 if ended else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
