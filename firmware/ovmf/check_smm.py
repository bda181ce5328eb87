#!/usr/bin/env python3
"""Boots the SMM build of OVMF (OVMF_CODE_4M.secboot.fd, q35 with smm=on,
the flash secure; the plain variable store, so Secure Boot stays off) with
SetupVolume.fv and checks the Setup driver's SMM channel there.

That OVMF has SMM Communication but no communication-region table, and no
handler for the driver's platform query. Expected: the probe finds SMM
Communication (SMM-COMMUNICATION 0x0); when there is no region table
(SMM-TABLE NONE) the driver's query has no region to go out in, so its
message stays as it was, and the PlatformSupport byte that takes the
answer is the 0 it was sent with, and a changed BuildId saved through
RouteConfig fails with EFI_OUT_OF_RESOURCES, its variable untouched. If a
later OVMF lists regions, each
must be free again after the driver's start (type 7: the channel gives
back every region after Communicate), and a region that holds the query
(its GUID, message length 2) must hold it unanswered (bytes 0x0 0x0).

Usage: check_smm.py --loader BOOTX64.EFI --volume SetupVolume.fv --probe SetupProbe.efi
                    [--timeout S] [--serial-log FILE]
"""
import argparse
import os
import re
import sys

import run_ovmf

SMM_CODE = "/usr/share/OVMF/OVMF_CODE_4M.secboot.fd"
QUERY_GUID = "FEFB7305-20A7-4780-8848-F8ACFEAEB72E"
FREE = "7"


def check(serial):
    faults = []
    if "SMM-COMMUNICATION 0x0" not in serial:
        faults.append("SMM Communication not found")
    support = re.search(r"^PLATFORM-SUPPORT (\S+)", serial, re.M)
    if not support or support.group(1) != "0x0":
        faults.append(f"PlatformSupport byte 27 is {support.group(1) if support else 'missing'}, not 0x0")
    # A changed identity record goes to the SMM identity handler, never to
    # the variable store: without a region table the channel has no room
    # for the request (EFI_OUT_OF_RESOURCES); with one and no handler the
    # preset EFI_INVALID_PARAMETER comes back.
    identity = re.search(r"^IDENTITY-SAVE BuildId (\S+) (\S+)", serial, re.M)
    table = re.search(r"^SMM-TABLE (\S+)", serial, re.M)
    expected = "0x8000000000000009" if table and table.group(1) == "NONE" else "0x8000000000000002"
    if not identity or identity.groups() != (expected, "UNCHANGED"):
        faults.append(f"BuildId save: {identity.groups() if identity else 'no line'}, not ({expected}, UNCHANGED)")
    if not table:
        faults.append("no SMM-TABLE line")
    for region in re.findall(r"^SMM-REGION (\d+) (\d+) (\d+)(.*)$", serial, re.M):
        index, kind, _, rest = region
        if kind != FREE:
            faults.append(f"region {index} still taken (type {kind})")
        words = rest.split()
        if words and words[0] == QUERY_GUID and (words[1] != "2" or words[2:4] != ["0x0", "0x0"]):
            faults.append(f"region {index} holds an answered or malformed query: {rest}")
    return faults, table.group(1) if table else None


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("--loader", "--volume", "--probe"):
        parser.add_argument(name, required=True)
    parser.add_argument("--serial-log")
    parser.add_argument("--timeout", type=float, default=120)
    arguments = parser.parse_args(argv)
    missing = run_ovmf.missing_platform() or (None if os.path.isfile(SMM_CODE) else
                                              f"{SMM_CODE} is missing (apt-get install ovmf)")
    if missing:
        print(f"SKIPPED: {missing}")
        return run_ovmf.SKIP_CODE
    serial, ended, output = run_ovmf.boot(
        arguments.loader, None, arguments.probe, arguments.timeout, arguments.volume,
        ["-vga", "none", "-global", "driver=cfi.pflash01,property=secure,value=on"],
        code=SMM_CODE, machine="q35,smm=on")
    if arguments.serial_log:
        with open(arguments.serial_log, "w") as file:
            file.write(serial)
    if not ended or "PROBE DONE" not in serial:
        print(serial[-3000:])
        print(f"FAIL: the probe did not finish (QEMU ended by itself: {ended})\n{output}")
        return 1
    faults, table = check(serial)
    for fault in faults:
        print(f"FAIL: {fault}")
    print(f"SMM build: region table {table}; {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
