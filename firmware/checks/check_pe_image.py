#!/usr/bin/env python3
"""Checks that a UEFI image is one the firmware can load and run.

Usage: check_pe_image.py IMAGE SUBSYSTEM [--needs-relocations]

SUBSYSTEM is efi_application or efi_boot_service_driver. The image must be
a PE32+ image for x86-64 of that subsystem, with page-aligned sections,
relocatable (relocations not stripped, dynamic base), importing nothing and
without thread-local storage (the firmware resolves no imports and runs no
TLS callbacks), with its entry point in an executable section and no
section both writable and executable. With --needs-relocations it must also
carry a base relocation table, as an image holding absolute pointers does.
"""
import struct
import sys

SUBSYSTEMS = {"efi_application": 10, "efi_boot_service_driver": 11}
MACHINE_X64 = 0x8664
PE32_PLUS = 0x20B
RELOCS_STRIPPED = 0x0001
DYNAMIC_BASE = 0x0040
SECTION_EXECUTE = 0x20000000
SECTION_WRITE = 0x80000000
DIRECTORY_IMPORT, DIRECTORY_BASE_RELOC, DIRECTORY_TLS = 1, 5, 9


def parse(data):
    """The COFF header, optional header fields and sections of a PE image."""
    if data[:2] != b"MZ":
        raise ValueError("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE signature")
    machine, sections, _, _, _, optional_size, characteristics = struct.unpack_from("<HHIIIHH", data, pe + 4)
    opt = pe + 24
    image = {
        "machine": machine,
        "characteristics": characteristics,
        "magic": struct.unpack_from("<H", data, opt)[0],
        "entry": struct.unpack_from("<I", data, opt + 16)[0],
        "section_alignment": struct.unpack_from("<I", data, opt + 32)[0],
        "file_alignment": struct.unpack_from("<I", data, opt + 36)[0],
        "subsystem": struct.unpack_from("<H", data, opt + 68)[0],
        "dll_characteristics": struct.unpack_from("<H", data, opt + 70)[0],
    }
    directory_count = struct.unpack_from("<I", data, opt + 108)[0]
    image["directories"] = [struct.unpack_from("<II", data, opt + 112 + 8 * i) for i in range(directory_count)]
    image["sections"] = []
    for index in range(sections):
        at = opt + optional_size + 40 * index
        name = data[at:at + 8].rstrip(b"\0").decode("ascii", "replace")
        virtual_size, virtual_address = struct.unpack_from("<II", data, at + 8)
        flags = struct.unpack_from("<I", data, at + 36)[0]
        image["sections"].append((name, virtual_address, virtual_size, flags))
    return image


def directory_size(image, index):
    return image["directories"][index][1] if index < len(image["directories"]) else 0


def entry_section(image):
    for name, address, size, flags in image["sections"]:
        if address <= image["entry"] < address + size:
            return name, flags
    return None, 0


def problems(image, subsystem, needs_relocations):
    found = []
    expect = [("machine", MACHINE_X64), ("magic", PE32_PLUS), ("subsystem", SUBSYSTEMS[subsystem]),
              ("section_alignment", 4096), ("file_alignment", 512)]
    for field, value in expect:
        if image[field] != value:
            found.append(f"{field} is {image[field]:#x}, expected {value:#x}")
    if image["characteristics"] & RELOCS_STRIPPED:
        found.append("relocations are stripped")
    if not image["dll_characteristics"] & DYNAMIC_BASE:
        found.append("not marked dynamic base")
    if needs_relocations and directory_size(image, DIRECTORY_BASE_RELOC) == 0:
        found.append("no base relocation table")
    if directory_size(image, DIRECTORY_IMPORT) != 0:
        found.append("imports symbols from other images")
    if directory_size(image, DIRECTORY_TLS) != 0:
        found.append("has thread-local storage")
    name, flags = entry_section(image)
    if not flags & SECTION_EXECUTE:
        found.append(f"entry point {image['entry']:#x} is not in an executable section ({name})")
    for name, _, _, flags in image["sections"]:
        if flags & SECTION_EXECUTE and flags & SECTION_WRITE:
            found.append(f"section {name} is both writable and executable")
    return found


def main(argv):
    if len(argv) < 3 or argv[2] not in SUBSYSTEMS:
        print(__doc__)
        return 2
    with open(argv[1], "rb") as file:
        image = parse(file.read())
    found = problems(image, argv[2], "--needs-relocations" in argv[3:])
    for problem in found:
        print(f"FAIL: {argv[1]}: {problem}")
    sections = ", ".join(name for name, _, _, _ in image["sections"])
    print(f"{argv[1]}: subsystem {image['subsystem']}, entry {image['entry']:#x}, sections {sections}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
