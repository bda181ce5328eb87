// SMBIOS records read in place: the bound of a record, its fields and its
// strings.
#include "sysinfo/SmbiosReader.h"

#include "lib/Memory.h"
#include "lib/Pool.h"
#include "lib/Ucs2String.h"

// How many bytes from Address belong to the record at most: up to the end
// of a published table that holds it, never more than the maximum span.
// A record outside every published table (the protocol may keep its own
// copies) is bounded by the span alone.
static UINTN RecordLimit(UINTN Address, const SMBIOS_TABLE_BOUNDS *Bounds) {
  UINTN Limit = SMBIOS_RECORD_MAX_SPAN;
  for (UINTN Index = 0; Bounds != NULL && Index < Bounds->Count; Index++) {
    const SMBIOS_TABLE_RANGE *Range = &Bounds->Ranges[Index];
    if (Address >= Range->Start && Address < Range->End && Range->End - Address < Limit) {
      Limit = Range->End - Address;
    }
  }
  return Limit;
}

BOOLEAN SmbiosRecordOpen(const EFI_SMBIOS_TABLE_HEADER *Header, const SMBIOS_TABLE_BOUNDS *Bounds,
                         SMBIOS_RECORD *Record) {
  if (Header == NULL) {
    return FALSE;
  }
  UINTN Limit = RecordLimit((UINTN)Header, Bounds);
  if (Limit < sizeof(EFI_SMBIOS_TABLE_HEADER)) {
    return FALSE;
  }
  UINTN Length = Header->Length;
  if (Length < sizeof(EFI_SMBIOS_TABLE_HEADER) || Length > Limit) {
    return FALSE;
  }
  Record->Bytes = (const UINT8 *)Header;
  Record->Length = Length;
  Record->Strings.Start = (const CHAR8 *)Record->Bytes + Length;
  Record->Strings.Size = Limit - Length;
  return TRUE;
}

BOOLEAN SmbiosFieldPresent(const SMBIOS_RECORD *Record, UINTN Offset, UINTN Size) {
  return Offset <= Record->Length && Size <= Record->Length - Offset;
}

UINT8 SmbiosByte(const SMBIOS_RECORD *Record, UINTN Offset) {
  return SmbiosFieldPresent(Record, Offset, 1) ? Record->Bytes[Offset] : 0;
}

UINT16 SmbiosWord(const SMBIOS_RECORD *Record, UINTN Offset, UINT16 Absent) {
  return SmbiosFieldPresent(Record, Offset, 2) ? (UINT16)ReadLittleEndian(Record->Bytes + Offset, 2) : Absent;
}

UINT32 SmbiosDword(const SMBIOS_RECORD *Record, UINTN Offset) {
  return SmbiosFieldPresent(Record, Offset, 4) ? ReadLittleEndian(Record->Bytes + Offset, 4) : 0;
}

// The characters before the terminator among the first Limit bytes; Limit
// when there is none.
static UINTN BoundedAsciiLength(const CHAR8 *Text, UINTN Limit) {
  UINTN Length = 0;
  while (Length < Limit && Text[Length] != '\0') {
    Length++;
  }
  return Length;
}

static CHAR16 *WidenString(const CHAR8 *Source, UINTN Length) {
  CHAR16 *Text = (CHAR16 *)PoolAlloc((Length + 1) * sizeof(CHAR16));
  if (Text != NULL && EFI_ERROR(AsciiToUcs2(Source, Text, Length + 1))) {
    PoolFreeAndClear(&Text);
  }
  return Text;
}

EFI_STATUS ReadSmbiosString(const SMBIOS_STRING_SET *StringSet, UINTN Number, CHAR16 **Text) {
  if (Text == NULL) {
    return EFI_SUCCESS;
  }
  *Text = NULL;
  if (Number == 0) {
    *Text = (CHAR16 *)PoolAllocZeroed(sizeof(CHAR16));
    return EFI_SUCCESS;
  }
  const CHAR8 *Cursor = StringSet->Start;
  UINTN Left = StringSet->Size;
  for (UINTN Index = 1;; Index++) {
    UINTN Length = BoundedAsciiLength(Cursor, Left);
    // An empty string closes the set; no terminator before the bound means
    // the string runs past the record.
    if (Length == 0 || Length == Left) {
      return EFI_SUCCESS;
    }
    if (Index == Number) {
      *Text = WidenString(Cursor, Length);
      return EFI_SUCCESS;
    }
    Cursor += Length + 1;
    Left -= Length + 1;
  }
}

CHAR16 *ReadSmbiosStringField(const SMBIOS_RECORD *Record, UINTN Offset) {
  CHAR16 *Text = NULL;
  if (SmbiosFieldPresent(Record, Offset, 1)) {
    ReadSmbiosString(&Record->Strings, Record->Bytes[Offset], &Text);
  }
  return Text;
}
