#!/usr/bin/env python3
"""Boots OVMF with the firmware volume of the Setup driver and its companion
and checks what a first boot leaves for the form browser.

The loader hands SetupVolume.fv to the DXE dispatcher, which starts the
Setup driver and then the companion; the probe then reports every store of
the four form sets and the information strings. Expected: the companion's
steps succeed; every store has a variable of its declared size (the
companion created the missing ones with the forms' defaults); and the
product name and serial number lines hold the SMBIOS system record that
QEMU was given.

Usage: check_companion.py --loader BOOTX64.EFI --volume SetupVolume.fv
                          --probe SetupProbe.efi [--timeout S] [--serial-log FILE]
"""
import sys

import run_ovmf

PRODUCT = "Contoso Probe 14"
SERIAL = "PRB-0042"
SMBIOS = ["-smbios", f"type=1,manufacturer=Contoso,product={PRODUCT},serial={SERIAL}"]


def main(argv):
    arguments = run_ovmf.check_arguments(__doc__, ("--loader", "--volume", "--probe"), timeout=120).parse_args(argv)
    if run_ovmf.skipped():
        return run_ovmf.SKIP_CODE
    serial, ended, output = run_ovmf.boot(arguments.loader, None, arguments.probe, arguments.timeout,
                                          arguments.volume, SMBIOS)
    run_ovmf.save_serial(arguments.serial_log, serial)
    lines = run_ovmf.console_lines(serial)
    checks = run_ovmf.Checks()
    expect = checks.expect

    steps = [line for line in lines if line.startswith(("LOADER", "COMPANION"))]
    for want in ("LOADER VOLUME SetupVolume.fv 0x0", "LOADER DISPATCH 0x0", "COMPANION TEXT-MODE 0x0",
                 "COMPANION TRIGGER 0x0"):
        expect(want in lines, want, "; ".join(steps))
    created = [line.split() for line in lines if line.startswith("COMPANION STORES ")]
    expect(len(created) == 1 and created[0][3] == "0x0" and int(created[0][2]) > 0,
           "the companion created the missing store variables", "; ".join(steps))
    stores = [line.split() for line in lines if line.startswith("STORE ")]
    totals = [line.split() for line in lines if line.startswith("STORES ")]
    expect(len(stores) >= 100 and len(totals) == 1, "the probe listed the stores of the four form sets",
           f"{len(stores)} stores")
    missing_or_short = [s[1] for s in stores if s[3] != s[2]]
    expect(stores and not missing_or_short, "every store has a variable of its declared size",
           ", ".join(missing_or_short[:10]))
    expect(f"INFO 0x3 {PRODUCT}" in lines, "the product name line holds QEMU's SMBIOS product name",
           "; ".join(line for line in lines if line.startswith("INFO")))
    expect(f"INFO 0x4 {SERIAL}" in lines, "the serial number line holds QEMU's SMBIOS serial number",
           "; ".join(line for line in lines if line.startswith("INFO")))
    expect("PROBE DONE" in lines and not any(line.startswith("PROBE FAIL") for line in lines),
           "the probe ran to its end without a failed call")
    expect(not any(line.startswith(run_ovmf.EXCEPTION_MARK) for line in lines), "no processor exception")
    expect(ended and "LOADER DONE" in lines, "the loader powered the machine off")
    return run_ovmf.summary(checks, lines, output)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
