// The SMM communication regions: finding the platform's region table,
// taking regions from it for one request and giving them back.
#include "lib/DriverBindings.h"
#include "lib/Memory.h"
#include "lib/SmmChannel.h"

// The entries this driver has marked in use and not yet given back.
MODULE_STATE static UINT32 TakenEntries[SMM_TAKEN_ENTRY_CAPACITY];
MODULE_STATE static UINTN TakenCount;

namespace {

EFI_MEMORY_DESCRIPTOR *RegionEntry(SMM_COMMUNICATION_REGION_TABLE *Table, UINT32 Index) {
  UINT8 *Entries = reinterpret_cast<UINT8 *>(Table) + SMM_REGION_ENTRY_OFFSET;
  return reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(Entries + (UINTN)Index * SMM_REGION_ENTRY_STRIDE);
}

// Whether the region's pages hold Size bytes. Counting in pages keeps a
// platform's page count from overflowing the byte count.
bool RegionHolds(const EFI_MEMORY_DESCRIPTOR *Entry, UINTN Size) {
  const UINT64 PagesNeeded = Size / EFI_PAGE_SIZE + (Size % EFI_PAGE_SIZE != 0 ? 1 : 0);
  return Entry->NumberOfPages >= PagesNeeded;
}

}  // namespace

EFI_STATUS FindSmmRegionTable(SMM_COMMUNICATION_REGION_TABLE **Table) {
  if (Table == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Table = NULL;
  if (gST == NULL || gST->ConfigurationTable == NULL) {
    return EFI_NOT_FOUND;
  }
  for (UINTN Index = 0; Index < gST->NumberOfTableEntries; Index++) {
    const EFI_CONFIGURATION_TABLE *Entry = &gST->ConfigurationTable[Index];
    if (GuidEquals(Entry->VendorGuid, gEdkiiPiSmmCommunicationRegionTableGuid)) {
      *Table = static_cast<SMM_COMMUNICATION_REGION_TABLE *>(Entry->VendorTable);
      return *Table == NULL ? EFI_NOT_FOUND : EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

// An entry is taken only while there is room to remember it, so that every
// entry marked here is given back.
EFI_STATUS AcquireSmmRegion(VOID **Region, UINTN Size) {
  if (Region == NULL || Size == 0) {
    return EFI_INVALID_PARAMETER;
  }
  SMM_COMMUNICATION_REGION_TABLE *Table = NULL;
  if (EFI_ERROR(FindSmmRegionTable(&Table)) || TakenCount == SMM_TAKEN_ENTRY_CAPACITY) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINT32 Index = SMM_REGION_FIRST_ENTRY; Index < Table->NumberOfEntries; Index++) {
    EFI_MEMORY_DESCRIPTOR *Entry = RegionEntry(Table, Index);
    if (Entry->Type != EfiConventionalMemory || !RegionHolds(Entry, Size)) {
      continue;
    }
    Entry->Type = EfiReservedMemoryType;
    TakenEntries[TakenCount++] = Index;
    VOID *Memory = reinterpret_cast<VOID *>((UINTN)Entry->PhysicalStart);
    MemZero(Memory, Size);
    *Region = Memory;
    return EFI_SUCCESS;
  }
  return EFI_OUT_OF_RESOURCES;
}

EFI_STATUS AcquireSmmRegionCopy(VOID **Region, UINTN Size, const VOID *Source) {
  if (Region == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  VOID *Memory = NULL;
  EFI_STATUS Status = AcquireSmmRegion(&Memory, Size);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Source != NULL) {
    MemMove(Memory, Source, Size);
  }
  *Region = Memory;
  return EFI_SUCCESS;
}

// An entry beyond the table's current end (the platform shrank it) is not
// written.
VOID ReleaseSmmRegions() {
  SMM_COMMUNICATION_REGION_TABLE *Table = NULL;
  if (EFI_ERROR(FindSmmRegionTable(&Table))) {
    return;
  }
  for (UINTN Taken = 0; Taken < TakenCount; Taken++) {
    if (TakenEntries[Taken] < Table->NumberOfEntries) {
      RegionEntry(Table, TakenEntries[Taken])->Type = EfiConventionalMemory;
    }
  }
  TakenCount = 0;
}
