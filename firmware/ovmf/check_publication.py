#!/usr/bin/env python3
"""The OVMF publication test: boots the real firmware once with the Setup
driver and checks, on the probe's report of the HII Database, that the four
form sets and the strings-only list are registered as the host build lays
them out (setup_publication_layout), and that SetupFormSetHandleProtocol
gives the handle of the Main list.

Usage: check_publication.py --loader F --driver F --probe F --layout PROGRAM
                            [--serial-log FILE] [--timeout SECONDS]
Exits 0 when every check passes, 1 when one fails, 77 (after a line
starting with SKIPPED:) when QEMU or OVMF is not installed.
"""
import os
import subprocess
import sys
import uuid
from collections import defaultdict

# The runner sits beside this file; importing it must leave no byte code
# in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_ovmf  # noqa: E402

DEVICE_PATH_PACKAGE = 0x08


class PackageList:
    def __init__(self, guid, length):
        self.guid, self.length = guid, length
        self.packages = []          # (type, length) in list order
        self.device_paths = []      # hex contents of device-path packages

    def by_type(self, skip=()):
        """Package lengths per type, in list order, without the types in skip."""
        grouped = defaultdict(list)
        for kind, length in self.packages:
            if kind not in skip:
                grouped[kind].append(length)
        return dict(grouped)


def parse_layout(text):
    """The LIST/PACKAGE/DEVICEPATH lines of setup_publication_layout, in order."""
    lists = {}
    for words in (line.split() for line in text.splitlines()):
        if words[:1] == ["LIST"]:
            lists[words[1]] = PackageList(words[1], int(words[2]))
        elif words[:1] == ["PACKAGE"]:
            lists[words[1]].packages.append((int(words[2], 16), int(words[3])))
        elif words[:1] == ["DEVICEPATH"]:
            lists[words[1]].device_paths.append(words[2])
    return lists


def parse_report(lines):
    """The probe's PKGLIST/PKG/PKGDATA lines: every list, in database order."""
    lists = []
    for words in (line.split() for line in lines):
        if words[:1] == ["PKGLIST"] and len(words) == 3:
            lists.append(PackageList(words[1], int(words[2])))
        elif words[:1] == ["PKG"] and len(words) == 4 and lists and lists[-1].guid == words[1]:
            lists[-1].packages.append((int(words[2], 16), int(words[3])))
        elif words[:1] == ["PKGDATA"] and len(words) == 3 and lists and lists[-1].guid == words[1]:
            lists[-1].device_paths.append(words[2])
    return lists


console_lines = run_ovmf.console_lines
Checks = run_ovmf.Checks


def check_boot(checks, lines, ended, volume):
    loader = "; ".join(line for line in lines if line.startswith("LOADER"))
    if volume:
        checks.expect("LOADER VOLUME SetupVolume.fv 0x0" in lines, "the DXE dispatcher took the firmware volume", loader)
        checks.expect("LOADER DISPATCH 0x0" in lines, "the dispatcher loaded drivers from it", loader)
        checks.expect(not any(line.startswith("LOADER LOAD SetupDriver.efi") for line in lines),
                      "no driver file was loaded besides the volume", loader)
    else:
        checks.expect("LOADER START SetupDriver.efi 0x0" in lines,
                      "the Setup driver loaded and started with EFI_SUCCESS", loader)
    checks.expect("PROBE DONE" in lines and not any(line.startswith("PROBE FAIL") for line in lines),
                  "the probe ran to its end without a failed call",
                  "; ".join(line for line in lines if line.startswith("PROBE")))
    exceptions = [line for line in lines if line.startswith(run_ovmf.EXCEPTION_MARK)]
    checks.expect(not exceptions, "no processor exception", "; ".join(exceptions))
    checks.expect(ended and "LOADER DONE" in lines, "the loader powered the machine off")


def check_list(checks, want, found):
    """One published list against the layout. A list registered with a driver
    handle gets that handle's device path added by the database, as a
    device-path package; it counts in the exported PackageLength."""
    name = want.guid
    matches = [seen for seen in found if seen.guid == name]
    checks.expect(len(matches) == 1, f"{name}: registered once", f"{len(matches)} lists with this GUID")
    if len(matches) != 1:
        return
    seen = matches[0]
    added = sum(length for kind, length in seen.packages if kind == DEVICE_PATH_PACKAGE)
    checks.expect(seen.length == want.length + added,
                  f"{name}: PackageLength {want.length} (+{added} device path package)",
                  f"the database reports {seen.length}")
    checks.expect(seen.by_type(skip=(DEVICE_PATH_PACKAGE,)) == want.by_type(),
                  f"{name}: its packages are those of the blocks it is built from",
                  f"expected {want.by_type()}, found {seen.by_type(skip=(DEVICE_PATH_PACKAGE,))}")
    checks.expect(seen.device_paths == want.device_paths,
                  f"{name}: " + ("the device path of its driver handle" if want.device_paths
                                 else "no device path (registered without a driver handle)"),
                  f"expected {want.device_paths}, found {seen.device_paths}")


def check_order(checks, expected, found):
    ours = [seen.guid for seen in found if seen.guid in expected]
    checks.expect(ours == list(expected), "published in the order UEFI Drivers, Advanced, Security, Main, strings",
                  f"database order {ours}")


def check_form_set_handles(checks, lines):
    handles = {words[1]: words[3] for words in (line.split() for line in lines)
               if words[:1] == ["FORMSET-HANDLE"] and len(words) == 4}
    checks.expect(handles.get("MAIN") == "MATCH", "GetFormSetHiiHandle(Main) gives the handle of the Main list",
                  f"verdict {handles.get('MAIN')}")
    checks.expect(handles.get("STRINGS") == "NONE", "GetFormSetHiiHandle(strings-only GUID) gives none",
                  f"verdict {handles.get('STRINGS')}")


def check_device_path_layout(checks, expected):
    """The layout's own device paths name their list's GUID (a guard on the
    expectations themselves)."""
    for want in expected.values():
        for path in want.device_paths:
            guid = uuid.UUID(want.guid).bytes_le.hex().upper()
            checks.expect(path == f"01041400{guid}7FFF0400", f"{want.guid}: expected device path is its vendor node")


def parse_arguments(argv):
    parser = run_ovmf.check_arguments(__doc__, ("--loader", "--probe", "--layout"), timeout=90)
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--driver")
    group.add_argument("--volume", help="a firmware volume holding the driver, for the DXE dispatcher")
    return parser.parse_args(argv)


def main(argv):
    arguments = parse_arguments(argv)
    if run_ovmf.skipped():
        return run_ovmf.SKIP_CODE
    expected = parse_layout(subprocess.run([arguments.layout], check=True, capture_output=True, text=True).stdout)
    serial, ended, output = run_ovmf.boot(arguments.loader, arguments.driver, arguments.probe, arguments.timeout,
                                         arguments.volume)
    run_ovmf.save_serial(arguments.serial_log, serial)
    if arguments.serial_log:
        print(f"serial console: {arguments.serial_log}")
    lines = console_lines(serial)
    checks = Checks()
    checks.expect(len(expected) == 5, "the host layout names five package lists", f"it names {len(expected)}")
    check_boot(checks, lines, ended, arguments.volume)
    check_device_path_layout(checks, expected)
    found = parse_report(lines)
    for want in expected.values():
        check_list(checks, want, found)
    check_order(checks, expected, found)
    check_form_set_handles(checks, lines)
    return run_ovmf.summary(checks, lines, output)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
