// The early part's SMM communication-region table: published only where
// SMM Communication is present and no table is, in the layout the Setup
// driver reads, and nothing left behind when the firmware refuses memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "firmware/companion/SmmRegions.h"

namespace {

// A boot-services table with the few members the table needs, over host
// memory; AllocatePages fails from its FailPagesAt-th call on.
struct FakeFirmware {
  // Value-initialised, so a service that SetUp does not fill in stays a null pointer.
  EFI_BOOT_SERVICES Boot{};
  EFI_SYSTEM_TABLE System{};
  // Owns the array that System.ConfigurationTable points into.
  std::vector<EFI_CONFIGURATION_TABLE> Tables;
  std::map<UINT64, UINTN> Pages;  // address -> pages, still allocated
  // Address to memory type, for pool buffers still allocated.
  std::map<VOID *, EFI_MEMORY_TYPE> Pools;
  // One entry for each successful page allocation; freeing does not remove it.
  std::vector<EFI_MEMORY_TYPE> PageTypes;
  bool HasSmm = true;
  // Zero-based number of the AllocatePages call to refuse. PagesCalls counts up from 0, so -1
  // matches no call.
  int FailPagesAt = -1;
  int PagesCalls = 0;
  EFI_SMM_COMMUNICATION_PROTOCOL Communication{};
};

// The boot services carry no context argument, so the fakes reach their state through this
// pointer. SetUp sets it before any fake runs, and TearDown clears it.
FakeFirmware *Firmware;

EFI_STATUS EFIAPI FakeAllocatePages(EFI_ALLOCATE_TYPE, EFI_MEMORY_TYPE Type, UINTN Count, EFI_PHYSICAL_ADDRESS *At) {
  // The count goes up on refused calls too, so the numbering follows the calls made and not the
  // successes.
  if (Firmware->PagesCalls++ == Firmware->FailPagesAt) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Gives page-aligned addresses as the real service does; the size is a whole multiple of the
  // alignment.
  VOID *Memory = std::aligned_alloc(EFI_PAGE_SIZE, Count * EFI_PAGE_SIZE);
  std::memset(Memory, 0xA5, Count * EFI_PAGE_SIZE);  // not zero, as firmware memory may be
  *At = (EFI_PHYSICAL_ADDRESS)(UINTN)Memory;
  Firmware->Pages[*At] = Count;
  Firmware->PageTypes.push_back(Type);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFreePages(EFI_PHYSICAL_ADDRESS At, UINTN Count) {
  auto Found = Firmware->Pages.find(At);
  // Both address and count must match the allocation. A mismatched free leaves the entry in Pages,
  // where the tests for an empty map find it.
  if (Found == Firmware->Pages.end() || Found->second != Count) {
    return EFI_NOT_FOUND;
  }
  std::free((VOID *)(UINTN)At);
  Firmware->Pages.erase(Found);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeAllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  *Buffer = std::malloc(Size);
  // Filled with a non-zero byte so that a table field left unset, such as Reserved, does not pass
  // for zero.
  std::memset(*Buffer, 0xA5, Size);
  Firmware->Pools[*Buffer] = Type;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFreePool(VOID *Buffer) {
  // An unknown or already freed buffer erases nothing and is turned away before std::free sees it.
  if (Firmware->Pools.erase(Buffer) == 0) {
    return EFI_INVALID_PARAMETER;
  }
  std::free(Buffer);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeLocateProtocol(const EFI_GUID *Guid, VOID *, VOID **Interface) {
  if (!Firmware->HasSmm || !GuidEquals(*Guid, gEfiSmmCommunicationProtocolGuid)) {
    return EFI_NOT_FOUND;
  }
  *Interface = &Firmware->Communication;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeInstallConfigurationTable(const EFI_GUID *Guid, VOID *Table) {
  Firmware->Tables.push_back({*Guid, Table});
  // push_back may move the array, so the pointer has to be taken again after each installation,
  // along with the count.
  Firmware->System.ConfigurationTable = Firmware->Tables.data();
  Firmware->System.NumberOfTableEntries = Firmware->Tables.size();
  return EFI_SUCCESS;
}

class EarlySmmRegionTable : public ::testing::Test {
 protected:
  // Fills in the six services the fakes provide. Code under test that calls another boot service
  // would go through a null pointer.
  void SetUp() override {
    Firmware = &Fake;
    Fake.Boot.AllocatePages = FakeAllocatePages;
    Fake.Boot.FreePages = FakeFreePages;
    Fake.Boot.AllocatePool = FakeAllocatePool;
    Fake.Boot.FreePool = FakeFreePool;
    Fake.Boot.LocateProtocol = FakeLocateProtocol;
    Fake.Boot.InstallConfigurationTable = FakeInstallConfigurationTable;
    Fake.System.BootServices = &Fake.Boot;
  }
  void TearDown() override {
    // After a successful publication the regions and the table are still allocated, so they are
    // released here.
    for (auto &[At, Count] : Fake.Pages) std::free((VOID *)(UINTN)At);
    for (auto &[Buffer, Type] : Fake.Pools) std::free(Buffer);
    Firmware = nullptr;
  }

  EFI_STATUS Publish(SMM_REGIONS_OUTCOME *Outcome) { return PublishSmmRegionTable(&Fake.System, Outcome); }

  static const EFI_MEMORY_DESCRIPTOR &Entry(const SMM_COMMUNICATION_REGION_TABLE *Table, UINT32 Index) {
    // Steps in bytes by the entry stride instead of indexing an array, so entry 2 lies at the
    // entry offset plus twice the stride, whatever the size of the descriptor type.
    return *reinterpret_cast<const EFI_MEMORY_DESCRIPTOR *>(reinterpret_cast<const UINT8 *>(Table) +
                                                            SMM_REGION_ENTRY_OFFSET + Index * SMM_REGION_ENTRY_STRIDE);
  }

  FakeFirmware Fake;
};

TEST_F(EarlySmmRegionTable, PublishedInTheLayoutTheDriverReadsOverZeroedRegionsOfTheirOwn) {
  // Starts at a value other than the expected one, so the check proves that the call wrote it.
  SMM_REGIONS_OUTCOME Outcome = SmmRegionsNoSmm;
  ASSERT_EQ(Publish(&Outcome), EFI_SUCCESS);
  EXPECT_EQ(Outcome, SmmRegionsPublished);
  ASSERT_EQ(Fake.Tables.size(), 1u);
  const auto *Table = static_cast<const SMM_COMMUNICATION_REGION_TABLE *>(Fake.Tables[0].VendorTable);
  ASSERT_EQ(FindSmmRegionTableIn(&Fake.System), Table);
  EXPECT_EQ(Table->Version, (UINT32)SMM_REGION_TABLE_VERSION);
  EXPECT_EQ(Table->NumberOfEntries, 4u);
  EXPECT_EQ(Table->DescriptorSize, 40u);
  EXPECT_EQ(Table->Reserved, 0u);
  // at() throws for an address not in the map, so this also shows that the table came from
  // AllocatePool.
  EXPECT_EQ(Fake.Pools.at(const_cast<SMM_COMMUNICATION_REGION_TABLE *>(Table)), SMM_REGION_MEMORY_TYPE);

  // Four regions over five pages; the order matters, as the third is the one with two pages.
  const UINT64 ExpectedPages[] = {1, 1, 2, 1};
  for (UINT32 Index = 0; Index < 4; Index++) {
    const EFI_MEMORY_DESCRIPTOR &Region = Entry(Table, Index);
    SCOPED_TRACE(Index);
    // The entry describes its region as conventional memory, although the pages themselves are
    // allocated as SMM_REGION_MEMORY_TYPE, which is checked at the end.
    EXPECT_EQ(Region.Type, (UINT32)EfiConventionalMemory);
    EXPECT_EQ(Region.NumberOfPages, ExpectedPages[Index]);
    EXPECT_EQ(Region.VirtualStart, 0u);
    EXPECT_EQ(Region.Attribute, 0u);
    ASSERT_EQ(Fake.Pages.count(Region.PhysicalStart), 1u);  // its own allocation
    EXPECT_EQ(Fake.Pages.at(Region.PhysicalStart), ExpectedPages[Index]);
    const auto *Bytes = reinterpret_cast<const UINT8 *>((UINTN)Region.PhysicalStart);
    const std::vector<UINT8> Zeros(Region.NumberOfPages * EFI_PAGE_SIZE, 0);
    // FakeAllocatePages hands out pages full of 0xA5, so zeros here mean that the publisher
    // cleared them, over both pages of the third region too.
    EXPECT_EQ(std::memcmp(Bytes, Zeros.data(), Zeros.size()), 0);
  }
  EXPECT_EQ(Fake.Pages.size(), 4u);
  for (EFI_MEMORY_TYPE Type : Fake.PageTypes) EXPECT_EQ(Type, SMM_REGION_MEMORY_TYPE);
}

TEST_F(EarlySmmRegionTable, NoneWithoutSmmCommunicationAndAnExistingTableLeftAlone) {
  struct Case {
    bool HasSmm;
    bool TableBefore;
    SMM_REGIONS_OUTCOME Expected;
  };
  for (const Case &Each : {Case{false, false, SmmRegionsNoSmm}, Case{true, true, SmmRegionsPresent}}) {
    SCOPED_TRACE(Each.HasSmm);
    Fake.HasSmm = Each.HasSmm;
    // This empties the vector but leaves the pointer and count in System as they were, so the case
    // without a table has to come before the one that installs it.
    Fake.Tables.clear();
    UINT8 Existing[SMM_REGION_ENTRY_OFFSET] = {0x11};
    if (Each.TableBefore) FakeInstallConfigurationTable(&gEdkiiPiSmmCommunicationRegionTableGuid, Existing);
    const std::vector<EFI_CONFIGURATION_TABLE> Before = Fake.Tables;
    SMM_REGIONS_OUTCOME Outcome = SmmRegionsPublished;
    // Having nothing to publish is a success; only Outcome tells the cases apart.
    EXPECT_EQ(Publish(&Outcome), EFI_SUCCESS);
    EXPECT_EQ(Outcome, Each.Expected);
    ASSERT_EQ(Fake.Tables.size(), Before.size());
    if (Each.TableBefore) EXPECT_EQ(Fake.Tables[0].VendorTable, (VOID *)Existing);
    EXPECT_EQ(Existing[0], 0x11);  // never written
    EXPECT_TRUE(Fake.Pages.empty());
    EXPECT_TRUE(Fake.Pools.empty());
  }
}

// Whichever region the firmware refuses, its status comes back, no table is
// installed and every page and pool taken so far is freed.
TEST_F(EarlySmmRegionTable, RefusedMemoryLeavesNothingBehind) {
  // One round for each of the four regions. In the last, three regions are already taken and have
  // to be given back.
  for (int FailAt = 0; FailAt < 4; FailAt++) {
    SCOPED_TRACE(FailAt);
    Fake.FailPagesAt = FailAt;
    // FailAt counts within a single publication, so the call count starts over each round.
    Fake.PagesCalls = 0;
    SMM_REGIONS_OUTCOME Outcome = SmmRegionsNoSmm;
    EXPECT_EQ(Publish(&Outcome), EFI_OUT_OF_RESOURCES);
    EXPECT_TRUE(Fake.Tables.empty());
    EXPECT_TRUE(Fake.Pages.empty());
    EXPECT_TRUE(Fake.Pools.empty());
  }
}

}  // namespace
