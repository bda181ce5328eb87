// The start-up flag variables over a fake variable store, fake platform
// information and security state protocols and the fake SMM channel: the
// bytes each variable gets, where they come from, and what happens when a
// source is missing.
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/DriverServicesFixture.h"
#include "lib/FakeVariableStore.h"
#include "lib/SmmFakes.h"
#include "platform/VendorProtocols.h"
#include "startup/StartupFlags.h"

namespace {

using driver_test::FakeRegionTable;
using driver_test::Protocols;
using driver_test::Smm;
using BYTES = std::vector<UINT8>;

// The shared fake store, read and filled under the Setup variable GUID.
using variable_test::FAKE_VARIABLE;
using variable_test::NvBsRt;
using variable_test::Variables;

// Runs the start-up flag code against fakes and compares the bytes that end up in the variable
// store. The fixture installs the protocols, the region table and an SMM handler; a test then
// adjusts Platform or Variables, calls StartupFlagVariables, BuildPlatformSupport or
// EndOfDxeUpdate, and reads the outcome back through Find, Data and WriteNames. The fakes are
// globals that the driver code reaches through protocol and service pointers. SetUp therefore
// restores Platform and ClosedEvents, while a loop over several cases has to empty the store
// itself wherever earlier contents or writes would blur the result.
const FAKE_VARIABLE *Find(const std::u16string &Name) { return Variables.Find(Name, gSetupVariableGuid); }
// An absent variable reads as DE AD, which no test here expects, so a comparison fails with a
// readable difference instead of dereferencing null, and absent stays distinct from stored with no
// bytes.
BYTES Data(const std::u16string &Name) {
  const FAKE_VARIABLE *Variable = Find(Name);
  return Variable == nullptr ? BYTES{0xDE, 0xAD} : Variable->Data;
}
// Fills the store directly and adds nothing to Variables.Writes, so WriteNames and WritesOf count
// the driver's own SetVariable calls alone.
void Put(const std::u16string &Name, BYTES Data, UINT32 Attributes = NvBsRt) {
  Variables.Put(Name, gSetupVariableGuid, std::move(Data), Attributes);
}
// The names of the SetVariable calls, in order.
std::vector<std::u16string> WriteNames() {
  std::vector<std::u16string> Names;
  for (const auto &Write : Variables.Writes) {
    Names.push_back(Write.Name);
  }
  return Names;
}

// The platform information block: Block, or Status when that is an error.
struct FAKE_PLATFORM {
  PLATFORM_INFO_BLOCK_PROTOCOL InfoBlock{};
  // The parentheses matter: they make PLATFORM_INFO_BLOCK_SIZE zero bytes, while braces would make
  // a vector of one byte.
  BYTES Block = BYTES(PLATFORM_INFO_BLOCK_SIZE);
  EFI_STATUS Status = EFI_SUCCESS;
  UINTN Reads = 0;
  SECURITY_STATE_PROTOCOL SecurityState{};
  UINTN State = 0;
};
// Global because the protocol functions are plain function pointers without a context argument, so
// they have no other way to reach the test's settings.
FAKE_PLATFORM Platform;

EFI_STATUS EFIAPI FakeGetPlatformInfoBlock(UINT8 *Block) {
  // Counted before the status check, so a failing read counts as well.
  Platform.Reads++;
  if (EFI_ERROR(Platform.Status)) {
    return Platform.Status;
  }
  // Copies the whole block without a size argument, so the caller's buffer must hold
  // PLATFORM_INFO_BLOCK_SIZE bytes.
  std::copy(Platform.Block.begin(), Platform.Block.end(), Block);
  return EFI_SUCCESS;
}

UINTN EFIAPI FakeGetSecurityState() { return Platform.State; }

// Events passed to CloseEvent, in order and with repeats, so a test sees both that the right event
// was closed and how often.
std::vector<EFI_EVENT> ClosedEvents;
EFI_STATUS EFIAPI FakeCloseEvent(EFI_EVENT Event) {
  ClosedEvents.push_back(Event);
  return EFI_SUCCESS;
}

// Block byte n holds First + n.
BYTES CountingBlock(UINT8 First) {
  BYTES Block(PLATFORM_INFO_BLOCK_SIZE);
  for (UINTN Index = 0; Index < Block.size(); Index++) {
    // Consecutive values make a copied byte name its source: with First 0x40, a 0x58 found in a
    // variable came from block byte 0x18. The cast wraps values above 0xFF.
    Block[Index] = (UINT8)(First + Index);
  }
  return Block;
}

// Only a recognisable value; the fake CloseEvent stores it and never looks behind it.
const EFI_EVENT EndOfDxeEvent = reinterpret_cast<EFI_EVENT>(0xE0D);

class StartupFlagsTest : public driver_test::DriverServicesFixture {
 protected:
  void SetUp() override {
    // The base set-up comes first because the lines below replace single entries in the service
    // tables it prepares.
    DriverServicesFixture::SetUp();
    variable_test::BindFakeVariables(RuntimeServices);
    ClosedEvents.clear();
    BootServices.CloseEvent = FakeCloseEvent;
    // Replaces the whole structure, function pointers included, so the two assignments below have
    // to follow it.
    Platform = FAKE_PLATFORM{};
    Platform.InfoBlock.GetPlatformInfoBlock = FakeGetPlatformInfoBlock;
    Platform.SecurityState.GetSecurityState = FakeGetSecurityState;
    InstallPlatform(true);
  }

  // The platform's protocols (the information block's only when asked
  // for), the region table and SMM, whose handler answers query 0.
  void InstallPlatform(bool InfoBlock) {
    // Called again after ReloadDriver, which drops the installed protocols along with the driver's
    // state. Passing false leaves the information block out while the security state and SMM still
    // answer.
    if (InfoBlock) {
      Protocols.Install(gPlatformInfoBlockProtocolGuid, &Platform.InfoBlock);
    }
    Protocols.Install(gSecurityStateProtocolGuid, &Platform.SecurityState);
    // The reset has to precede the assignments to Smm below, or it would discard the regions and
    // the handler.
    driver_test::ResetSmm();
    Smm.Regions = &Regions;
    InstallConfigurationTable(gEdkiiPiSmmCommunicationRegionTableGuid, Regions.Table());
    Protocols.Install(gEfiSmmCommunicationProtocolGuid, &Smm.Protocol);
    // Byte 0 of the message selects the query and byte 1 takes the answer; for another query byte
    // 1 stays as sent. Answer is read through this at call time, so a test may change it after
    // set-up.
    Smm.Handler = [this](UINT8 *Message) {
      if (Message[0] == SMM_QUERY_PLATFORM_SUPPORT) {
        Message[1] = Answer;
      }
    };
  }

  FakeRegionTable Regions{{{EfiConventionalMemory, 1}, {EfiConventionalMemory, 1}}};
  // Lies outside the 0x00 to 0x1F that the expected bytes take from CountingBlock(0), so in
  // PlatformSupport it can only have come from the query.
  UINT8 Answer = 0x5A;
};

// ---------------------------------------------------------------------------
// PlatformSupport

TEST_F(StartupFlagsTest, PlatformSupportFromTheBlockAndTheQuery) {
  // With First at 0, an expected value is the index of its source: byte 0 of PlatformSupport holds
  // 0x06 and so comes from block byte 6, and byte 38 holds 0x1F from block byte 31. The 0x5A at
  // byte 27 is the SMM answer.
  Platform.Block = CountingBlock(0);
  StartupFlagVariables();

  const FAKE_VARIABLE *Support = Find(u"PlatformSupport");
  ASSERT_NE(nullptr, Support);
  EXPECT_EQ(STARTUP_FLAG_ATTRIBUTES, Support->Attributes);
  const BYTES Expected = {0x06, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0x00, 0x02, 0x03,
                          0x00, 0x04, 0x05, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12,
                          0x13, 0x5A, 0x14, 0x15, 0x16, 0x17, 0x00, 0x19, 0x1A, 0x1B, 0x1D, 0x1E, 0x1F};
  EXPECT_EQ(Expected, Support->Data);

  ASSERT_EQ(1u, Smm.Calls.size());
  EXPECT_TRUE(GuidEquals(gSmmPlatformQueryHandlerGuid, Smm.Calls[0].HeaderGuid));
  // The recorded message still has 0 in byte 1, although the handler answers 0x5A there: it is the
  // request as sent.
  EXPECT_EQ((BYTES{SMM_QUERY_PLATFORM_SUPPORT, 0}), Smm.Calls[0].Message);

  // The end of DXE refreshes bytes 32 and 37 from a block of its own.
  EndOfDxeUpdate(EndOfDxeEvent, nullptr);
  BYTES Updated = Expected;
  // Byte 32 is left at zero by the start-up write and gets block byte 0x18 only here. Byte 37 is
  // refreshed from block byte 0x1E, which the unchanged block leaves at the same value.
  Updated[32] = 0x18;
  EXPECT_EQ(Updated, Data(u"PlatformSupport"));

  // A different block shows how narrow the update is: byte 32 becomes 0x40 + 0x18 = 0x58 and byte
  // 37 becomes 0x40 + 0x1E = 0x5E, while the other 37 bytes keep what start-up stored.
  Platform.Block = CountingBlock(0x40);
  EndOfDxeUpdate(EndOfDxeEvent, nullptr);
  Updated[32] = 0x58;
  Updated[37] = 0x5E;
  EXPECT_EQ(Updated, Data(u"PlatformSupport"));
  EXPECT_EQ(STARTUP_FLAG_ATTRIBUTES, Find(u"PlatformSupport")->Attributes);
  EXPECT_EQ((std::vector<EFI_EVENT>{EndOfDxeEvent, EndOfDxeEvent}), ClosedEvents);
}

TEST_F(StartupFlagsTest, PlatformSupportWithoutTheBlockIsZeroAndAsksNothing) {
  {
    SCOPED_TRACE("protocol absent");
    ReloadDriver();
    InstallPlatform(false);
    // A missing block is not an error to the caller: the variable is still written at full size,
    // and the status returned is that of the write.
    EXPECT_EQ(EFI_SUCCESS, BuildPlatformSupport());
    EXPECT_EQ(BYTES(PLATFORM_SUPPORT_SIZE, 0), Data(u"PlatformSupport"));
    EXPECT_EQ(STARTUP_FLAG_ATTRIBUTES, Find(u"PlatformSupport")->Attributes);
    // Without a block the SMM query is not sent either, so byte 27 is zero like the rest and not
    // 0x5A.
    EXPECT_TRUE(Smm.Calls.empty());
  }
  {
    // A good block first, so that a start buffer left over would show.
    SCOPED_TRACE("block read fails");
    ReloadDriver();
    InstallPlatform(true);
    Platform.Block = CountingBlock(1);
    EXPECT_EQ(EFI_SUCCESS, BuildPlatformSupport());
    ASSERT_EQ(1u, Smm.Calls.size());
    // The protocol has been located by now, so this failure comes from the read itself and not
    // from the lookup.
    Platform.Status = EFI_DEVICE_ERROR;
    EXPECT_EQ(EFI_SUCCESS, BuildPlatformSupport());
    EXPECT_EQ(BYTES(PLATFORM_SUPPORT_SIZE, 0), Data(u"PlatformSupport"));
    // Still the one call made with the good block; the failed read sent no second query.
    EXPECT_EQ(1u, Smm.Calls.size());
  }
}

TEST_F(StartupFlagsTest, PlatformSupportJumperByteIsZeroWhenTheQueryFails) {
  Platform.Block = CountingBlock(0);
  // Takes away only the SMM path; the block stays readable, so the failure should cost one byte
  // and not the whole variable.
  Protocols.Remove(gEfiSmmCommunicationProtocolGuid);
  BuildPlatformSupport();
  BYTES Support = Data(u"PlatformSupport");
  // Stops the test before the indexing below if the variable is absent, when Data returns just two
  // bytes.
  ASSERT_EQ(PLATFORM_SUPPORT_SIZE, Support.size());
  EXPECT_EQ(0, Support[PLATFORM_SUPPORT_JUMPER_BYTE]);
  // The neighbours on both sides keep their block bytes, which shows that nothing shifted to close
  // the gap.
  EXPECT_EQ(0x13, Support[26]);
  EXPECT_EQ(0x14, Support[28]);
}

TEST_F(StartupFlagsTest, BuildPlatformSupportReturnsTheSetVariableStatus) {
  Variables.SetResult = EFI_WRITE_PROTECTED;
  EXPECT_EQ(EFI_WRITE_PROTECTED, BuildPlatformSupport());
  // Drops the write recorded by the direct call above, leaving the count below to
  // StartupFlagVariables alone. Refused writes are recorded too, so seven means that each variable
  // was attempted.
  Variables.Writes.clear();
  StartupFlagVariables();  // goes on through every variable regardless
  EXPECT_EQ(7u, Variables.Writes.size());
}

TEST_F(StartupFlagsTest, PlatformInfoBlockProtocolIsLocatedOnce) {
  UINT8 Block[PLATFORM_INFO_BLOCK_SIZE];
  EXPECT_EQ(EFI_INVALID_PARAMETER, ReadPlatformInfoBlock(nullptr));
  EXPECT_EQ(EFI_SUCCESS, ReadPlatformInfoBlock(Block));
  EXPECT_EQ(EFI_SUCCESS, ReadPlatformInfoBlock(Block));
  // Two successful reads share one lookup, so the located pointer is kept; the block itself is
  // fetched anew each time, hence two reads. The refused null call reached the platform not at
  // all.
  EXPECT_EQ(1u, Protocols.LookupsOf(gPlatformInfoBlockProtocolGuid));
  EXPECT_EQ(2u, Platform.Reads);

  ReloadDriver();
  EXPECT_EQ(EFI_NOT_FOUND, ReadPlatformInfoBlock(Block));
  EXPECT_EQ(EFI_NOT_FOUND, ReadPlatformInfoBlock(Block));
  EXPECT_EQ(2u, Protocols.LookupsOf(gPlatformInfoBlockProtocolGuid));
}

// The end of DXE writes nothing unless it can read a 39-byte PlatformSupport
// and a block; it reads the stored variable, not the start buffer, and
// always closes its event.
TEST_F(StartupFlagsTest, EndOfDxeUpdateOnlyWithStoredVariableAndBlock) {
  struct CASE {
    const char *Name;
    UINTN StoredSize;  // 0: no variable
    EFI_STATUS BlockStatus;
    bool Written;
  };
  // Sizes 38 and 40 bracket the accepted 39: the stored size must match exactly, and a longer
  // variable is not cut down to fit.
  const CASE Cases[] = {
      {"stored and block read", 39, EFI_SUCCESS, true},
      {"no PlatformSupport", 0, EFI_SUCCESS, false},
      {"PlatformSupport of 38 bytes", 38, EFI_SUCCESS, false},
      {"PlatformSupport of 40 bytes", 40, EFI_SUCCESS, false},
      {"block read fails", 39, EFI_DEVICE_ERROR, false},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // A new store also empties Writes, so WriteNames shows this case alone.
    Variables = variable_test::FAKE_VARIABLE_STORE{};
    ClosedEvents.clear();
    // StartupFlagVariables has not run in this test, so 0x77 can reach the written variable only
    // from the store. It also differs from the two refreshed values.
    BYTES Stored(Case.StoredSize, 0x77);
    if (Case.StoredSize != 0) {
      Put(u"PlatformSupport", Stored, STARTUP_FLAG_ATTRIBUTES);
    }
    Platform.Block = CountingBlock(0x80);
    Platform.Status = Case.BlockStatus;

    EndOfDxeUpdate(EndOfDxeEvent, nullptr);
    if (Case.Written) {
      // Block byte 0x18 holds 0x80 + 0x18 = 0x98, and block byte 0x1E holds 0x9E.
      Stored[32] = 0x98;
      Stored[37] = 0x9E;
      EXPECT_EQ((std::vector<std::u16string>{u"PlatformSupport"}), WriteNames());
      EXPECT_EQ(Stored, Data(u"PlatformSupport"));
    } else {
      EXPECT_TRUE(WriteNames().empty());
    }
    EXPECT_EQ((std::vector<EFI_EVENT>{EndOfDxeEvent}), ClosedEvents);
    // Nothing allocated may outlive the call, on the early exits as much as after a write.
    EXPECT_TRUE(lib_test::Pool.Live.empty());
  }
}

// ---------------------------------------------------------------------------
// The other flag variables

TEST_F(StartupFlagsTest, VariablesAreWrittenInOrderWithTheirSizes) {
  StartupFlagVariables();
  const std::vector<std::u16string> Order = {u"PlatformSupport", u"SetupMiscMemFlags",   u"SetupMemFlags",
                                             u"SecurityMemFlags", u"MudAndSysIdsDisplay", u"RestoreApplyDisplay",
                                             u"PwDisplay"};
  EXPECT_EQ(Order, WriteNames());
  // Only the variables that start as plain zeros; SetupMemFlags and SecurityMemFlags depend on
  // other sources and have tests of their own.
  const std::pair<const char16_t *, UINTN> Sizes[] = {
      {u"SetupMiscMemFlags", 5}, {u"MudAndSysIdsDisplay", 2}, {u"RestoreApplyDisplay", 4}, {u"PwDisplay", 2}};
  for (const auto &[Name, Size] : Sizes) {
    SCOPED_TRACE(std::string(Name, Name + std::u16string(Name).size()));
    ASSERT_NE(nullptr, Find(Name));
    EXPECT_EQ(BYTES(Size, 0), Data(Name));
    EXPECT_EQ(STARTUP_FLAG_ATTRIBUTES, Find(Name)->Attributes);
  }
  EXPECT_EQ(STARTUP_FLAG_ATTRIBUTES, Find(u"SetupMemFlags")->Attributes);
  EXPECT_EQ(STARTUP_FLAG_ATTRIBUTES, Find(u"SecurityMemFlags")->Attributes);
}

TEST_F(StartupFlagsTest, SetupMemFlagsFollowHddOptions) {
  struct CASE {
    const char *Name;
    // A pointer keeps two cases apart: null stores no HddOptions at all, while an empty vector
    // stores one without bytes.
    const BYTES *HddOptions;  // null: absent
    BYTES Expected;
  };
  // A first byte of 2 sets byte 3 of SetupMemFlags to 1; the one-byte variant below shows that no
  // second byte is needed.
  const BYTES Raid = {2, 0};
  const BYTES Ahci = {1, 0};
  // The 2 in second place must not count: only the first byte decides.
  const BYTES ModeThree = {3, 2};
  const BYTES RaidOneByte = {2};
  const BYTES Empty = {};
  const CASE Cases[] = {
      {"RAID", &Raid, {0, 0, 0, 1}},
      {"RAID, one byte", &RaidOneByte, {0, 0, 0, 1}},
      {"mode 1", &Ahci, {0, 0, 0, 0}},
      {"mode 3", &ModeThree, {0, 0, 0, 0}},
      {"no HddOptions", nullptr, {0, 0, 0, 0}},
      {"HddOptions of no bytes", &Empty, {0, 0, 0, 0}},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Variables = variable_test::FAKE_VARIABLE_STORE{};
    if (Case.HddOptions != nullptr) {
      Put(u"HddOptions", *Case.HddOptions);
    }
    StartupFlagVariables();
    EXPECT_EQ(Case.Expected, Data(u"SetupMemFlags"));
    EXPECT_TRUE(lib_test::Pool.Live.empty());
  }
}

TEST_F(StartupFlagsTest, SecurityMemFlagsCarryTheSecurityStateByte) {
  struct CASE {
    const char *Name;
    bool Protocol;
    // Wider than the byte that is kept: 0x1234 ends up as 0x34, and 0x101 as 0x01.
    UINTN State;
    UINT8 Byte;
  };
  const CASE Cases[] = {
      {"0x101", true, 0x101, 0x01},
      {"0x1234", true, 0x1234, 0x34},
      {"0xFF", true, 0xFF, 0xFF},
      {"protocol absent", false, 0x101, 0x00},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Platform.State = Case.State;
    if (!Case.Protocol) {
      // The removal lasts for the rest of the test, so the case without the protocol has to stay
      // last. Its State of 0x101 would give 0x01, so the expected 0x00 shows that the state was
      // not read.
      Protocols.Remove(gSecurityStateProtocolGuid);
    }
    EXPECT_EQ(Case.Byte, ReadSecurityStateByte());
    StartupFlagVariables();
    EXPECT_EQ((BYTES{0, 0, 0, 0, 0, 0, 0, Case.Byte, 0, 1}), Data(u"SecurityMemFlags"));
  }
  // Located anew at every use: twice per case.
  EXPECT_EQ(8u, Protocols.LookupsOf(gSecurityStateProtocolGuid));
}

// A display variable that another component wrote with its full size and
// the start-up attributes keeps its value. Any other is written afresh as
// zeros with those attributes; one of other attributes is deleted first (a
// non-volatile one would otherwise stay non-volatile across boots).
struct DISPLAY_CASE {
  const char *Name;
  std::optional<FAKE_VARIABLE> Existing;  // MudAndSysIdsDisplay before start-up
  BYTES Data;                        // after
  size_t Writes;                     // SetVariable calls on it
};

TEST_F(StartupFlagsTest, ADisplayVariableIsKeptOnlyWithItsSizeAndAttributes) {
  constexpr UINT32 NonVolatile = EFI_VARIABLE_NON_VOLATILE | STARTUP_FLAG_ATTRIBUTES;
  // Two writes mean a deletion followed by the zeros, one means the zeros alone, and none means
  // the value was kept. The five-byte cases exceed even RestoreApplyDisplay, the largest display
  // variable with four bytes.
  const DISPLAY_CASE Cases[] = {
      {"absent", std::nullopt, {0, 0}, 1},
      {"its size and attributes", FAKE_VARIABLE{STARTUP_FLAG_ATTRIBUTES, {1, 1}}, {1, 1}, 0},
      {"its size, non-volatile", FAKE_VARIABLE{NonVolatile, {1, 1}}, {0, 0}, 2},
      {"its size, boot services only", FAKE_VARIABLE{EFI_VARIABLE_BOOTSERVICE_ACCESS, {1, 1}}, {0, 0}, 2},
      {"its attributes, shorter", FAKE_VARIABLE{STARTUP_FLAG_ATTRIBUTES, {1}}, {0, 0}, 1},
      {"its attributes, longer than any display variable", FAKE_VARIABLE{STARTUP_FLAG_ATTRIBUTES, BYTES(5, 1)},
       {0, 0}, 1},
      {"non-volatile and longer", FAKE_VARIABLE{NonVolatile, BYTES(5, 1)}, {0, 0}, 2},
  };
  for (const DISPLAY_CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Variables = variable_test::FAKE_VARIABLE_STORE{};
    if (Case.Existing) {
      Put(u"MudAndSysIdsDisplay", Case.Existing->Data, Case.Existing->Attributes);
    }
    StartupFlagVariables();
    EXPECT_EQ(Case.Data, Data(u"MudAndSysIdsDisplay"));
    EXPECT_EQ(STARTUP_FLAG_ATTRIBUTES, Find(u"MudAndSysIdsDisplay")->Attributes);
    EXPECT_EQ(Case.Writes, Variables.WritesOf(u"MudAndSysIdsDisplay"));
  }
}

// Each display variable is judged on its own.
TEST_F(StartupFlagsTest, EachDisplayVariableIsJudgedOnItsOwn) {
  Put(u"MudAndSysIdsDisplay", {1, 1}, STARTUP_FLAG_ATTRIBUTES);
  // The one to be replaced sits between two that are kept, so a decision carried over from one
  // variable to the next would show on either side.
  Put(u"RestoreApplyDisplay", {1, 1, 1, 1});  // non-volatile
  Put(u"PwDisplay", {1, 1}, STARTUP_FLAG_ATTRIBUTES);
  StartupFlagVariables();
  EXPECT_EQ((BYTES{1, 1}), Data(u"MudAndSysIdsDisplay"));
  EXPECT_EQ((BYTES{0, 0, 0, 0}), Data(u"RestoreApplyDisplay"));
  EXPECT_EQ(STARTUP_FLAG_ATTRIBUTES, Find(u"RestoreApplyDisplay")->Attributes);
  EXPECT_EQ((BYTES{1, 1}), Data(u"PwDisplay"));
}

}  // namespace
