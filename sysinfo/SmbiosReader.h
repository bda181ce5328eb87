// Reading SMBIOS records in place, never past the record.
//
// The SMBIOS protocol hands out a record as a bare pointer. A record is
// read only as far as the driver knows it to extend:
//   - inside a structure table that an SMBIOS entry point of the EFI
//     configuration table publishes, up to that table's end;
//   - and in any case no further than SMBIOS_RECORD_MAX_SPAN bytes from
//     the record's start.
// A record whose header or formatted area does not fit in that bound is
// passed over. Its strings end at the empty string that closes the set;
// a string that would run past the bound is missing. A field that lies
// beyond the formatted area (a record of an older SMBIOS version is
// shorter) is absent, not read.
#pragma once

#include "platform/Smbios.h"

// The longest structure table a 32-bit entry point can describe; no record
// of such a table is longer.
#define SMBIOS_RECORD_MAX_SPAN 0xFFFFu

// Handles are 16 bits and two values are reserved, so no table holds more
// records; a walk stops here even if GetNext never fails.
#define SMBIOS_WALK_MAX_RECORDS 0xFFFEu

// The structure tables the entry points publish, as address ranges.
struct SMBIOS_TABLE_RANGE {
  UINTN Start;
  UINTN End;  // one past the last byte
};
#define SMBIOS_TABLE_RANGE_COUNT 2
struct SMBIOS_TABLE_BOUNDS {
  SMBIOS_TABLE_RANGE Ranges[SMBIOS_TABLE_RANGE_COUNT];
  UINTN Count;
};

struct SMBIOS_STRING_SET {
  const CHAR8 *Start;  // first byte after the formatted area
  UINTN Size;          // bytes that may be read from Start
};

struct SMBIOS_RECORD {
  const UINT8 *Bytes;  // the formatted area, header first
  UINTN Length;        // of the formatted area
  SMBIOS_STRING_SET Strings;
};

// The structure tables of the SMBIOS entry points in the configuration
// table of gST (none when there is no system table).
SMBIOS_TABLE_BOUNDS FindSmbiosTableBounds();

// Opens the record at Header within Bounds; FALSE when it does not fit.
BOOLEAN SmbiosRecordOpen(const EFI_SMBIOS_TABLE_HEADER *Header, const SMBIOS_TABLE_BOUNDS *Bounds,
                         SMBIOS_RECORD *Record);

inline UINT8 SmbiosRecordType(const SMBIOS_RECORD *Record) { return Record->Bytes[0]; }
inline UINT16 SmbiosRecordHandle(const SMBIOS_RECORD *Record) {
  return (UINT16)(Record->Bytes[2] | (Record->Bytes[3] << 8));
}

// Whether Size bytes at Offset lie inside the formatted area.
BOOLEAN SmbiosFieldPresent(const SMBIOS_RECORD *Record, UINTN Offset, UINTN Size);

// Little-endian fields; Absent when the field lies beyond the formatted area.
UINT8 SmbiosByte(const SMBIOS_RECORD *Record, UINTN Offset);
UINT16 SmbiosWord(const SMBIOS_RECORD *Record, UINTN Offset, UINT16 Absent = 0);
UINT32 SmbiosDword(const SMBIOS_RECORD *Record, UINTN Offset);

// String Number of StringSet, 1-based, widened to UCS-2 into a new buffer
// in *Text; Number 0 gives an empty string. A string that is not in the
// set, empty or unterminated gives none. Always EFI_SUCCESS: the caller
// tests the text.
EFI_STATUS ReadSmbiosString(const SMBIOS_STRING_SET *StringSet, UINTN Number, CHAR16 **Text);

// The string that the string field at Offset names, or none when the field
// is absent or the string is missing.
CHAR16 *ReadSmbiosStringField(const SMBIOS_RECORD *Record, UINTN Offset);

// Walks every record from the start, handing each one that opens to
// Visit, until GetNext fails.
typedef VOID (*SMBIOS_RECORD_VISITOR)(VOID *Context, const SMBIOS_RECORD *Record);
VOID WalkSmbiosRecords(EFI_SMBIOS_PROTOCOL *Smbios, SMBIOS_RECORD_VISITOR Visit, VOID *Context);
