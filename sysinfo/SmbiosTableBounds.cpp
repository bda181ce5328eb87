// Where the published SMBIOS structure tables lie, from the entry points
// in the EFI configuration table. An entry point bounds the records only
// once its anchors, length and checksums hold; any other is passed over,
// and the records it would have bounded are read within the fixed span.
#include "lib/Memory.h"
#include "platform/Smbios.h"
#include "startup/Setup.h"
#include "sysinfo/SmbiosReader.h"

static const CHAR8 Anchor32[4] = {'_', 'S', 'M', '_'};
static const CHAR8 IntermediateAnchor32[5] = {'_', 'D', 'M', 'I', '_'};
static const CHAR8 Anchor64[5] = {'_', 'S', 'M', '3', '_'};

// The 32-bit entry point is 0x1F bytes; SMBIOS 2.1 declared it as 0x1E,
// and such entry points are still met. Neither length reaches past the
// record, so the checksum never reads beyond it.
#define ENTRY_POINT_32_SHORT_LENGTH 0x1E
#define INTERMEDIATE_ENTRY_POINT_LENGTH 0x0F

static BOOLEAN BytesSumToZero(const VOID *Bytes, UINTN Length) {
  UINT8 Sum = 0;
  for (UINTN Index = 0; Index < Length; Index++) {
    Sum = (UINT8)(Sum + ((const UINT8 *)Bytes)[Index]);
  }
  return Sum == 0;
}

// A range that would wrap the address space is refused with the rest.
static VOID AddRange(SMBIOS_TABLE_BOUNDS *Bounds, UINT64 Address, UINT64 Size) {
  if (Address == 0 || Size == 0 || Size > ~Address || Bounds->Count >= SMBIOS_TABLE_RANGE_COUNT) {
    return;
  }
  Bounds->Ranges[Bounds->Count].Start = (UINTN)Address;
  Bounds->Ranges[Bounds->Count].End = (UINTN)(Address + Size);
  Bounds->Count++;
}

// The anchor is compared first, so that the length byte is read only from
// what is an entry point of this kind.
static BOOLEAN EntryPoint32Holds(const SMBIOS_ENTRY_POINT_32 *EntryPoint) {
  if (MemCompare(EntryPoint->AnchorString, Anchor32, sizeof(Anchor32)) != 0) {
    return FALSE;
  }
  UINTN Length = EntryPoint->EntryPointLength;
  if (Length != ENTRY_POINT_32_SHORT_LENGTH && Length != sizeof(SMBIOS_ENTRY_POINT_32)) {
    return FALSE;
  }
  return BytesSumToZero(EntryPoint, Length) &&
         MemCompare(EntryPoint->IntermediateAnchorString, IntermediateAnchor32, sizeof(IntermediateAnchor32)) == 0 &&
         BytesSumToZero(EntryPoint->IntermediateAnchorString, INTERMEDIATE_ENTRY_POINT_LENGTH);
}

static BOOLEAN EntryPoint64Holds(const SMBIOS_ENTRY_POINT_64 *EntryPoint) {
  return MemCompare(EntryPoint->AnchorString, Anchor64, sizeof(Anchor64)) == 0 &&
         EntryPoint->EntryPointLength == sizeof(SMBIOS_ENTRY_POINT_64) &&
         BytesSumToZero(EntryPoint, sizeof(SMBIOS_ENTRY_POINT_64));
}

static VOID AddEntryPoint32(SMBIOS_TABLE_BOUNDS *Bounds, const SMBIOS_ENTRY_POINT_32 *EntryPoint) {
  if (EntryPoint32Holds(EntryPoint)) {
    AddRange(Bounds, EntryPoint->TableAddress, EntryPoint->TableLength);
  }
}

static VOID AddEntryPoint64(SMBIOS_TABLE_BOUNDS *Bounds, const SMBIOS_ENTRY_POINT_64 *EntryPoint) {
  if (EntryPoint64Holds(EntryPoint)) {
    AddRange(Bounds, EntryPoint->TableAddress, EntryPoint->TableMaximumSize);
  }
}

SMBIOS_TABLE_BOUNDS FindSmbiosTableBounds() {
  SMBIOS_TABLE_BOUNDS Bounds;
  MemZero(&Bounds, sizeof(Bounds));
  if (gST == NULL || gST->ConfigurationTable == NULL) {
    return Bounds;
  }
  for (UINTN Index = 0; Index < gST->NumberOfTableEntries; Index++) {
    const EFI_CONFIGURATION_TABLE *Entry = &gST->ConfigurationTable[Index];
    if (Entry->VendorTable == NULL) {
      continue;
    }
    if (GuidEquals(Entry->VendorGuid, gSmbios3TableGuid)) {
      AddEntryPoint64(&Bounds, (const SMBIOS_ENTRY_POINT_64 *)Entry->VendorTable);
    } else if (GuidEquals(Entry->VendorGuid, gSmbiosTableGuid)) {
      AddEntryPoint32(&Bounds, (const SMBIOS_ENTRY_POINT_32 *)Entry->VendorTable);
    }
  }
  return Bounds;
}
