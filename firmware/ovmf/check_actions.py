#!/usr/bin/env python3
"""Boots OVMF with the Setup volume and an action probe, letting the
machine restart, and checks the Setup actions in real firmware.

--expect password (SetupActionsProbe.efi): "System Diagnostics" launches
SetupDiagnostics.efi from the driver's own firmware volume; "Create BIOS
Administrator Password" through Callback and the companion's scripted
dialogs stores a PBKDF2 hash once the form is saved, the clear text in no
variable and nowhere on the console; "Restore Security Settings to Factory
Defaults" refuses a wrong administrator password and with the right one
restores the Security stores, clears the password and restarts.

--expect password-without-rng (SetupActionsProbe.efi, no virtio-rng
device): without a source of random bytes the password is refused.

--expect defaults (SetupDefaultsProbe.efi): "Save Custom Defaults" keeps
the stores with one setting changed; "Apply Factory Defaults and Exit"
restarts with every store at the forms' defaults; "Apply Custom Defaults
and Exit" restarts with the changed setting back.

Usage: check_actions.py --expect password|password-without-rng|defaults --loader BOOTX64.EFI
                        --volume SetupVolume.fv --probe PROBE.efi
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

PASSWORD = "Probe#Adm1n"
# An entropy source for the password salts (OVMF's VirtioRngDxe).
RNG = ["-device", "virtio-rng-pci"]


# Keys typed at the console over the serial port, each once its prompt has
# been drawn: the password probe's confirmation entry, which its dialog
# script leaves to the keys.
CONFIRM = [("Please re-enter your password to confirm", PASSWORD + "\r")]
TYPED = {"password": CONFIRM, "password-without-rng": CONFIRM, "defaults": []}


class SerialConsole:
    """QEMU's serial output read by a thread, its input typed on cue."""

    def __init__(self, process):
        self.process = process
        self.text = ""
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        for chunk in iter(lambda: self.process.stdout.read1(4096), b""):
            with self.lock:
                self.text += chunk.decode("utf-8", "replace")

    def snapshot(self):
        with self.lock:
            return self.text

    def type_on_cue(self, cues, deadline):
        """Types each cue's keys once its prompt appears; False at the deadline."""
        at = 0
        for prompt, keys in cues:
            while True:
                found = run_ovmf.ESCAPE.sub("", self.snapshot()).find(prompt, at)
                if found >= 0:
                    at = found + len(prompt)
                    break
                if time.monotonic() > deadline or self.process.poll() is not None:
                    return False
                time.sleep(0.2)
            time.sleep(0.5)
            self.process.stdin.write(keys.encode())
            self.process.stdin.flush()
        return True


def boot_with_keys(arguments, cues):
    """One run with restarts, the serial port on this script's pipes.
    Returns (console text, QEMU ended by itself, keys typed)."""
    with tempfile.TemporaryDirectory(prefix="setup-ovmf-") as work:
        disk = os.path.join(work, "disk")
        variables = os.path.join(work, "OVMF_VARS_4M.fd")
        run_ovmf.lay_out_disk(disk, arguments.loader, None, arguments.probe, arguments.volume)
        shutil.copyfile(run_ovmf.OVMF_VARS, variables)
        extra = [] if arguments.expect == "password-without-rng" else RNG
        command = run_ovmf.piped_command(disk, variables, extra, reboot=True)
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        console = SerialConsole(process)
        deadline = time.monotonic() + arguments.timeout
        typed = console.type_on_cue(cues, deadline)
        try:
            process.wait(timeout=max(1, deadline - time.monotonic()))
            ended = process.returncode == 0
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            ended = False
        console.thread.join(timeout=5)
        return console.snapshot(), ended, typed


def index_of(lines, prefix, start=0):
    for index in range(start, len(lines)):
        if lines[index].startswith(prefix):
            return index
    return -1


def words(lines, prefix):
    return [line.split() for line in lines if line.startswith(prefix)]


def check_password(lines, serial, expect):
    ran = index_of(lines, "DIAGNOSTICS RAN ")
    launched = index_of(lines, "ACTIONS CALLBACK 0x1001 ")
    expect(ran >= 0 and re.fullmatch(r"DIAGNOSTICS RAN \d+x\d+", lines[ran]) is not None and launched > ran
           and lines[launched] == "ACTIONS CALLBACK 0x1001 0x0",
           "System Diagnostics ran the application from the firmware volume, then returned EFI_SUCCESS",
           f"{lines[ran] if ran >= 0 else 'no DIAGNOSTICS line'}; {lines[launched] if launched >= 0 else ''}")
    created = index_of(lines, "ACTIONS CALLBACK 0x2027 ")
    dialogs = [line for line in lines[:created] if line.startswith("COMPANION DIALOG PASSWORD")]
    expect(created >= 0 and lines[created] == "ACTIONS CALLBACK 0x2027 0x0"
           and dialogs == [f"COMPANION DIALOG PASSWORD SCRIPT TEXT {len(PASSWORD)}",
                           f"COMPANION DIALOG PASSWORD KEYS TEXT {len(PASSWORD)}"],
           "the password was entered from the script, confirmed at the console's keys, and created",
           "; ".join(dialogs + [lines[created] if created >= 0 else "no 0x2027 call"]))
    expect("COMPANION PRESENCE AdminPW 1" in lines, "the presence notification told of the new password")
    route = index_of(lines, "ACTIONS ROUTE KQ_SecurityOptions ")
    expect(route >= 0 and lines[route] == "ACTIONS ROUTE KQ_SecurityOptions 0x0 0x0"
           and "COMPANION PASSWORDS COMPLETED 0x0" in lines[created:route],
           "saving the Security form stored the pending password", lines[route] if route >= 0 else "")
    hashes = words(lines, "ACTIONS ADMIN-HASH ")
    expect(len(hashes) == 1 and hashes[0][2] == "pbkdf2-sha256$100000" and int(hashes[0][3]) > 100,
           "AdminPW holds a salted PBKDF2-HMAC-SHA256 text", " ".join(hashes[0]) if hashes else "none")
    secrets = words(lines, "ACTIONS SECRET ")
    expect(len(secrets) == 2 and all(int(s[2]) > 50 and s[3:] == ["0", "0"] for s in secrets),
           "no variable holds the password in the clear, after the save and after the restore",
           "; ".join(" ".join(s) for s in secrets))
    expect(PASSWORD not in serial, "the password appears nowhere on the console")
    refused = index_of(lines, "ACTIONS CALLBACK 0x201C ")
    expect(refused >= 0 and lines[refused] == "ACTIONS CALLBACK 0x201C 0x0" and "| Invalid Password" in
           lines[route:refused] and lines[refused + 1:refused + 2] == ["ACTIONS ADMIN-STORED 1"],
           "a wrong administrator password was refused: Invalid Password, no restart, the password kept")
    restored = index_of(lines, "COMPANION DEFAULTS RESTORE-SECURITY ", max(refused, 0))
    phase = index_of(lines, "ACTIONS PHASE 1")
    expect(restored >= 0 and lines[restored].split()[3] == "0x0" and phase > restored,
           "the right password restored the security settings and restarted the machine",
           lines[restored] if restored >= 0 else "no restore")
    after = lines[phase:] if phase >= 0 else []
    expect("ACTIONS ADMIN-STORED 0" in after, "after the restart no administrator password is stored")
    security = words(after, "ACTIONS DEFAULTS SECURITY ")
    expect(len(security) == 1 and int(security[0][3]) > 0 and security[0][4] == "0",
           "after the restart the Security stores hold the forms' defaults",
           " ".join(security[0]) if security else "none")
    return 2


def check_without_rng(lines, serial, expect):
    """Without EFI_RNG_PROTOCOL and RDRAND (QEMU's default processor under
    TCG has none) there is no salt: the password is refused, not stored
    with a guessable one."""
    expect("COMPANION PASSWORD NO-RANDOM-SOURCE" in lines, "the companion found no source of random bytes")
    expect("ACTIONS CALLBACK 0x2027 0x8000000000000006" in lines,
           "creating the password failed with EFI_NOT_READY",
           "; ".join(line for line in lines if line.startswith("ACTIONS CALLBACK 0x2027")))
    expect("COMPANION PRESENCE AdminPW 1" not in lines, "no presence notification for a password never made")
    expect("ACTIONS ADMIN-HASH NONE 0" in lines and "ACTIONS NO-PASSWORD" in lines, "no password was stored")
    secrets = words(lines, "ACTIONS SECRET ")
    expect(len(secrets) == 1 and secrets[0][3:] == ["0", "0"], "no variable holds the typed text",
           "; ".join(" ".join(s) for s in secrets))
    expect(PASSWORD not in serial, "the password appears nowhere on the console")
    return 1


def check_defaults(lines, serial, expect):
    target = words(lines, "ACTIONS TARGET ")
    expect(len(target) == 1 and len(target[0]) == 6, "the probe changed one defaulted setting",
           " ".join(target[0]) if target else "none")
    saved = words(lines, "COMPANION DEFAULTS SAVE-CUSTOM ")
    expect(len(saved) == 1 and saved[0][3] == "0x0" and int(saved[0][4]) > 0
           and "ACTIONS CALLBACK 0x1003 0x0" in lines,
           "Save Custom Defaults copied the stores and the defaults service kept them",
           " ".join(saved[0]) if saved else "none")
    factory = index_of(lines, "COMPANION DEFAULTS APPLY-FACTORY ")
    first = index_of(lines, "ACTIONS PHASE 1")
    expect(factory >= 0 and lines[factory].split()[3] == "0x0" and first > factory,
           "Apply Factory Defaults and Exit wrote the defaults and restarted")
    checked = words(lines, "ACTIONS DEFAULTS ALL ")
    expect(len(checked) == 1 and int(checked[0][3]) > 0 and checked[0][4] == "0",
           "after the restart every store holds the forms' defaults", " ".join(checked[0]) if checked else "none")
    custom = index_of(lines, "COMPANION DEFAULTS APPLY-CUSTOM ")
    second = index_of(lines, "ACTIONS PHASE 2")
    expect(custom > first and lines[custom].split()[3] == "0x0" and second > custom,
           "Apply Custom Defaults and Exit wrote the saved set and restarted")
    back = words(lines, "ACTIONS CUSTOM-BACK ")
    expect(len(back) == 1 and target and back[0][2:4] == target[0][2:4] and back[0][4] == target[0][5]
           and back[0][5] == "MATCH", "after the restart the changed setting is back",
           " ".join(back[0]) if back else "none")
    return 3


def main(argv):
    parser = run_ovmf.check_arguments(__doc__, ("--loader", "--volume", "--probe"), timeout=150)
    parser.add_argument("--expect", choices=("password", "password-without-rng", "defaults"), required=True)
    arguments = parser.parse_args(argv)
    if run_ovmf.skipped():
        return run_ovmf.SKIP_CODE
    serial, ended, typed = boot_with_keys(arguments, TYPED[arguments.expect])
    run_ovmf.save_serial(arguments.serial_log, serial)
    lines = run_ovmf.console_lines(serial)
    checks = run_ovmf.Checks()
    expect = checks.expect
    expect(typed, "every prompt that waits for keys was drawn and answered")
    expect("COMPANION SERVICES 0x0" in lines, "the companion installed its services")
    expect("ACTIONS BROWSER STAND-IN 0x0" in lines, "the stand-in browser is in place",
           "; ".join(line for line in lines if line.startswith("ACTIONS BROWSER")))
    checker = {"password": check_password, "password-without-rng": check_without_rng, "defaults": check_defaults}
    boots = checker[arguments.expect](lines, serial, expect)
    expect(lines.count("LOADER DISPATCH 0x0") == boots, f"{boots} boots, each dispatching the volume",
           f"{lines.count('LOADER DISPATCH 0x0')} dispatches")
    expect(not any(line.startswith("ACTIONS NO-RESTART") for line in lines), "every exit action restarted")
    expect(not any(line.startswith(run_ovmf.EXCEPTION_MARK) for line in lines), "no processor exception")
    expect(ended and "ACTIONS DONE" in lines and "LOADER DONE" in lines, "the probe finished and the loader powered off")
    return run_ovmf.summary(checks, lines, "")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
