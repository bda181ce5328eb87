// The emulated notebook's SMBIOS structure table: its check, the binary
// files a user may give it in, and the record syntax of the profile's
// [smbios] section.
//
// A structure table is its records back to back, each the formatted area
// (type, length, handle, fields) followed by its string set: the strings,
// each NUL-terminated, then one more NUL (a record without strings is
// followed by two NULs). It is what /sys/firmware/dmi/tables/DMI holds.
//
// The [smbios] section, one directive a line; '#' starts a comment:
//
//   file PATH            the records of a binary table file, PATH relative
//                        to the profile's directory: a raw structure table
//                        (/sys/firmware/dmi/tables/DMI) or a dmidecode
//                        --dump-bin file (an "_SM_", "_SM3_" or "_DMI_"
//                        entry point first)
//   include PATH         the directives of a text file, PATH relative to
//                        the directory of the file that includes it
//   record TYPE HANDLE   starts a record; numbers are decimal or 0x hex
//   byte|word|dword|qword VALUE
//                        a field of 1, 2, 4 or 8 bytes, little-endian
//   bytes HH HH ...      fields given as hexadecimal bytes
//   uuid 8-4-4-4-12      a 16-byte UUID, its first three parts
//                        little-endian as SMBIOS stores them
//   str TEXT             a string field: the byte holding the number of
//                        TEXT, which joins the record's string set; an
//                        empty TEXT ("") is the field 0, no string
//   string TEXT          a string of the set that no field names
//   end                  closes the record (optional)
//
// A field line may start with the field's offset as the SMBIOS reference
// writes it, "08h": the line is refused unless the field lands there.
// TEXT is either "quoted" (with \" and \\) or the rest of the line. The
// fields follow the 4-byte header in the order they come; the record's
// length is where they end. After the last record the section adds the
// end-of-table record (type 127) unless one is there; a file's own
// end-of-table record is dropped, so files and records may be mixed:
//
//   [smbios]
//   record 0 0x0000            # BIOS Information
//     04h str   "Contoso"      # Vendor
//     05h str   "N27 Ver. 01.07"
//     06h word  0xE800
//     08h str   "05/14/2023"
//   end
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace emu {

// One record of a structure table.
struct SmbiosRecordSpan {
  size_t Offset = 0;  // of the header in the table
  size_t Size = 0;    // formatted area and string set
  uint8_t Type = 0;
  uint8_t Length = 0;  // of the formatted area
  uint16_t Handle = 0;
};

// The records of Table, up to and with the end-of-table record (type 127)
// or the table's end; what follows an end-of-table record is not part of
// the table. A record whose length is below 4, whose formatted area or
// string set runs past the end of the table, whose strings hold a control
// character (below 0x20, or 0x7F), or whose handle an earlier record has,
// is refused: false, and Error says "offset 0x..: reason".
bool SplitSmbiosTable(const std::vector<uint8_t> &Table, std::vector<SmbiosRecordSpan> &Records, std::string &Error);
bool CheckSmbiosTable(const std::vector<uint8_t> &Table, std::string &Error);

// The structure table of a binary file: the table that the entry point at
// the file's start places when there is one ("_SM3_", "_SM_", "_DMI_"; its
// checksum must hold, and that of the intermediate "_DMI_" part of "_SM_";
// its table must lie in the file; the structure count of "_SM_" and
// "_DMI_" must be the number of records walked, the end-of-table record
// included), else the whole file. The table must be sound (SplitSmbiosTable) and hold a record. On
// a fault: false, and Error names the file, the offset and the reason.
bool LoadSmbiosFile(const std::filesystem::path &Path, std::vector<uint8_t> &Table, std::string &Error);

// Writes Table as a dmidecode --dump-bin file: an SMBIOS 3.0 entry point at
// offset 0 and the table at offset 0x20.
bool WriteSmbiosDumpFile(const std::filesystem::path &Path, const std::vector<uint8_t> &Table, std::string &Error);

// The profile's [smbios] section, its lines as (line number, text), as a
// structure table appended to Table. On a fault: false, and Error is
// "line N: reason": the reason names the file and offset of a refused
// binary table, and a fault in an included file reads
// "line N: FILE:M: reason".
bool ParseSmbiosProfileSection(const std::vector<std::pair<int, std::string>> &Lines,
                               const std::filesystem::path &ProfileDir, std::vector<uint8_t> &Table,
                               std::string &Error);

}  // namespace emu
