#!/usr/bin/env python3
"""Boots SetupVolume.fv twice and checks the Setup driver's SMM channel:
once on the SMM build of OVMF (OVMF_CODE_4M.secboot.fd, q35 with smm=on,
the flash secure; the plain variable store, so Secure Boot stays off) and
once on the plain build, which has no SMM.

SMM build: OVMF has SMM Communication but no communication-region table
and no handler for either of the driver's GUIDs. The companion's early
part, dispatched before the Setup driver, publishes the table a notebook
has (entries 0-3 of 1, 1, 2 and 1 pages, all free). Expected:
- the start-up's platform query went out in entry 1 (its GUID, message
  length 2) and came back as sent (0x0 0x0): PlatformSupport byte 27 is 0;
- the probe's shim on Communicate sees exactly one call per changed
  identity record (FactoryConfig, command 1; BuildId, command 2) and none
  for the unchanged stores that the probe routes back: the buffer in entry
  1, marked taken (type 0) during the call, the identity GUID, message
  length 24, size 48, the text moved into entry 2; OVMF's answer
  EFI_NOT_FOUND (SMM took the buffer and no handler has the GUID;
  EFI_ACCESS_DENIED would be a buffer it refused);
- both saves return the preset EFI_INVALID_PARAMETER and leave their
  variables unchanged;
- every entry is free (type 7) after the start-up and after the requests;
  entry 0 is never written.
Plain build: no SMM Communication, so the early part publishes no table;
the query finds no region (PlatformSupport byte 27 stays 0), both saves
fail with EFI_OUT_OF_RESOURCES, their variables unchanged, and nothing
reaches a Communicate.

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
IDENTITY_GUID = "3B46CDA7-0BD6-4323-A03B-BDF94A023F0A"
ZERO_GUID = "00000000-0000-0000-0000-000000000000"
FREE, TAKEN = "7", "0"
EFI_INVALID_PARAMETER = "0x8000000000000002"
EFI_OUT_OF_RESOURCES = "0x8000000000000009"
EFI_NOT_FOUND = "0x800000000000000E"
# The identity records the probe saves changed, with their SMM command.
IDENTITY_COMMANDS = {"FactoryConfig": "1", "BuildId": "2"}
TABLE_ENTRIES = 4
RUNTIME_SERVICES_DATA = "6"


def lines(serial, prefix):
    """The words after PREFIX of every console line that starts with it."""
    return [line.split()[1:] for line in serial.replace("\r", "").split("\n") if line.startswith(prefix + " ")]


def regions(serial, phase):
    """{entry: words after the index} of the SMM-REGION lines of PHASE."""
    return {words[1]: words[2:] for words in lines(serial, "SMM-REGION") if words[0] == phase}


def check_regions(checks, serial, phase):
    table = lines(serial, "SMM-TABLE")
    checks.expect([phase, str(TABLE_ENTRIES)] in table, f"{phase}: the region table has {TABLE_ENTRIES} entries",
                  str(table))
    entries = regions(serial, phase)
    checks.expect(sorted(entries) == [str(i) for i in range(TABLE_ENTRIES)], f"{phase}: every entry printed",
                  str(sorted(entries)))
    taken = {index: words[0] for index, words in entries.items() if words[0] != FREE}
    checks.expect(not taken, f"{phase}: every entry free again (type 7)", str(taken))
    zero = entries.get("0", [])
    checks.expect(zero[3:5] == [ZERO_GUID, "0"], f"{phase}: entry 0 never written", " ".join(zero))
    return entries


def check_identity_saves(checks, serial, status):
    saves = {words[0]: words[1:] for words in lines(serial, "IDENTITY-SAVE")}
    for name in IDENTITY_COMMANDS:
        checks.expect(saves.get(name) == [status, "UNCHANGED"], f"{name} save returns {status}, variable unchanged",
                      str(saves.get(name)))


def check_smm_build(checks, serial):
    checks.expect(["SMM-REGIONS", "PUBLISHED", str(TABLE_ENTRIES), RUNTIME_SERVICES_DATA, "0x0"]
                  in lines(serial, "PLATFORM-EARLY"), "the early part published the region table")
    checks.expect(["0x0"] in lines(serial, "SMM-COMMUNICATION"), "SMM Communication present")
    start = check_regions(checks, serial, "START")
    query = start.get("1", [])
    checks.expect(query[3:] == [QUERY_GUID, "2", "0x0", "0x0"],
                  "start-up: the platform query went out in entry 1 and came back as sent", " ".join(query))
    checks.expect(lines(serial, "PLATFORM-SUPPORT") == [["0x0"]], "PlatformSupport byte 27 is 0",
                  str(lines(serial, "PLATFORM-SUPPORT")))

    calls = lines(serial, "SMM-COMMUNICATE")
    checks.expect(len(calls) == len(IDENTITY_COMMANDS), "one Communicate per changed identity record, no other",
                  str(calls))
    for words in calls:
        checks.expect(words[1:] == ["1", TAKEN, IDENTITY_GUID, "24", "48", EFI_NOT_FOUND],
                      "Communicate: buffer in entry 1 (taken), identity message of 48 bytes, SMM took it, no handler",
                      " ".join(words))
    identities = lines(serial, "SMM-IDENTITY")
    expected = sorted([command, "2", "1", EFI_INVALID_PARAMETER] for command in IDENTITY_COMMANDS.values())
    checks.expect(sorted(identities) == expected,
                  "identity messages: commands 1 and 2, text moved to entry 2, Status the preset", str(identities))
    check_identity_saves(checks, serial, EFI_INVALID_PARAMETER)
    after = check_regions(checks, serial, "AFTER")
    checks.expect(after.get("1", [])[3:5] == [IDENTITY_GUID, "24"], "after: entry 1 holds the last identity message",
                  " ".join(after.get("1", [])))


def check_plain_build(checks, serial):
    checks.expect(["SMM-REGIONS", "NO-SMM"] in lines(serial, "PLATFORM-EARLY"),
                  "plain build: no SMM, no region table published")
    checks.expect([EFI_NOT_FOUND] in lines(serial, "SMM-COMMUNICATION"), "plain build: SMM Communication absent")
    checks.expect(["START", "NONE"] in lines(serial, "SMM-TABLE"), "plain build: no region table")
    checks.expect(lines(serial, "PLATFORM-SUPPORT") == [["0x0"]], "plain build: PlatformSupport byte 27 is 0")
    checks.expect(not lines(serial, "SMM-COMMUNICATE"), "plain build: no Communicate")
    check_identity_saves(checks, serial, EFI_OUT_OF_RESOURCES)


def boot(arguments, code, machine, extra):
    serial, ended, output = run_ovmf.boot(arguments.loader, None, arguments.probe, arguments.timeout,
                                          arguments.volume, extra, code=code, machine=machine)
    if not ended or "PROBE DONE" not in serial:
        print(serial[-3000:])
        print(f"FAIL: the probe did not finish on {code} (QEMU ended by itself: {ended})\n{output}")
        return None
    return serial


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("--loader", "--volume", "--probe"):
        parser.add_argument(name, required=True)
    parser.add_argument("--serial-log", help="the SMM build's console; the plain build's goes to FILE.plain")
    parser.add_argument("--timeout", type=float, default=90, help="per boot")
    arguments = parser.parse_args(argv)
    missing = run_ovmf.missing_platform() or (None if os.path.isfile(SMM_CODE) else
                                              f"{SMM_CODE} is missing (apt-get install ovmf)")
    if missing:
        print(f"SKIPPED: {missing}")
        return run_ovmf.SKIP_CODE
    checks = run_ovmf.Checks()
    runs = ((SMM_CODE, "q35,smm=on", ["-vga", "none", "-global", "driver=cfi.pflash01,property=secure,value=on"],
             check_smm_build, ""),
            (run_ovmf.OVMF_CODE, "q35", ["-vga", "none"], check_plain_build, ".plain"))
    for code, machine, extra, check, suffix in runs:
        serial = boot(arguments, code, machine, extra)
        if serial is None:
            return 1
        if arguments.serial_log:
            with open(arguments.serial_log + suffix, "w") as file:
                file.write(serial)
        check(checks, serial)
    print(f"SMM channel: {checks.passed} ok, {checks.failed} faults")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
