/*
 * Publishes a configuration table that describes memory regions for communication with SMM.
 * Nothing is built when such a table already exists or when the SMM communication protocol is
 * absent. Otherwise the table is allocated, its entries get their pages, and it is installed last;
 * a failure on the way gives back what was allocated. After success the table and pages stay
 * allocated, because the system table refers to them.
 */
#include "firmware/companion/SmmRegions.h"

namespace {

// Pages per entry: five in all, or 20480 bytes with 4 KiB pages.
const UINT64 RegionPages[SMM_REGION_TABLE_ENTRIES] = {1, 1, 2, 1};
constexpr UINT32 RegionCount = SMM_REGION_TABLE_ENTRIES;
constexpr UINTN TableSize = SMM_REGION_ENTRY_OFFSET + RegionCount * SMM_REGION_ENTRY_STRIDE;

// Steps in bytes by the stride that the table announces as DescriptorSize, so the result does not
// depend on the size of the descriptor structure.
EFI_MEMORY_DESCRIPTOR *TableEntry(SMM_COMMUNICATION_REGION_TABLE *Table, UINT32 Index) {
  return (EFI_MEMORY_DESCRIPTOR *)((UINT8 *)Table + SMM_REGION_ENTRY_OFFSET + Index * SMM_REGION_ENTRY_STRIDE);
}

VOID ZeroBytes(VOID *Buffer, UINTN Size) {
  for (UINTN Index = 0; Index < Size; Index++) {
    ((volatile UINT8 *)Buffer)[Index] = 0;
  }
}

// Frees the regions of the first Count entries.
VOID FreeRegions(EFI_BOOT_SERVICES *Boot, SMM_COMMUNICATION_REGION_TABLE *Table, UINT32 Count) {
  for (UINT32 Index = 0; Index < Count; Index++) {
    const EFI_MEMORY_DESCRIPTOR *Entry = TableEntry(Table, Index);
    Boot->FreePages(Entry->PhysicalStart, (UINTN)Entry->NumberOfPages);
  }
}

// Gives every entry its own zeroed pages, free for a caller to take.
EFI_STATUS FillEntries(EFI_BOOT_SERVICES *Boot, SMM_COMMUNICATION_REGION_TABLE *Table) {
  for (UINT32 Index = 0; Index < RegionCount; Index++) {
    EFI_PHYSICAL_ADDRESS Start = 0;
    const EFI_STATUS Status =
        Boot->AllocatePages(AllocateAnyPages, SMM_REGION_MEMORY_TYPE, (UINTN)RegionPages[Index], &Start);
    if (Status != EFI_SUCCESS) {
      // Entry Index has no pages yet, so only those before it are freed: a failure at index 2
      // releases entries 0 and 1.
      FreeRegions(Boot, Table, Index);
      return Status;
    }
    ZeroBytes((VOID *)(UINTN)Start, (UINTN)RegionPages[Index] * EFI_PAGE_SIZE);
    EFI_MEMORY_DESCRIPTOR *Entry = TableEntry(Table, Index);
    // Describes the region as free to its users, although the pages themselves are allocated with
    // SMM_REGION_MEMORY_TYPE.
    Entry->Type = EfiConventionalMemory;
    Entry->PhysicalStart = Start;
    Entry->VirtualStart = 0;
    Entry->NumberOfPages = RegionPages[Index];
    Entry->Attribute = 0;
  }
  return EFI_SUCCESS;
}

EFI_STATUS BuildAndInstallTable(EFI_BOOT_SERVICES *Boot) {
  SMM_COMMUNICATION_REGION_TABLE *Table = NULL;
  EFI_STATUS Status = Boot->AllocatePool(SMM_REGION_MEMORY_TYPE, TableSize, (VOID **)&Table);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  ZeroBytes(Table, TableSize);
  Table->Version = SMM_REGION_TABLE_VERSION;
  Table->NumberOfEntries = RegionCount;
  Table->DescriptorSize = SMM_REGION_ENTRY_STRIDE;
  Status = FillEntries(Boot, Table);
  if (Status == EFI_SUCCESS) {
    // The table is installed once it is complete, since others can find it from this moment on.
    Status = Boot->InstallConfigurationTable(&gEdkiiPiSmmCommunicationRegionTableGuid, Table);
    if (Status != EFI_SUCCESS) {
      // FillEntries frees its own pages when it fails, so they are released here only for a failed
      // install. The table's own buffer is freed below in both cases.
      FreeRegions(Boot, Table, RegionCount);
    }
  }
  if (Status != EFI_SUCCESS) {
    Boot->FreePool(Table);
  }
  return Status;
}

}  // namespace

SMM_COMMUNICATION_REGION_TABLE *FindSmmRegionTableIn(EFI_SYSTEM_TABLE *SystemTable) {
  for (UINTN Index = 0; Index < SystemTable->NumberOfTableEntries; Index++) {
    const EFI_CONFIGURATION_TABLE &Entry = SystemTable->ConfigurationTable[Index];
    if (GuidEquals(Entry.VendorGuid, gEdkiiPiSmmCommunicationRegionTableGuid)) {
      return (SMM_COMMUNICATION_REGION_TABLE *)Entry.VendorTable;
    }
  }
  return NULL;
}

EFI_STATUS PublishSmmRegionTable(EFI_SYSTEM_TABLE *SystemTable, SMM_REGIONS_OUTCOME *Outcome) {
  if (FindSmmRegionTableIn(SystemTable) != NULL) {
    *Outcome = SmmRegionsPresent;
    return EFI_SUCCESS;
  }
  VOID *Communication = NULL;
  EFI_BOOT_SERVICES *Boot = SystemTable->BootServices;
  // Serves only as a test for the protocol's presence; the interface is not used. Its absence
  // counts as success, and Outcome tells the caller why no table was made.
  if (Boot->LocateProtocol(&gEfiSmmCommunicationProtocolGuid, NULL, &Communication) != EFI_SUCCESS) {
    *Outcome = SmmRegionsNoSmm;
    return EFI_SUCCESS;
  }
  *Outcome = SmmRegionsPublished;
  return BuildAndInstallTable(Boot);
}
