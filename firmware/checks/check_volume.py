#!/usr/bin/env python3
"""Checks a firmware volume made by setupfv with an independent reader.

UEFIExtract (Debian's uefitool-cli) unpacks the volume into a folder of
info.txt reports; the check reads them back and expects an FFS2 volume with
a valid header checksum, and each named file with the type, valid header
and data checksums, and sections given on the command line.

Usage: check_volume.py --volume FILE [--damage OFFSET] --file NAME:TYPE:SECTION,SECTION,... ...
       TYPE as UEFIExtract names it ("DXE driver", "Application"),
       SECTION one of depex, pe32, ui
--damage flips the low bit of the byte at OFFSET of the copy checked, so a
test can prove that the check fails on a broken volume.
Exits 0 when every check passes, 1 otherwise, 77 without UEFIExtract.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

SKIP_CODE = 77
SECTION_NAMES = {"depex": "DXE dependency section", "pe32": "PE32 image section", "ui": "UI section"}


def reports(root):
    """Every info.txt below root, by the folder it describes."""
    found = {}
    for folder, _, files in os.walk(root):
        if "info.txt" in files:
            with open(os.path.join(folder, "info.txt"), encoding="utf-8", errors="replace") as file:
                found[folder] = file.read()
    return found


def field(report, name):
    for line in report.splitlines():
        if line.startswith(name + ":"):
            return line.split(":", 1)[1].strip()
    return None


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--volume", required=True)
    parser.add_argument("--file", action="append", default=[])
    parser.add_argument("--damage", type=lambda text: int(text, 0))
    arguments = parser.parse_args(argv)
    if shutil.which("UEFIExtract") is None:
        print("SKIPPED: UEFIExtract is not installed (apt-get install uefitool-cli)")
        return SKIP_CODE
    failed = 0

    def expect(condition, what, detail=""):
        nonlocal failed
        print(("ok: " if condition else "FAIL: ") + what + ("" if condition or not detail else f": {detail}"))
        failed += 0 if condition else 1

    with tempfile.TemporaryDirectory(prefix="setup-fv-") as work:
        image = os.path.join(work, "volume.fv")
        shutil.copyfile(arguments.volume, image)
        if arguments.damage is not None:
            with open(image, "r+b") as file:
                file.seek(arguments.damage)
                byte = file.read(1)[0]
                file.seek(arguments.damage)
                file.write(bytes([byte ^ 1]))
        subprocess.run(["UEFIExtract", image, "all"], capture_output=True, text=True)
        found = reports(image + ".dump")
        volumes = [r for r in found.values() if field(r, "Type") == "Volume"]
        expect(len(volumes) == 1, "UEFIExtract reads one volume", f"{len(volumes)} volumes")
        for volume in volumes:
            expect(field(volume, "Subtype") == "FFSv2", "the volume is FFS2", field(volume, "Subtype") or "")
            expect((field(volume, "Checksum") or "").endswith("valid") and "invalid" not in field(volume, "Checksum"),
                   "the volume header checksum is valid", field(volume, "Checksum") or "")
        for spec in arguments.file:
            name, kind, sections = spec.split(":")
            folders = [f for f, r in found.items() if field(r, "Type") == "File" and field(r, "Text") == name]
            expect(len(folders) == 1, f"{name}: one file of that name", str(len(folders)))
            if len(folders) != 1:
                continue
            report = found[folders[0]]
            expect(field(report, "Subtype") == kind, f"{name}: a {kind}", field(report, "Subtype") or "")
            for checksum in ("Header checksum", "Data checksum"):
                value = field(report, checksum) or ""
                expect(value.endswith(", valid"), f"{name}: {checksum.lower()} valid", value)
            listed = sorted(entry.split(" ", 1)[1] for entry in os.listdir(folders[0])
                            if os.path.isdir(os.path.join(folders[0], entry)))
            wanted = sorted(SECTION_NAMES[s] for s in sections.split(","))
            expect(listed == wanted, f"{name}: sections {', '.join(wanted)}", ", ".join(listed))
    print(f"{failed} checks failed" if failed else "all checks passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
