// Start-up on the emulated notebook: what the driver publishes, in which
// order, and what it leaves out when a step fails.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/SetupContent.h"
#include "emulator/machine/Machine.h"
#include "emulator/support/Guids.h"
#include "lib/HiiPackageList.h"
#include "platform/VendorProtocols.h"
#include "startup/Setup.h"

namespace {

// The row number also serves as an index elsewhere: list Row in the database must match row Row
// here, and for rows 0 to 3 so must FormSetPrivateArray[Row]. Inserting or reordering rows
// therefore changes what the tests below address by number.
struct ExpectedList {
  const char *Name;
  EFI_GUID Guid;
  const UINT8 *FormBlock;  // null: strings only
};

// The publication order, written out independently of the driver's table.
const ExpectedList kPublicationOrder[] = {
    {"UEFI Drivers", {0x23D6D0FE, 0x1F6F, 0x4260, {0x8A, 0xE2, 0x5E, 0x97, 0xBF, 0x09, 0xB0, 0xC9}}, UefiDriversFormBlock},
    {"Advanced", {0x61F90F18, 0x922D, 0x4F5A, {0xBA, 0x21, 0x5D, 0x11, 0xED, 0x8D, 0xD1, 0xD5}}, AdvancedFormBlock},
    {"Security", {0xD6E5D4DD, 0x1537, 0x4680, {0xB8, 0x04, 0x67, 0x6F, 0xB7, 0xE3, 0x6D, 0xB5}}, SecurityFormBlock},
    {"Main", {0x4D2B0B66, 0x3C1E, 0x4115, {0xB8, 0x10, 0x30, 0xEF, 0x86, 0x69, 0xEB, 0x08}}, MainFormBlock},
    {"strings", {0xA0A3FEC9, 0xFE9D, 0x4CE7, {0x8D, 0xB4, 0x9C, 0x54, 0xF3, 0xF1, 0x9E, 0x5A}}, nullptr},
};

// A block starts with a 4-byte field that is not package data. PackageBlockLength counts those 4
// bytes too, so it works directly as the end offset, and a block of length 4 yields an empty
// vector.
std::vector<UINT8> BlockPackages(const UINT8 *Block) {
  return std::vector<UINT8>(Block + 4, Block + PackageBlockLength(Block));
}

// Stops at the end of the list, so a list with too few packages gives a shorter vector and a
// failed comparison instead of a read out of range.
std::vector<UINT8> Concatenate(const std::vector<emu::HiiPackage> &Packages, size_t First, size_t Count) {
  std::vector<UINT8> Bytes;
  for (size_t Index = First; Index < First + Count && Index < Packages.size(); Index++) {
    Bytes.insert(Bytes.end(), Packages[Index].Bytes.begin(), Packages[Index].Bytes.end());
  }
  return Bytes;
}

// Counts by walking the block: each package's length includes its own header, so adding it moves
// the cursor to the next package. The walk relies on every length being nonzero, since a zero
// would leave the cursor where it is.
size_t StringPackageCount() {
  size_t Count = 0;
  const UINT8 *Cursor = SetupStringBlock + 4;
  const UINT8 *End = SetupStringBlock + PackageBlockLength(SetupStringBlock);
  while (Cursor < End) {
    // An HII package header packs a 24-bit little-endian length and a type byte. Bytes 04 00 00 DF
    // mean length 4 and type 0xDF; the type must stay out of the sum.
    UINT32 Length = Cursor[0] | (Cursor[1] << 8) | (Cursor[2] << 16);
    Cursor += Length;
    Count++;
  }
  return Count;
}

// Builds the 24 bytes expected on a form set's handle: a vendor node of 0x14 = 20 bytes (4 of
// header, 16 of GUID) and the 4-byte node that ends the whole path. The GUID is copied as it lies
// in memory.
std::vector<UINT8> FormSetDevicePath(const EFI_GUID &Guid) {
  std::vector<UINT8> Path = {0x01, 0x04, 0x14, 0x00};
  const UINT8 *GuidBytes = reinterpret_cast<const UINT8 *>(&Guid);
  Path.insert(Path.end(), GuidBytes, GuidBytes + 16);
  Path.insert(Path.end(), {0x7F, 0xFF, 0x04, 0x00});
  return Path;
}

std::string GuidText(const EFI_GUID &Guid) { return emu::FormatGuid(Guid); }

class StartupTest : public ::testing::Test {
 protected:
  // Powers on and lets the test prepare the platform before the driver
  // runs; StartDriver then runs the entry point.
  void PowerOn() { Machine.PowerOn(); }
  // The end-of-DXE signal is sent whatever the entry point returned, and the status handed back is
  // still the entry point's. A test that needs the state before that signal calls
  // Machine.StartDriver itself.
  EFI_STATUS StartDriver() {
    EFI_STATUS Status = Machine.StartDriver();
    Machine.SignalEndOfDxe();
    return Status;
  }
  EFI_STATUS Boot() {
    PowerOn();
    return StartDriver();
  }

  // Tests index this by publication row, so they depend on the database listing packages in the
  // order they were registered.
  const std::vector<emu::HiiPackageList> &Lists() { return Machine.Hii().PackageLists(); }

  std::vector<std::string> ListOrder() {
    std::vector<std::string> Order;
    for (const auto &List : Lists()) {
      Order.push_back(GuidText(List.Guid));
    }
    return Order;
  }

  // Picks rows by index, so a partial publication is easy to state: {0, 1, 4} means UEFI Drivers,
  // Advanced and the strings-only list.
  std::vector<std::string> ExpectedOrder(std::initializer_list<size_t> Rows) {
    std::vector<std::string> Order;
    for (size_t Row : Rows) {
      Order.push_back(GuidText(kPublicationOrder[Row].Guid));
    }
    return Order;
  }

  // Any status other than EFI_SUCCESS counts as absent; the interface pointer itself is dropped.
  bool HasProtocol(EFI_HANDLE Handle, const EFI_GUID &Guid) {
    VOID *Interface = nullptr;
    return Machine.BootServices()->HandleProtocol(Handle, &Guid, &Interface) == EFI_SUCCESS;
  }

  // The notify armed on the information trigger, if any.
  std::vector<EFI_EVENT> TriggerNotifies() {
    return Machine.Protocols().NotifyEvents(gSystemInfoTriggerProtocolGuid);
  }

  // END_OF_DXE members whose notify is the driver's.
  size_t EndOfDxeMembers() { return Machine.Events().GroupMembers(gEfiEndOfDxeEventGroupGuid).size(); }

  emu::Machine Machine;
};

TEST_F(StartupTest, CleanStartPublishesFiveListsInOrderWithTheirOwnStringCopies) {
  ASSERT_EQ(EFI_SUCCESS, Boot());
  // This has to be an ASSERT: it proves there are five lists before the loop indexes Lists()[Row].
  ASSERT_EQ(ListOrder(), ExpectedOrder({0, 1, 2, 3, 4}));

  const std::vector<UINT8> Strings = BlockPackages(SetupStringBlock);
  const size_t StringPackages = StringPackageCount();
  const UINT32 L = PackageBlockLength(SetupStringBlock);
  for (size_t Row = 0; Row < 5; Row++) {
    SCOPED_TRACE(kPublicationOrder[Row].Name);
    const emu::HiiPackageList &List = Lists()[Row];
    // Every list carries the whole string block, first.
    EXPECT_EQ(Concatenate(List.Packages, 0, StringPackages), Strings);
    if (kPublicationOrder[Row].FormBlock != nullptr) {
      const UINT32 F = PackageBlockLength(kPublicationOrder[Row].FormBlock);
      // The list is a 20-byte header, the packages of both blocks without their 4-byte length
      // fields, and a 4-byte end package: 20 + (L - 4) + (F - 4) + 4 = L + F + 16.
      EXPECT_EQ(List.Size(), L + F + 16);
      ASSERT_EQ(List.Packages.size(), StringPackages + 1);
      EXPECT_EQ(List.Packages.back().Bytes, BlockPackages(kPublicationOrder[Row].FormBlock));
      ASSERT_NE(List.DriverHandle, nullptr);
    } else {
      // With only the string block the sum is 20 + (L - 4) + 4 = L + 20.
      EXPECT_EQ(List.Size(), L + 20);
      EXPECT_EQ(List.Packages.size(), StringPackages);
      EXPECT_EQ(List.DriverHandle, nullptr);
      EXPECT_EQ(List.Handle, SetupStringsHiiHandle);
    }
  }
}

TEST_F(StartupTest, EachFormSetHandleCarriesItsDevicePathAndConfigAccess) {
  ASSERT_EQ(EFI_SUCCESS, Boot());
  ASSERT_NE(FormSetPrivateArray, nullptr);
  for (size_t Row = 0; Row < 4; Row++) {
    SCOPED_TRACE(kPublicationOrder[Row].Name);
    const SETUP_FORMSET_PRIVATE &Record = FormSetPrivateArray[Row];
    // Stored little-endian, 0x49534D53 is the bytes 53 4D 53 49, which read "SMSI"; the memcmp
    // below checks the same value as text.
    EXPECT_EQ(Record.Signature, 0x49534D53u);
    EXPECT_EQ(0, memcmp("SMSI", &Record.Signature, 4));
    EXPECT_EQ(0, memcmp(&Record.FormSetGuid, &kPublicationOrder[Row].Guid, sizeof(EFI_GUID)));
    EXPECT_EQ(Record.DriverHandle, Lists()[Row].DriverHandle);
    EXPECT_EQ(Record.HiiHandle, Lists()[Row].Handle);

    VOID *Path = nullptr;
    ASSERT_EQ(EFI_SUCCESS,
              Machine.BootServices()->HandleProtocol(Record.DriverHandle, &gEfiDevicePathProtocolGuid, &Path));
    std::vector<UINT8> Expected = FormSetDevicePath(kPublicationOrder[Row].Guid);
    // 24 is the full path length, 20 for the vendor node plus 4 for the end node, so the
    // terminator is compared as well.
    EXPECT_EQ(std::vector<UINT8>(static_cast<UINT8 *>(Path), static_cast<UINT8 *>(Path) + 24), Expected);

    VOID *Access = nullptr;
    ASSERT_EQ(EFI_SUCCESS, Machine.BootServices()->HandleProtocol(Record.DriverHandle,
                                                                  &gEfiHiiConfigAccessProtocolGuid, &Access));
    // The installed interface is the member inside the record, not a copy, so the record array
    // must stay allocated for as long as the handles carry the protocol.
    EXPECT_EQ(Access, &Record.ConfigAccess);
    // One implementation serves every form set.
    EXPECT_EQ(Record.ConfigAccess.ExtractConfig, FormSetPrivateArray[0].ConfigAccess.ExtractConfig);
    EXPECT_EQ(Record.ConfigAccess.RouteConfig, FormSetPrivateArray[0].ConfigAccess.RouteConfig);
    EXPECT_EQ(Record.ConfigAccess.Callback, FormSetPrivateArray[0].ConfigAccess.Callback);
    EXPECT_NE(Record.ConfigAccess.Callback, nullptr);
  }
}

TEST_F(StartupTest, LookupProtocolsShareOneHandleAndAnswerByFormSetGuid) {
  ASSERT_EQ(EFI_SUCCESS, Boot());
  std::vector<EFI_HANDLE> Handles = Machine.Protocols().HandlesWith(gSetupFormSetHandleProtocolGuid);
  ASSERT_EQ(Handles.size(), 1u);
  EXPECT_TRUE(HasProtocol(Handles[0], gSetupStringLookupProtocolGuid));

  SETUP_FORMSET_HANDLE_PROTOCOL *Lookup = nullptr;
  ASSERT_EQ(EFI_SUCCESS, Machine.BootServices()->LocateProtocol(&gSetupFormSetHandleProtocolGuid, nullptr,
                                                                reinterpret_cast<VOID **>(&Lookup)));
  for (size_t Row = 0; Row < 4; Row++) {
    SCOPED_TRACE(kPublicationOrder[Row].Name);
    EXPECT_EQ(Lookup->GetFormSetHiiHandle(&kPublicationOrder[Row].Guid), Lists()[Row].Handle);
  }
  const EFI_GUID Zero = {};
  const EFI_GUID Unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  // A package list is registered under the strings GUID, but it belongs to no form set, so the
  // lookup answers null for it just as for an unknown GUID.
  EXPECT_EQ(Lookup->GetFormSetHiiHandle(&kPublicationOrder[4].Guid), nullptr);
  EXPECT_EQ(Lookup->GetFormSetHiiHandle(&Unknown), nullptr);
  EXPECT_EQ(Lookup->GetFormSetHiiHandle(&Zero), nullptr);
}

// The entry point locates HII String, HII Database and HII Config Routing
// before anything else, in that order, and binds what it found.
struct LOCATE_RECORD {
  // The real service. It must be set before the recorder is put into the boot services table,
  // because the recorder calls it without a check.
  EFI_LOCATE_PROTOCOL Forward = nullptr;
  std::vector<std::string> Guids;
};
// Global because a boot service is a plain function pointer, with no context argument through
// which a test could pass its own record.
LOCATE_RECORD Locates;

// Notes the GUID before forwarding, so a lookup that fails is recorded too; the status and
// interface pass through unchanged.
EFI_STATUS EFIAPI RecordingLocateProtocol(const EFI_GUID *Protocol, VOID *Registration, VOID **Interface) {
  Locates.Guids.push_back(GuidText(*Protocol));
  return Locates.Forward(Protocol, Registration, Interface);
}

TEST_F(StartupTest, TheEntryPointLocatesTheHiiProtocolsFirstAndInOrder) {
  PowerOn();
  // Clears GUIDs left by an earlier use, since the test compares the first three entries.
  Locates = LOCATE_RECORD{};
  Locates.Forward = Machine.BootServices()->LocateProtocol;
  Machine.BootServices()->LocateProtocol = RecordingLocateProtocol;
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  // Puts the real service back, so the LocateProtocol calls in the loop below are not recorded.
  Machine.BootServices()->LocateProtocol = Locates.Forward;

  const std::vector<std::string> First = {GuidText(gEfiHiiStringProtocolGuid), GuidText(gEfiHiiDatabaseProtocolGuid),
                                          GuidText(gEfiHiiConfigRoutingProtocolGuid)};
  // Guards the begin() + 3 below. Later lookups may follow the first three and are not compared.
  ASSERT_GE(Locates.Guids.size(), First.size());
  EXPECT_EQ(First, std::vector<std::string>(Locates.Guids.begin(), Locates.Guids.begin() + 3));
  const std::pair<const EFI_GUID *, VOID *> Bound[] = {{&gEfiHiiStringProtocolGuid, gHiiString},
                                                      {&gEfiHiiDatabaseProtocolGuid, gHiiDatabase},
                                                      {&gEfiHiiConfigRoutingProtocolGuid, gHiiConfigRouting}};
  for (const auto &[Guid, Binding] : Bound) {
    VOID *Located = nullptr;
    ASSERT_EQ(EFI_SUCCESS, Machine.BootServices()->LocateProtocol(Guid, nullptr, &Located));
    EXPECT_EQ(Located, Binding) << GuidText(*Guid);
  }
}

TEST_F(StartupTest, CleanStartArmsTheTriggerNotifyAndTheEndOfDxeEvent) {
  PowerOn();
  // Taken before the driver runs, so that members the platform itself added to the group do not
  // count as the driver's.
  const size_t PlatformMembers = EndOfDxeMembers();
  // Calls the machine directly instead of the fixture's StartDriver, so the members are counted
  // before the end-of-DXE group is signalled.
  ASSERT_EQ(EFI_SUCCESS, Machine.StartDriver());
  EXPECT_EQ(TriggerNotifies().size(), 1u);
  EXPECT_EQ(EndOfDxeMembers(), PlatformMembers + 1);
}

// A trigger that is already there when the notify is armed goes unnoticed;
// the next instance fires it.
TEST_F(StartupTest, TriggerInstalledBeforeArmingDoesNotFireTheRefresh) {
  // Static because the protocols are installed by address and the fixture's Machine outlives the
  // locals of the test body.
  static SYSTEM_INFO_TRIGGER_PROTOCOL Early = {1};
  static SYSTEM_INFO_TRIGGER_PROTOCOL Late = {2};
  PowerOn();
  Machine.InstallProtocol(gSystemInfoTriggerProtocolGuid, &Early);
  ASSERT_EQ(EFI_SUCCESS, StartDriver());
  std::vector<EFI_EVENT> Notifies = TriggerNotifies();
  ASSERT_EQ(Notifies.size(), 1u);
  const emu::EventInfo *Info = Machine.Events().Find(Notifies[0]);
  ASSERT_NE(Info, nullptr);
  EXPECT_EQ(Info->NotifyCount, 0u);
  // The notify receives the record array as its context, so the array has to remain valid while
  // the event is armed.
  EXPECT_EQ(Info->Context, FormSetPrivateArray);

  Machine.InstallProtocol(gSystemInfoTriggerProtocolGuid, &Late);
  // Looked up afresh after the install, so the check does not rely on the earlier pointer still
  // being current.
  Info = Machine.Events().Find(Notifies[0]);
  EXPECT_EQ(Info->NotifyCount, 1u);
  EXPECT_EQ(Info->LastNotifyTpl, (EFI_TPL)TPL_CALLBACK);
}

// Another handle already carries the device path of a form set: its
// install fails, the form sets before it stay, those after it are never
// published, and no notification is armed.
TEST_F(StartupTest, FormSetWhoseProtocolsCannotBeInstalledEndsThePublication) {
  // These are the same bytes the driver builds for row 2. UEFI refuses to install a device path
  // that another handle already carries, which is where EFI_ALREADY_STARTED comes from.
  static std::vector<UINT8> Clash = FormSetDevicePath(kPublicationOrder[2].Guid);  // Security
  PowerOn();
  Machine.InstallProtocol(gEfiDevicePathProtocolGuid, Clash.data());
  const size_t PlatformMembers = EndOfDxeMembers();

  EFI_STATUS Status = StartDriver();
  EXPECT_EQ(Status, EFI_ALREADY_STARTED);
  EXPECT_EQ(Machine.DriverStatus(), EFI_ALREADY_STARTED);
  EXPECT_EQ(ListOrder(), ExpectedOrder({0, 1, 4}));
  // The failing record gets no handle, and the record after it is never reached. Row 4 still
  // appears in the order above because the strings-only list does not depend on the form sets
  // succeeding.
  EXPECT_EQ(FormSetPrivateArray[2].DriverHandle, nullptr);
  EXPECT_EQ(FormSetPrivateArray[3].HiiHandle, nullptr);

  // Still produced: the strings-only list, the lookup protocols, the flags.
  EXPECT_NE(SetupStringsHiiHandle, nullptr);
  EXPECT_EQ(Machine.Protocols().HandlesWith(gSetupFormSetHandleProtocolGuid).size(), 1u);
  // Never armed: the refresh and the end-of-DXE update.
  EXPECT_TRUE(TriggerNotifies().empty());
  EXPECT_EQ(EndOfDxeMembers(), PlatformMembers);
}

// The Main package list can't be registered (its GUID is taken): Main keeps
// its handle with device path and Config Access but has no forms.
TEST_F(StartupTest, FormSetWhosePackageListIsRefusedKeepsItsHandleWithoutForms) {
  PowerOn();
  // Two headers are used only as storage: the first is the real 20-byte header, and the second
  // gives room for the end package right behind it.
  EFI_HII_PACKAGE_LIST_HEADER Squatter[2] = {};
  Squatter[0].PackageListGuid = kPublicationOrder[3].Guid;
  // 20 bytes of header plus a 4-byte end package make 24, the smallest complete list; the rest of
  // the second array element lies outside it.
  Squatter[0].PackageLength = sizeof(EFI_HII_PACKAGE_LIST_HEADER) + 4;
  const UINT8 End[4] = {0x04, 0x00, 0x00, EFI_HII_PACKAGE_END};
  memcpy(&Squatter[1], End, 4);
  EFI_HII_HANDLE SquatterHandle = nullptr;
  ASSERT_EQ(EFI_SUCCESS, Machine.Hii().NewPackageList(&Squatter[0], nullptr, &SquatterHandle));

  // Nothing runs out here: the refused registration yields a null HII handle, and the driver
  // reports that as EFI_OUT_OF_RESOURCES.
  EXPECT_EQ(StartDriver(), EFI_OUT_OF_RESOURCES);
  const SETUP_FORMSET_PRIVATE &Main = FormSetPrivateArray[3];
  EXPECT_NE(Main.DriverHandle, nullptr);
  EXPECT_TRUE(HasProtocol(Main.DriverHandle, gEfiDevicePathProtocolGuid));
  EXPECT_TRUE(HasProtocol(Main.DriverHandle, gEfiHiiConfigAccessProtocolGuid));
  EXPECT_EQ(Main.HiiHandle, nullptr);
  EXPECT_EQ(GetFormSetHiiHandle(&kPublicationOrder[3].Guid), nullptr);
  EXPECT_NE(GetFormSetHiiHandle(&kPublicationOrder[2].Guid), nullptr);
  EXPECT_TRUE(TriggerNotifies().empty());
  // The list buffers the driver built were all given back.
  for (const emu::PoolBlock &Block : Machine.Pool().Live()) {
    // A leftover buffer is recognised by its size, the L + F + 16 bytes of the Main list.
    EXPECT_NE(Block.Size, PackageBlockLength(SetupStringBlock) + PackageBlockLength(MainFormBlock) + 16);
  }
}

struct AllocationFailureCase {
  const char *Name;
  // Allocation 1 is the record array; form set Row, counted from 0, then takes number 2 + 2 * Row
  // for its path and 3 + 2 * Row for its list. Number 6 is therefore the path of row 2, after two
  // form sets are complete.
  UINT64 FailingAllocation;  // counted from the entry point
  size_t FormSetsPublished;
};

class StartupAllocationTest : public StartupTest, public ::testing::WithParamInterface<AllocationFailureCase> {};

// The record array is the driver's first allocation, each form set then
// takes a device path and a package list buffer.
TEST_P(StartupAllocationTest, FailingAllocationGivesOutOfResourcesAndStopsThePublication) {
  PowerOn();
  // Must come after PowerOn, or the platform's own allocations would use up the count.
  Machine.Pool().FailNthAllocation(GetParam().FailingAllocation);
  EXPECT_EQ(StartDriver(), EFI_OUT_OF_RESOURCES);
  size_t FormSetLists = 0;
  for (const auto &List : Lists()) {
    // Only form set lists have a driver handle, so a strings-only list that is still registered
    // does not add to the total.
    FormSetLists += List.DriverHandle != nullptr ? 1 : 0;
  }
  EXPECT_EQ(FormSetLists, GetParam().FormSetsPublished);
  EXPECT_TRUE(TriggerNotifies().empty());
}

// The last argument turns each case name into the test name's suffix, so names must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Allocations, StartupAllocationTest,
                         ::testing::Values(AllocationFailureCase{"RecordArray", 1, 0},
                                           AllocationFailureCase{"FirstDevicePath", 2, 0},
                                           AllocationFailureCase{"FirstPackageList", 3, 0},
                                           AllocationFailureCase{"ThirdDevicePath", 6, 2}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// RegisterPackageList on its own, against the booted machine's database.
class RegisterPackageListTest : public StartupTest {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so the tests below can rely on a
  // booted machine.
  void SetUp() override { ASSERT_EQ(EFI_SUCCESS, Boot()); }
  // Matches none of the published GUIDs; a GUID already in the database would have its list
  // refused.
  const EFI_GUID Guid = {0x0C0FFEE0, 0x1111, 0x2222, {3, 3, 4, 4, 5, 5, 6, 6}};
};

TEST_F(RegisterPackageListTest, NoBlockOrEmptyBlocksRegisterNothing) {
  // Length 4 covers just the length field, so the block holds no packages.
  static const UINT8 EmptyBlock[4] = {4, 0, 0, 0};
  const size_t Before = Lists().size();
  EXPECT_EQ(RegisterPackageList(&Guid, nullptr, nullptr), nullptr);
  // The block arguments are variable in number and end at the first null, so the closing nullptr
  // is required. In the call above the null comes first, which means no blocks at all.
  EXPECT_EQ(RegisterPackageList(&Guid, nullptr, EmptyBlock, EmptyBlock, nullptr), nullptr);
  EXPECT_EQ(Lists().size(), Before);
}

TEST_F(RegisterPackageListTest, BlocksAreJoinedInOrderAndClosedByTheEndPackage) {
  EFI_HII_HANDLE Handle = RegisterPackageList(&Guid, nullptr, MainFormBlock, UefiDriversFormBlock, nullptr);
  ASSERT_NE(Handle, nullptr);
  std::vector<UINT8> Exported = Machine.Hii().Export(Handle);
  std::vector<UINT8> Main = BlockPackages(MainFormBlock);
  std::vector<UINT8> Drivers = BlockPackages(UefiDriversFormBlock);
  // The blocks' own length fields are not exported: what remains is the 20-byte list header, the
  // packages of both blocks and the 4-byte end package.
  ASSERT_EQ(Exported.size(), 20 + Main.size() + Drivers.size() + 4);
  EXPECT_EQ(0, memcmp(Exported.data(), &Guid, 16));
  EXPECT_EQ(std::vector<UINT8>(Exported.begin() + 20, Exported.begin() + 20 + Main.size()), Main);
  EXPECT_EQ(std::vector<UINT8>(Exported.end() - 4, Exported.end()), std::vector<UINT8>({4, 0, 0, 0xDF}));
}

TEST_F(RegisterPackageListTest, RefusedListGivesNoneAndFreesItsBuffer) {
  const size_t LiveBefore = Machine.Pool().Live().size();
  // The database already holds a list under the Main GUID.
  EXPECT_EQ(RegisterPackageList(&kPublicationOrder[3].Guid, nullptr, MainFormBlock, nullptr), nullptr);
  // The live block count must be back where it started, which shows that the buffer built for the
  // refused list was released.
  EXPECT_EQ(Machine.Pool().Live().size(), LiveBefore);

  // The count starts here, so allocation 1 is the list buffer itself. The GUID is unused, which
  // leaves the failed allocation as the reason for the null handle.
  Machine.Pool().FailNthAllocation(1);
  EXPECT_EQ(RegisterPackageList(&Guid, nullptr, MainFormBlock, nullptr), nullptr);
}

}  // namespace
