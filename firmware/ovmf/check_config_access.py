#!/usr/bin/env python3
"""Compares the Setup driver's Config Access answers in OVMF with the
emulated notebook's for the same variables.

One first boot of SetupVolume.fv: the companion creates the store variables
and installs the question-handler registry; the probe calls, through OVMF's
Config Routing, ExtractConfig of every store of the four form sets with a
whole-store request and RouteConfig of what it got, and the Main form
set's Callback with text mode on and off (ProbeConfigAccess.h). Then
setup_emulator_answers makes the same calls on the emulated notebook after
giving it the variables of the OVMF run.

Must be equal: the status and progress of every ExtractConfig; its results
byte for byte, the store's current values and the default sections that
the routing appends (ALTCFG=0000 and ALTCFG=0001); the RouteConfig of the
whole results (refused at the first ALTCFG section by every store's
driver but FactoryConfigFlags's, which takes anything) and of the values
alone; the status, progress and results of an ExtractConfig of the
request's header alone, which the routing expands into one block per
question; every Callback status. A difference fails the test unless
KNOWN_DIFFERENCES lists it with its reason.

Usage: check_config_access.py --loader BOOTX64.EFI --volume SetupVolume.fv
                              --probe SetupProbe.efi --answers setup_emulator_answers
                              [--timeout S] [--serial-log FILE]
"""
import collections
import subprocess
import sys

import run_ovmf

STATUS_TAGS = ("EXTRACT", "ROUTE", "ROUTE-VALUES", "EXTRACT-HEADER")

# Differences that can't be removed: {(tag, store number, refusal case or
# callback key): reason}. Printed as KNOWN lines; any other difference
# fails.
KNOWN_DIFFERENCES = {
    ("REFUSAL", 9): "a VALUE with a non-hex digit: EDK2's ConfigToBlock takes it (the driver's RouteConfig "
                    "then saves a byte the string never gave), the emulated one refuses it with "
                    "EFI_INVALID_PARAMETER at its block, as malformed input should be",
}


def read_answers(text, parts_joined):
    """{(tag, key): value} of the answer lines; RESULT texts split into the
    current values and the defaults after them."""
    answers = {}
    results = collections.defaultdict(str)
    header_results = collections.defaultdict(str)
    for line in text.splitlines():
        words = line.strip().split(" ")
        if words[0] in STATUS_TAGS and len(words) == 4:
            answers[(words[0], int(words[1]))] = " ".join(words[2:])
        elif words[0] == "RESULT" and len(words) == 3:
            results[int(words[1])] = results[int(words[1])] + words[2] if parts_joined else words[2]
        elif words[0] == "RESULT-HEADER" and len(words) == 3:
            index = int(words[1])
            header_results[index] = header_results[index] + words[2] if parts_joined else words[2]
        elif words[0] == "REFUSAL" and len(words) == 5:
            answers[("REFUSAL", int(words[1]))] = " ".join(words[2:])
        elif words[0] == "CALLBACK" and len(words) == 4:
            answers[("CALLBACK", f"{words[1]} {words[2]}")] = words[3]
    for index, result in results.items():
        cut = result.find("&GUID=")
        answers[("VALUES", index)] = result if cut < 0 else result[:cut]
        answers[("DEFAULTS", index)] = "" if cut < 0 else result[cut:]
    for index, result in header_results.items():
        answers[("RESULT-HEADER", index)] = result
    return answers


def compare(ovmf, emulated):
    """(faults, known differences) as lists of lines."""
    rows = [(key, f"{key[0]} {key[1]}", ovmf.get(key), emulated.get(key))
            for key in sorted(set(ovmf) | set(emulated), key=str)]
    return run_ovmf.differences(rows, KNOWN_DIFFERENCES)


def main(argv):
    arguments = run_ovmf.check_arguments(__doc__, ("--loader", "--volume", "--probe", "--answers"), timeout=120,
                                         serial_log_required=True).parse_args(argv)
    if run_ovmf.skipped():
        return run_ovmf.SKIP_CODE
    # No display: the probe prints thousands of lines, which a graphics
    # console would draw one by one.
    serial, ended, output = run_ovmf.boot(arguments.loader, None, arguments.probe, arguments.timeout,
                                          arguments.volume, ["-vga", "none"])
    run_ovmf.save_serial(arguments.serial_log, serial)
    if not ended or "PROBE DONE" not in serial:
        print(serial[-3000:])
        print(f"FAIL: the probe did not finish (QEMU ended by itself: {ended})\n{output}")
        return 1
    emulated = subprocess.run([arguments.answers, arguments.serial_log], capture_output=True, text=True)
    if emulated.returncode != 0:
        print(f"FAIL: setup_emulator_answers: {emulated.stderr}")
        return 1
    ovmf_answers = read_answers(serial, True)
    emulator_answers = read_answers(emulated.stdout, False)
    stores = sum(1 for key in ovmf_answers if key[0] == "EXTRACT")
    callbacks = sum(1 for key in ovmf_answers if key[0] == "CALLBACK")
    headers = sum(1 for key in ovmf_answers if key[0] == "EXTRACT-HEADER")
    faults, known = compare(ovmf_answers, emulator_answers)
    for line in known:
        print(f"KNOWN {line}")
    for line in faults:
        print(f"FAIL {line}")
    if stores == 0 or headers != stores or callbacks != 3:
        print(f"FAIL: {stores} stores, {headers} header-only requests and {callbacks} callbacks reported")
        return 1
    print(f"{stores} stores (and as many header-only requests), {callbacks} callbacks compared; {len(faults)} faults, "
          f"{len(known)} known differences")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
