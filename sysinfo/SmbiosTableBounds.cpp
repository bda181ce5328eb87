// Where the published SMBIOS structure tables lie, from the entry points
// in the EFI configuration table.
#include "lib/Memory.h"
#include "platform/Smbios.h"
#include "startup/Setup.h"
#include "sysinfo/SmbiosReader.h"

static const CHAR8 Anchor32[4] = {'_', 'S', 'M', '_'};
static const CHAR8 IntermediateAnchor32[5] = {'_', 'D', 'M', 'I', '_'};
static const CHAR8 Anchor64[5] = {'_', 'S', 'M', '3', '_'};

static VOID AddRange(SMBIOS_TABLE_BOUNDS *Bounds, UINT64 Address, UINT64 Size) {
  if (Address == 0 || Size == 0 || Bounds->Count >= SMBIOS_TABLE_RANGE_COUNT) {
    return;
  }
  Bounds->Ranges[Bounds->Count].Start = (UINTN)Address;
  Bounds->Ranges[Bounds->Count].End = (UINTN)(Address + Size);
  Bounds->Count++;
}

static VOID AddEntryPoint32(SMBIOS_TABLE_BOUNDS *Bounds, const SMBIOS_ENTRY_POINT_32 *EntryPoint) {
  if (MemCompare(EntryPoint->AnchorString, Anchor32, sizeof(Anchor32)) == 0 &&
      MemCompare(EntryPoint->IntermediateAnchorString, IntermediateAnchor32, sizeof(IntermediateAnchor32)) == 0) {
    AddRange(Bounds, EntryPoint->TableAddress, EntryPoint->TableLength);
  }
}

static VOID AddEntryPoint64(SMBIOS_TABLE_BOUNDS *Bounds, const SMBIOS_ENTRY_POINT_64 *EntryPoint) {
  if (MemCompare(EntryPoint->AnchorString, Anchor64, sizeof(Anchor64)) == 0) {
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
