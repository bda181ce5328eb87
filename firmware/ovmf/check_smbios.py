#!/usr/bin/env python3
"""Compares the start-up variables and the information strings of the
Setup driver in OVMF with the emulated notebook's for the same SMBIOS table.

One first boot of SetupVolume.fv with a rich SMBIOS table from QEMU's
-smbios options (firmware, system, board, chassis, OEM strings, a memory
device) and binary records (two processors with their caches, two
batteries) on an Intel processor model: the companion installs the
trigger, the driver fills its information lines, and the probe prints the
table of the EFI configuration table, the processor's CPUID leaf 1 and
signature register, the start-up variables and the refresh's variables,
which platform protocols exist, and the text of every information item
(ProbeSmbios.h).

Then setupsim boots the emulated notebook on a profile made from the run:
the default notebook's profile with the structure table as its [smbios]
file, the processor and the clock of the run, the platform protocols that
OVMF had, and the variables the refresh read in OVMF; none of the default
notebook's preset variables, which OVMF doesn't have. Must be equal: every
start-up variable (attributes, size, bytes) and the text of every
information item. A difference fails unless KNOWN_DIFFERENCES lists it
with its reason.

Usage: check_smbios.py --loader BOOTX64.EFI --volume SetupVolume.fv
                       --probe SetupProbe.efi --setupsim setupsim
                       --profile notebook.profile [--timeout S] [--serial-log FILE]
"""
import os
import re
import subprocess
import sys
import tempfile

import run_ovmf

# The QEMU processor model: an Intel one, whose signature register keeps the
# microcode revision in its high half as the emulated processor's does.
# Two processor sockets, one for each type 4 record (QEMU wants as many).
CPU = ["-cpu", "Skylake-Client", "-smp", "2,sockets=2"]
# A 64-bit (SMBIOS 3.0) entry point from QEMU: OVMF then publishes both a
# 3.0 and a 2.x entry point, whose tables must hold the same records.
MACHINE = "q35,smbios-entry-point-type=64"

SMBIOS = [
    "type=0,vendor=Contoso,version=R70 Ver. 01.07.00,date=05/14/2023,release=1.7,uefi=on",
    "type=1,manufacturer=Contoso,product=Contoso ProNote 14 G6,version=SBKPF,serial=5CG9384K2W,"
    "uuid=4c8b2a6e-51d3-4f0a-9c47-2b1e6d93a5f0,sku=6XD55AV,family=Contoso ProNote",
    "type=2,manufacturer=Contoso,product=854A,version=KBC Version 15.43.00,serial=PKFBJ0ZBHB3B7L,"
    "asset=Board Asset,location=Main board",
    "type=3,manufacturer=Contoso,version=Chassis v1,serial=5CG9384K2W,asset=CONTOSO-IT-004711,sku=Notebook",
    "type=11,value=ABS 70/71 79 7A 7B 7C,value=CNB1 0C4H7SN0,value=FBYTE#3K3Q6a7B7H7M7R7W7maBapaqasat",
    "type=17,loc_pfx=Bottom-Slot,bank=BANK 0,manufacturer=Samsung,serial=91A3C0DE,asset=DIMM Asset,"
    "part=M471A1K43CB1-CTD,speed=2667",
]

def record(kind, handle, fields, strings):
    """An SMBIOS record: the header, the formatted fields after it (bytes)
    and the string set."""
    formatted = bytes([kind, 4 + len(fields)]) + handle.to_bytes(2, "little") + fields
    return formatted + b"".join(text.encode() + b"\0" for text in strings) + (b"\0" if strings else b"\0\0")


def word(value):
    return value.to_bytes(2, "little")


def battery(handle, serial, date):
    """A portable battery (type 22) with its SBDS serial number and date
    (year, month, day) and strings for location, manufacturer, device name
    and chemistry."""
    year, month, day = date
    packed = (year - 1980) << 9 | month << 5 | day
    fields = bytes([1, 2, 0, 0, 3, 2]) + word(5000) + word(11400) + bytes([0, 0xFF]) + word(serial) + \
        word(packed) + bytes([4, 1]) + bytes(4)
    return record(22, handle, fields, ["Primary", "Contoso", "Battery", "LION"])


def cache(handle, level, kind, kilobytes):
    """A cache (type 7): enabled, internal, at a level, of a system cache
    type (3 other, 4 instruction, 5 data, 6 unified), its size in KB."""
    configuration = 0x0180 | (level - 1)
    fields = bytes([1]) + word(configuration) + word(kilobytes) + word(kilobytes) + word(0x20) + word(0x20) + \
        bytes([0, 6, kind, 8])
    return record(7, handle, fields, [f"L{level}-Cache"])


def processor(handle, socket, caches, speed, version):
    """A central processor (type 4) whose L1, L2 and L3 cache handles are
    caches, with the CPUID signature of the QEMU model."""
    fields = bytes([1, 3, 0xC6, 2]) + (0x506E3).to_bytes(4, "little") + (0x078BFBFF).to_bytes(4, "little") + \
        bytes([3, 0x8A]) + word(100) + word(4800) + word(speed) + bytes([0x41, 0x3F]) + \
        b"".join(word(item) for item in caches) + bytes([4, 5, 6, 4, 4, 8]) + word(0xEC) + word(0xC6)
    return record(4, handle, fields, [socket, "Intel(R) Corporation", version, "To Be Filled", "CPU Asset",
                                      "CPU Part"])


# Records QEMU takes as binary files: two processors, each with its L1
# data and instruction, L2 and L3 caches, and two portable batteries.
# Given a type 4 file, QEMU makes no processor record of its own.
BINARY_RECORDS = [
    cache(0x0700, 1, 5, 32), cache(0x0701, 1, 4, 32), cache(0x0702, 2, 6, 256), cache(0x0703, 3, 6, 8192),
    cache(0x0710, 1, 5, 48), cache(0x0711, 1, 4, 32), cache(0x0712, 2, 6, 1280), cache(0x0713, 3, 6, 12288),
    processor(0x0400, "U3E1", (0x0700, 0x0702, 0x0703), 1900, "Intel(R) Core(TM) i7-8665U CPU @ 1.90GHz"),
    processor(0x0401, "U3E2", (0x0710, 0x0712, 0x0713), 2100, "Intel(R) Core(TM) i7-1185G7 @ 3.00GHz"),
    battery(0x1600, 1443, (2019, 3, 15)),
    battery(0x1601, 2187, (2020, 11, 2)),
]


# The flag variables the driver writes at start-up and the ones its
# information refresh writes.
STARTUP_VARIABLES = ("PlatformSupport", "SetupMiscMemFlags", "SetupMemFlags", "SecurityMemFlags",
                     "MudAndSysIdsDisplay", "RestoreApplyDisplay", "PwDisplay", "KqCpuFlags", "BiosInstallDate")
# What the refresh reads that the companion created in OVMF: given to the
# emulated notebook as it was.
REFRESH_INPUTS = ("KQ_TAGS", "FactoryConfig", "BuildId", "BornOnDate")
# The platform protocols that the driver reads at its start only: the
# emulated notebook has them from power-on, so the profile names them only
# when OVMF had them before the driver started (a companion dispatched after
# the driver installs them too late for the start-up variables).
START_PROTOCOLS = ("platform-info-block", "security-state", "smm-communication")
# The firmware's own protocol that must be EARLY: else the order of the
# handles tells nothing.
ORDER_WITNESS = "hii-database"
# Sections of the default profile that the run replaces.
REPLACED_SECTIONS = ("protocols", "smbios", "cpu", "clock")

# Differences that can't be removed: {("VAR", name) or ("INFO", item id):
# reason}. Printed as KNOWN lines; any other difference fails.
KNOWN_DIFFERENCES = {}

# Fewer filled information items than this: the driver didn't see the table.
MIN_FILLED = 40

ATTRIBUTE_NAMES = ((1, "NV"), (2, "BS"), (4, "RT"))


def read_probe(lines):
    """The probe's SMBIOS-... and SYSINFO lines as a dict of parts."""
    probe = {"tables": {}, "vars": {}, "info": {}, "protocols": {}, "cpu": None, "order": None}
    for line in lines:
        words = line.split(" ")
        if words[0] == "SMBIOS-TABLE" and len(words) == 3:
            probe["tables"][words[1]] = probe["tables"].get(words[1], "") + words[2]
        elif words[0] == "SMBIOS-CPU" and len(words) == 6:
            probe["cpu"] = [int(word, 16) for word in words[1:]]
        elif words[0] == "SMBIOS-VAR" and len(words) >= 4:
            probe["vars"][words[1]] = None if words[3] == "NONE" else \
                (words[2], int(words[3], 16), int(words[4]), words[5].lower() if len(words) > 5 else "")
        elif words[0] == "SYSINFO" and len(words) >= 2:
            probe["info"][int(words[1], 16)] = text_of_hex(words[2] if len(words) > 2 else "")
        elif words[0] == "PLATFORM-PROTOCOL" and len(words) >= 3:
            early = words[2:] == ["YES", "EARLY"]
            if words[1] == ORDER_WITNESS:
                probe["order"] = early
                continue
            probe["protocols"][words[1]] = early if words[1] in START_PROTOCOLS else words[2] == "YES"
    return probe


def text_of_hex(digits):
    if digits == "NONE":
        return None
    return "".join(chr(int(digits[at:at + 4], 16)) for at in range(0, len(digits) - 3, 4))


def sections_kept(profile_text):
    """The default profile without the sections the run replaces and
    without its preset variables."""
    kept, keep = [], True
    for line in profile_text.splitlines():
        header = re.match(r"\[([^\]]+)\]", line)
        if header:
            name = header.group(1)
            keep = name not in REPLACED_SECTIONS and not name.startswith("variable ")
        if keep:
            kept.append(line)
    return "\n".join(kept)


def install_time(value):
    """The BiosInstallDate of the run (an EFI_TIME) as a profile clock."""
    data = bytes.fromhex(value[3])
    year = data[0] | data[1] << 8
    return f"{year:04d}-{data[2]:02d}-{data[3]:02d} {data[4]:02d}:{data[5]:02d}:{data[6]:02d}"


def variable_section(name, value):
    guid, attributes, _, digits = value
    kinds = "+".join(label for bit, label in ATTRIBUTE_NAMES if attributes & bit)
    pairs = " ".join(digits[at:at + 2] for at in range(0, len(digits), 2))
    return f"[variable {name}]\nguid = {guid}\nattributes = {kinds}\nbytes = {pairs}\n"


def write_profile(probe, default_profile, directory):
    """The emulated notebook of the run, as a profile file; its path."""
    version = "3" if "3" in probe["tables"] else "2"
    with open(os.path.join(directory, "table.bin"), "wb") as file:
        file.write(bytes.fromhex(probe["tables"][version]))
    eax, ebx, ecx, edx, signature = probe["cpu"]
    parts = [sections_kept(run_ovmf.read_text(default_profile)),
             "[protocols]\n" + "".join(f"{key} = {'yes' if on else 'no'}\n" for key, on in probe["protocols"].items()),
             f"[cpu]\ncpuid-1 = {eax:#x} {ebx:#x} {ecx:#x} {edx:#x}\nmicrocode = {signature >> 32:#x}\n",
             f"[clock]\ntime = {install_time(probe['vars']['BiosInstallDate'])}\n",
             "[smbios]\nfile table.bin\n"]
    parts += [variable_section(name, probe["vars"][name]) for name in REFRESH_INPUTS if probe["vars"].get(name)]
    path = os.path.join(directory, "ovmf-run.profile")
    with open(path, "w") as file:
        file.write("\n".join(parts))
    return path


def run_setupsim(setupsim, profile, mode):
    result = subprocess.run([setupsim, "--no-nvram", "--platform", profile] + mode, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"setupsim {' '.join(mode)}: {result.stderr}")
    return result.stdout


def emulated_variables(dump):
    """{name: (guid, attributes, size, hex)} of setupsim --dump-vars."""
    found = {}
    for line in dump.splitlines():
        words = line.rsplit(" ", 4)
        if len(words) == 5:
            found[words[0]] = (words[1], int(words[2], 16), int(words[3]), words[4].lower())
    return found


def unquote(text):
    return re.sub(r"\\x([0-9A-Fa-f]{2})|\\(.)", lambda m: chr(int(m.group(1), 16)) if m.group(1) else m.group(2), text)


def emulated_info(dump):
    """{item id: text} of setupsim --dump-strings info."""
    found = {}
    for line in dump.splitlines():
        match = re.match(r'(0x[0-9A-Fa-f]+)  .* #\d+  "(.*)"$', line)
        if match:
            found[int(match.group(1), 16)] = unquote(match.group(2))
    return found


def compare(probe, variables, info):
    """(faults, known) lines."""
    pairs = [(("VAR", name), probe["vars"].get(name), variables.get(name)) for name in STARTUP_VARIABLES]
    pairs += [(("INFO", item), probe["info"].get(item), info.get(item))
              for item in sorted(set(probe["info"]) | set(info))]
    rows = [(key, f"{key[0]} {key[1] if isinstance(key[1], str) else hex(key[1])}", ovmf, emulated)
            for key, ovmf, emulated in pairs]
    return run_ovmf.differences(rows, KNOWN_DIFFERENCES)


def main(argv):
    arguments = run_ovmf.check_arguments(__doc__, ("--loader", "--volume", "--probe", "--setupsim", "--profile"),
                                         timeout=120, serial_log_required=True).parse_args(argv)
    if run_ovmf.skipped():
        return run_ovmf.SKIP_CODE
    with tempfile.TemporaryDirectory(prefix="setup-smbios-") as directory:
        extra = ["-vga", "none"] + CPU + [word for record in SMBIOS for word in ("-smbios", record)]
        for index, binary in enumerate(BINARY_RECORDS):
            path = os.path.join(directory, f"record-{index}.bin")
            with open(path, "wb") as file:
                file.write(binary)
            extra += ["-smbios", f"file={path}"]
        serial, ended, output = run_ovmf.boot(arguments.loader, None, arguments.probe, arguments.timeout,
                                              arguments.volume, extra, machine=MACHINE)
        run_ovmf.save_serial(arguments.serial_log, serial)
        probe = read_probe(run_ovmf.console_lines(serial))
        if not ended or not probe["tables"] or probe["cpu"] is None or not probe["info"] \
                or not probe["vars"].get("BiosInstallDate") or not probe["order"]:
            print(serial[-3000:])
            print(f"FAIL: the probe reported no SMBIOS table, processor, install date, information "
                  f"or handle order (the HII Database EARLY: {probe['order']}) "
                  f"(QEMU ended by itself: {ended})\n{output}")
            return 1
        profile = write_profile(probe, arguments.profile, directory)
        try:
            variables = emulated_variables(run_setupsim(arguments.setupsim, profile, ["--dump-vars"]))
            info = emulated_info(run_setupsim(arguments.setupsim, profile, ["--dump-strings", "info"]))
        except RuntimeError as error:
            print(f"FAIL: {error}")
            return 1
    faults, known = compare(probe, variables, info)
    if len(set(probe["tables"].values())) != 1:
        faults.append(f"the entry points' tables differ: {sorted(probe['tables'])}")
    filled = sum(1 for text in probe["info"].values() if text)
    if filled < MIN_FILLED:
        faults.append(f"only {filled} information items hold a text: the table was not read")
    for line in known:
        print(f"KNOWN {line}")
    for line in faults:
        print(f"FAIL {line}")
    print(f"SMBIOS entry points {', '.join(sorted(probe['tables']))}, one table of "
          f"{len(probe['tables']['3' if '3' in probe['tables'] else '2']) // 2} bytes; "
          f"{len(STARTUP_VARIABLES)} variables and {len(probe['info'])} information items compared "
          f"({filled} not empty); {len(faults)} faults, {len(known)} known differences")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
