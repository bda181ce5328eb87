#!/usr/bin/env python3
"""Opens the Setup driver's form sets in OVMF's own browser, on this terminal.

QEMU runs OVMF with the serial console on standard input and output
(-nographic); the firmware volume goes to the DXE dispatcher, and the loader
runs SetupOpen.efi, which shows Main, Advanced, Security and UEFI Drivers
one after the other (Esc leaves one and opens the next). When the last one
is left the machine powers off and QEMU ends; Ctrl-A X ends QEMU at any
time.

The variable store is kept in a file (--variables, made from
OVMF_VARS_4M.fd when missing), so saved settings are there at the next run;
delete the file to start from a first boot again.

Usage: open_setup.py --loader BOOTX64.EFI --volume SetupVolume.fv
                     --opener SetupOpen.efi --variables FILE [QEMU-ARGS...]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import run_ovmf

# A system record for the information lines of the Main form.
SMBIOS_SYSTEM = "type=1,manufacturer=Emulated,product=OVMF Notebook,version=1.0,serial=OVMF-0001"


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--loader", required=True)
    parser.add_argument("--volume", required=True)
    parser.add_argument("--opener", required=True)
    parser.add_argument("--variables", required=True, help="the firmware's variable store, kept between runs")
    parser.add_argument("qemu_arguments", nargs="*", help="further QEMU arguments")
    return parser.parse_args(argv)


def command(disk, variables, extra):
    return [
        run_ovmf.QEMU, "-machine", "q35", "-m", "256",
        "-drive", f"if=pflash,format=raw,unit=0,readonly=on,file={run_ovmf.OVMF_CODE}",
        "-drive", f"if=pflash,format=raw,unit=1,file={variables}",
        "-drive", f"file=fat:rw:{disk},format=raw",
        "-smbios", SMBIOS_SYSTEM, "-nographic", "-net", "none",
    ] + list(extra)


def main(argv):
    arguments = parse_arguments(argv)
    missing = run_ovmf.missing_platform()
    if missing:
        print(f"open_setup.py: {missing}")
        return 1
    if not os.path.isfile(arguments.variables):
        os.makedirs(os.path.dirname(os.path.abspath(arguments.variables)), exist_ok=True)
        shutil.copyfile(run_ovmf.OVMF_VARS, arguments.variables)
    with tempfile.TemporaryDirectory(prefix="setup-ovmf-") as work:
        disk = os.path.join(work, "disk")
        run_ovmf.lay_out_disk(disk, arguments.loader, None, None, arguments.volume, arguments.opener)
        return subprocess.call(command(disk, arguments.variables, arguments.qemu_arguments))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
