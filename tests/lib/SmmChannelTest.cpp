// The SMM channel over a fake region table and a fake SMM Communication
// protocol: which entries a request takes and gives back, what the
// handlers receive, and what the callers get when parts are missing.
#include <cstring>

#include "DriverServicesFixture.h"
#include "SmmFakes.h"
#include "lib/SmmChannel.h"

namespace {

using driver_test::FakeRegionTable;
using driver_test::Protocols;
using driver_test::RegionPoison;
using driver_test::Smm;
using TYPES = std::vector<UINT32>;

// An entry's Type doubles as its in-use mark. Taking a region turns Free into Taken, and giving it
// back turns it into Free again.
constexpr UINT32 Free = EfiConventionalMemory;
constexpr UINT32 Taken = EfiReservedMemoryType;
// A type that is neither free nor the in-use mark. Entries of this type must be skipped by the
// search and keep their type throughout.
constexpr UINT32 BootData = EfiBootServicesData;

// Installed before the region table, so the lookup has to compare GUIDs and cannot simply use the
// first configuration table.
constexpr EFI_GUID OtherTableGuid = {0x6C1A7E52, 0x0B6B, 0x4B5F, {0x9E, 0x1D, 0x3A, 0x55, 0x60, 0x21, 0x7C, 0x90}};

class SmmChannelTest : public driver_test::DriverServicesFixture {
 protected:
  // Smm is a global that outlives each test. Without the reset, a test would see the recorded
  // calls, the handler and the region pointer of the one before, and Protocol.Communicate would be
  // null in the first.
  void SetUp() override {
    DriverServicesFixture::SetUp();
    driver_test::ResetSmm();
  }

  // Smm.Regions keeps a plain pointer to the caller's table, and FakeCommunicate reads the entry
  // types through it. The table must therefore stay in scope for as long as requests are sent.
  void UseRegions(FakeRegionTable &Regions) {
    InstallConfigurationTable(OtherTableGuid, &SystemTable);
    InstallConfigurationTable(gEdkiiPiSmmCommunicationRegionTableGuid, Regions.Table());
    Smm.Regions = &Regions;
  }

  // Kept out of SetUp so that a test can run with the protocol absent or install it halfway
  // through.
  void InstallSmm() { Protocols.Install(gEfiSmmCommunicationProtocolGuid, &Smm.Protocol); }

  // Gives every taken region back the way a request does.
  void Communicate() {
    // The tests that use this helper leave the protocol uninstalled. FakeCommunicate reads a
    // header through its buffer without a null check, so the null buffer must not reach it.
    UINTN Size = 0;
    SmmCommunicate(nullptr, &Size);
  }

  // Status is preset to a failure, so a request that no handler answered cannot be mistaken for a
  // success. A null Text becomes address 0.
  static SMM_IDENTITY_REQUEST Request(UINT8 Command, const CHAR16 *Text) {
    SMM_IDENTITY_REQUEST Request{};
    Request.Command = Command;
    Request.Text = (EFI_PHYSICAL_ADDRESS)(UINTN)Text;
    Request.Status = EFI_INVALID_PARAMETER;
    return Request;
  }
};

// ---------------------------------------------------------------------------
// The region table

TEST_F(SmmChannelTest, FindsTheRegionTableAmongOthers) {
  // The slot starts with a value that is not null, so the null check below proves that the failed
  // lookup cleared it.
  SMM_COMMUNICATION_REGION_TABLE *Table = reinterpret_cast<SMM_COMMUNICATION_REGION_TABLE *>(0x1);
  EXPECT_EQ(EFI_NOT_FOUND, FindSmmRegionTable(&Table));
  EXPECT_EQ(nullptr, Table);

  FakeRegionTable Regions({{Free, 1}});
  UseRegions(Regions);
  EXPECT_EQ(EFI_SUCCESS, FindSmmRegionTable(&Table));
  EXPECT_EQ(Regions.Table(), Table);
}

// Each case compares all entry types after the call with a snapshot from before it, in which at
// most the expected entry is changed. Marking a wrong or an additional entry therefore fails as
// well.
TEST_F(SmmChannelTest, TakesTheFirstFreeRegionLargeEnoughFromEntryOne) {
  struct CASE {
    const char *Name;
    std::vector<driver_test::REGION_SPEC> Specs;
    UINTN Size;
    EFI_STATUS Expected;
    INT32 TakenEntry;  // -1: none
  };
  // Sizes are rounded up to whole pages of 4096 bytes: 4096 bytes fit one page, while 4097 need
  // two, so the search passes entry 1 and takes entry 2. Entry 0 is never handed out, even when it
  // is free and has 16 pages.
  const CASE Cases[] = {
      {"only entry 0, free and large", {{Free, 16}}, 48, EFI_OUT_OF_RESOURCES, -1},
      {"one page holds 4096 bytes", {{Free, 1}, {Free, 1}}, 4096, EFI_SUCCESS, 1},
      {"one page does not hold 4097", {{Free, 1}, {Free, 1}}, 4097, EFI_OUT_OF_RESOURCES, -1},
      {"4097 bytes go to two pages", {{Free, 1}, {Free, 1}, {Free, 2}}, 4097, EFI_SUCCESS, 2},
      {"a region in other use is skipped", {{Free, 1}, {BootData, 1}, {Free, 1}}, 48, EFI_SUCCESS, 2},
      {"a region marked in use is skipped", {{Free, 1}, {Taken, 1}, {Free, 1}}, 48, EFI_SUCCESS, 2},
      {"no region free", {{Free, 1}, {BootData, 4}}, 48, EFI_OUT_OF_RESOURCES, -1},
      {"an empty table", {}, 48, EFI_OUT_OF_RESOURCES, -1},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The driver remembers the entries it has marked, and the table of the previous pass is
    // destroyed when that pass ends. Each case therefore starts from a reloaded driver.
    ReloadDriver();
    FakeRegionTable Regions(Case.Specs);
    UseRegions(Regions);
    TYPES Expected = Regions.Types();
    if (Case.TakenEntry >= 0) {
      Expected[Case.TakenEntry] = Taken;
    }

    VOID *Region = nullptr;
    EXPECT_EQ(Case.Expected, AcquireSmmRegion(&Region, Case.Size));
    EXPECT_EQ(Expected, Regions.Types());
    EXPECT_EQ(Case.TakenEntry >= 0 ? Regions.Region(Case.TakenEntry) : nullptr, Region);
  }
}

// The table claims 48 bytes per descriptor while the fake lays them out 40 apart. Entry 2 starts
// 80 bytes after the header; a walk that believed the field would look for it at 96 and read the
// wrong bytes as its type.
TEST_F(SmmChannelTest, EntriesAreFortyBytesApartWhateverTheTableSays) {
  FakeRegionTable Regions({{Free, 1}, {BootData, 1}, {Free, 1}}, 48);
  UseRegions(Regions);
  VOID *Region = nullptr;
  ASSERT_EQ(EFI_SUCCESS, AcquireSmmRegion(&Region, 16));
  EXPECT_EQ(Regions.Region(2), Region);
  EXPECT_EQ((TYPES{Free, BootData, Taken}), Regions.Types());
}

// The region starts out full of RegionPoison. After a request for 10 bytes, bytes 0 to 9 are zero
// and byte 10 still holds the poison, so the fill follows the requested size and not the page
// size.
TEST_F(SmmChannelTest, RegionIsZeroFilledOverTheRequestedSizeOnly) {
  FakeRegionTable Regions({{Free, 1}, {Free, 1}});
  UseRegions(Regions);
  VOID *Region = nullptr;
  ASSERT_EQ(EFI_SUCCESS, AcquireSmmRegion(&Region, 10));
  const UINT8 *Bytes = static_cast<const UINT8 *>(Region);
  EXPECT_EQ(std::vector<UINT8>(10, 0), std::vector<UINT8>(Bytes, Bytes + 10));
  EXPECT_EQ(RegionPoison, Bytes[10]);
}

TEST_F(SmmChannelTest, AcquireRefusesBadArgumentsAndMissingTable) {
  VOID *Region = nullptr;
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, AcquireSmmRegion(&Region, 48));  // no table at all
  FakeRegionTable Regions({{Free, 1}, {Free, 1}});
  UseRegions(Regions);
  // A usable table is in place by now, so these refusals come from the arguments alone. The type
  // check at the end shows that a refused call marks no entry.
  EXPECT_EQ(EFI_INVALID_PARAMETER, AcquireSmmRegion(&Region, 0));
  EXPECT_EQ(EFI_INVALID_PARAMETER, AcquireSmmRegion(nullptr, 48));
  EXPECT_EQ(EFI_INVALID_PARAMETER, AcquireSmmRegionCopy(nullptr, 4, u"x"));
  EXPECT_EQ((TYPES{Free, Free}), Regions.Types());
}

// Nothing is given back between the calls, so the first copy holds entry 1 and the second has to
// move on to entry 2.
TEST_F(SmmChannelTest, CopyFillsTheRegionFromTheSource) {
  FakeRegionTable Regions({{Free, 1}, {Free, 1}, {Free, 1}, {Free, 1}});
  UseRegions(Regions);
  const UINT8 Source[5] = {1, 2, 3, 4, 5};
  VOID *Region = nullptr;
  ASSERT_EQ(EFI_SUCCESS, AcquireSmmRegionCopy(&Region, sizeof(Source), Source));
  EXPECT_EQ(0, std::memcmp(Region, Source, sizeof(Source)));
  EXPECT_EQ(RegionPoison, static_cast<UINT8 *>(Region)[5]);

  ASSERT_EQ(EFI_SUCCESS, AcquireSmmRegionCopy(&Region, 3, nullptr));  // no source: zeros
  EXPECT_EQ(Regions.Region(2), Region);
  EXPECT_EQ((std::vector<UINT8>{0, 0, 0, RegionPoison}), std::vector<UINT8>(Regions.Region(2), Regions.Region(2) + 4));

  // Entry 3 is still free, but 8192 bytes need two pages and it has one. The marker value 0x1
  // shows that a failed copy request does not write the caller's slot.
  VOID *Untouched = reinterpret_cast<VOID *>(0x1);
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, AcquireSmmRegionCopy(&Untouched, 8192, Source));
  EXPECT_EQ(reinterpret_cast<VOID *>(0x1), Untouched);
}

// Entries are reused once a Communicate gave them back; entries the driver
// did not mark are left as they were.
TEST_F(SmmChannelTest, CommunicateGivesBackOnlyTheTakenEntries) {
  // Entry 4 carries the in-use mark from the start, without the driver having set it. It must
  // still carry it after Communicate, so giving back has to work from a record of the driver's own
  // entries and not from the type alone.
  FakeRegionTable Regions({{Free, 1}, {BootData, 1}, {Free, 1}, {Free, 1}, {Taken, 1}});
  UseRegions(Regions);
  VOID *First = nullptr;
  VOID *Second = nullptr;
  ASSERT_EQ(EFI_SUCCESS, AcquireSmmRegion(&First, 1));
  ASSERT_EQ(EFI_SUCCESS, AcquireSmmRegion(&Second, 1));
  EXPECT_EQ(Regions.Region(2), First);
  EXPECT_EQ(Regions.Region(3), Second);
  EXPECT_EQ((TYPES{Free, BootData, Taken, Taken, Taken}), Regions.Types());

  Communicate();  // also without SMM Communication
  EXPECT_EQ((TYPES{Free, BootData, Free, Free, Taken}), Regions.Types());

  // The search starts again from the front: entry 2 is handed out once more, although entry 3 was
  // the last one taken.
  ASSERT_EQ(EFI_SUCCESS, AcquireSmmRegion(&First, 1));
  EXPECT_EQ(Regions.Region(2), First);
}

// A request that cannot be remembered is not taken, so no entry is lost.
TEST_F(SmmChannelTest, TakesNoMoreEntriesThanItCanGiveBack) {
  // Entry 0 is never used, so the table needs at least SMM_TAKEN_ENTRY_CAPACITY + 2 entries. With
  // fewer, the refusal below could come from a lack of free regions instead of a full record.
  // Raising the capacity means adding entries here and changing the 11 further down.
  FakeRegionTable Regions({{Free, 1}, {Free, 1}, {Free, 1}, {Free, 1}, {Free, 1}, {Free, 1},
                           {Free, 1}, {Free, 1}, {Free, 1}, {Free, 1}, {Free, 1}});
  UseRegions(Regions);
  VOID *Region = nullptr;
  for (UINTN Index = 0; Index < SMM_TAKEN_ENTRY_CAPACITY; Index++) {
    ASSERT_EQ(EFI_SUCCESS, AcquireSmmRegion(&Region, 1));
  }
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, AcquireSmmRegion(&Region, 1));
  // This is the next entry the search would have taken. It must still be free: an entry marked
  // without being recorded would never be given back.
  EXPECT_EQ(Free, Regions.Entry(SMM_TAKEN_ENTRY_CAPACITY + 1)->Type);
  Communicate();
  EXPECT_EQ(TYPES(11, Free), Regions.Types());
  EXPECT_EQ(EFI_SUCCESS, AcquireSmmRegion(&Region, 1));  // the set is empty again
  EXPECT_EQ(Regions.Region(1), Region);
}

// ---------------------------------------------------------------------------
// Communicate

TEST_F(SmmChannelTest, CommunicateBindsOnceAndIgnoresCommunicateStatus) {
  FakeRegionTable Regions({{Free, 1}, {Free, 1}});
  UseRegions(Regions);
  // The zeroed buffer has room for the 24-byte header, whose message length reads as 0, so the
  // fake records an empty message.
  UINT8 Buffer[32] = {};
  UINTN Size = sizeof(Buffer);

  // The missing size is refused before any lookup: the count after the next two calls is 2, not 3.
  EXPECT_EQ(EFI_INVALID_PARAMETER, SmmCommunicate(Buffer, nullptr));
  EXPECT_EQ(EFI_NOT_FOUND, SmmCommunicate(Buffer, &Size));
  EXPECT_EQ(EFI_NOT_FOUND, SmmCommunicate(Buffer, &Size));
  EXPECT_EQ(2u, Protocols.LookupsOf(gEfiSmmCommunicationProtocolGuid));  // absent: tried again

  InstallSmm();
  // The protocol's own status is dropped. SmmCommunicate reports whether the protocol could be
  // called, so a caller has to learn the outcome from the message.
  Smm.Result = EFI_DEVICE_ERROR;
  EXPECT_EQ(EFI_SUCCESS, SmmCommunicate(Buffer, &Size));
  EXPECT_EQ(EFI_SUCCESS, SmmCommunicate(Buffer, &Size));
  EXPECT_EQ(3u, Protocols.LookupsOf(gEfiSmmCommunicationProtocolGuid));  // kept once bound
  ASSERT_EQ(2u, Smm.Calls.size());
  EXPECT_EQ(Buffer, Smm.Calls[0].Buffer);
  EXPECT_EQ(sizeof(Buffer), Smm.Calls[0].Size);

  EFI_SMM_COMMUNICATION_PROTOCOL *Interface = nullptr;
  EXPECT_EQ(EFI_SUCCESS, BindSmmCommunication(&Interface));
  EXPECT_EQ(&Smm.Protocol, Interface);
}

// ---------------------------------------------------------------------------
// The platform query

TEST_F(SmmChannelTest, PlatformQuerySendsTwoBytesAndTakesTheAnswer) {
  FakeRegionTable Regions({{Free, 1}, {Free, 1}});
  UseRegions(Regions);
  InstallSmm();
  // The answer is derived from the query byte, 1 + 0x40 = 0x41. The expected value can appear only
  // if the query reached the handler and the answer was copied back.
  Smm.Handler = [](UINT8 *Message) { Message[1] = (UINT8)(Message[0] + 0x40); };

  SMM_PLATFORM_QUERY Query = {SMM_QUERY_PASSWORD_JUMPER, 0};
  SmmPlatformQuery(&Query);
  EXPECT_EQ(SMM_QUERY_PASSWORD_JUMPER, Query.Query);
  EXPECT_EQ(0x41, Query.Answer);

  ASSERT_EQ(1u, Smm.Calls.size());
  const driver_test::SMM_CALL &Call = Smm.Calls[0];
  EXPECT_TRUE(GuidEquals(gSmmPlatformQueryHandlerGuid, Call.HeaderGuid));
  EXPECT_EQ(2u, Call.MessageLength);
  // The 24-byte header plus the 2 message bytes.
  EXPECT_EQ(26u, Call.Size);
  // The fake records the message before it runs the handler, so the answer byte is still 0 here.
  EXPECT_EQ((std::vector<UINT8>{1, 0}), Call.Message);
  EXPECT_EQ(Regions.Region(1), Call.Buffer);
  // The region is marked while the handler runs and is free again once the query returns.
  EXPECT_EQ((TYPES{Free, Taken}), Call.TypesDuring);
  EXPECT_EQ((TYPES{Free, Free}), Regions.Types());
}

TEST_F(SmmChannelTest, PlatformQueryWithoutHandlerLeavesTheMessage) {
  struct CASE {
    const char *Name;
    bool Table;
    bool Communication;
  };
  const CASE Cases[] = {
      {"SMM Communication absent", true, false},
      {"no region table", false, true},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The second case runs without a region table, so it relies on the reload to drop the one that
    // the first case installed.
    ReloadDriver();
    driver_test::ResetSmm();
    FakeRegionTable Regions({{Free, 1}, {Free, 1}});
    if (Case.Table) {
      UseRegions(Regions);
    }
    if (Case.Communication) {
      InstallSmm();
    }
    SMM_PLATFORM_QUERY Query = {0, 0};
    SmmPlatformQuery(&Query);
    EXPECT_EQ(0, Query.Query);
    EXPECT_EQ(0, Query.Answer);
    EXPECT_TRUE(Smm.Calls.empty());
    EXPECT_EQ((TYPES{Free, Free}), Regions.Types());
  }
}

// ---------------------------------------------------------------------------
// The identity write

TEST_F(SmmChannelTest, IdentityWriteMovesTheStringIntoARegionOfItsOwn) {
  FakeRegionTable Regions({{Free, 1}, {Free, 1}, {Free, 2}, {Free, 1}});
  UseRegions(Regions);
  InstallSmm();
  // The status depends on the command, so EFI_WRITE_PROTECTED also proves that the command
  // arrived. The message starts 24 bytes into a byte buffer, so the request is copied out and back
  // with memcpy instead of being accessed in place.
  Smm.Handler = [](UINT8 *Message) {
    SMM_IDENTITY_REQUEST Request;
    std::memcpy(&Request, Message, sizeof(Request));
    Request.Status = Request.Command == SMM_IDENTITY_STORE_BUILD_ID ? EFI_WRITE_PROTECTED : EFI_SUCCESS;
    Request.Command = 0x77;  // not copied back
    std::memcpy(Message, &Request, sizeof(Request));
  };

  const CHAR16 Text[] = u"ABCDEFGHI";  // 9 characters: 20 bytes with the terminator
  SMM_IDENTITY_REQUEST Caller = Request(SMM_IDENTITY_STORE_BUILD_ID, Text);
  EXPECT_EQ(EFI_WRITE_PROTECTED, SmmIdentityWrite(&Caller));
  EXPECT_EQ(EFI_WRITE_PROTECTED, Caller.Status);
  // The driver swaps in the region's address only in the message it sends. The caller's request
  // keeps its own pointer.
  EXPECT_EQ((EFI_PHYSICAL_ADDRESS)(UINTN)Text, Caller.Text);
  EXPECT_EQ(SMM_IDENTITY_STORE_BUILD_ID, Caller.Command);

  ASSERT_EQ(1u, Smm.Calls.size());
  const driver_test::SMM_CALL &Call = Smm.Calls[0];
  EXPECT_TRUE(GuidEquals(gSmmIdentityHandlerGuid, Call.HeaderGuid));
  EXPECT_EQ(24u, Call.MessageLength);
  // 24 bytes of header and 24 bytes of request.
  EXPECT_EQ(48u, Call.Size);
  EXPECT_EQ(Regions.Region(1), Call.Buffer);  // the message in entry 1 ...
  SMM_IDENTITY_REQUEST Sent;
  std::memcpy(&Sent, Call.Message.data(), sizeof(Sent));
  EXPECT_EQ(SMM_IDENTITY_STORE_BUILD_ID, Sent.Command);
  EXPECT_EQ(EFI_INVALID_PARAMETER, Sent.Status);
  EXPECT_EQ((EFI_PHYSICAL_ADDRESS)(UINTN)Regions.Region(2), Sent.Text);  // ... its string in entry 2
  EXPECT_EQ(u"ABCDEFGHI", Call.Text);
  // Message and string are both held until the handler has returned, then given back together.
  // Entry 3 is never touched.
  EXPECT_EQ((TYPES{Free, Taken, Taken, Free}), Call.TypesDuring);
  EXPECT_EQ((TYPES{Free, Free, Free, Free}), Regions.Types());

  // The copy ends with the terminator: 10 units make 20 bytes, and byte 20 still holds the poison.
  const UINT8 *Copied = Regions.Region(2);
  EXPECT_EQ(0, std::memcmp(Copied, Text, 20));
  EXPECT_EQ(RegionPoison, Copied[20]);
}

TEST_F(SmmChannelTest, IdentityWriteWithoutStringRoomSendsTextZero) {
  // There is just one usable region and the message takes it first, so the string finds no room.
  // The request is still sent, with Text 0, which is also what a null string gives.
  FakeRegionTable Regions({{Free, 1}, {Free, 1}});
  UseRegions(Regions);
  InstallSmm();
  // The casts give both list elements one type; a string literal and nullptr alone would not let
  // the loop deduce it.
  for (const CHAR16 *Text : {static_cast<const CHAR16 *>(u"ABC"), static_cast<const CHAR16 *>(nullptr)}) {
    Smm.Calls.clear();
    SMM_IDENTITY_REQUEST Caller = Request(SMM_IDENTITY_STORE_FACTORY_CONFIG, Text);
    EXPECT_EQ(EFI_INVALID_PARAMETER, SmmIdentityWrite(&Caller));  // the handler wrote nothing
    EXPECT_EQ((EFI_PHYSICAL_ADDRESS)(UINTN)Text, Caller.Text);
    ASSERT_EQ(1u, Smm.Calls.size());
    SMM_IDENTITY_REQUEST Sent;
    std::memcpy(&Sent, Smm.Calls[0].Message.data(), sizeof(Sent));
    EXPECT_EQ(0u, Sent.Text);
    EXPECT_EQ(SMM_IDENTITY_STORE_FACTORY_CONFIG, Sent.Command);
    EXPECT_EQ((TYPES{Free, Free}), Regions.Types());
  }
}

TEST_F(SmmChannelTest, IdentityWriteFailures) {
  const CHAR16 Text[] = u"BuildId";
  {
    // The failed lookup of the protocol is not reported as such. The caller gets back the status
    // it had put into the request.
    SCOPED_TRACE("SMM Communication absent: the preset comes back");
    FakeRegionTable Regions({{Free, 1}, {Free, 1}, {Free, 1}});
    UseRegions(Regions);
    SMM_IDENTITY_REQUEST Caller = Request(SMM_IDENTITY_SUBMIT_FEATURE_BYTE, Text);
    EXPECT_EQ(EFI_INVALID_PARAMETER, SmmIdentityWrite(&Caller));
    EXPECT_EQ(EFI_INVALID_PARAMETER, Caller.Status);
    EXPECT_EQ((EFI_PHYSICAL_ADDRESS)(UINTN)Text, Caller.Text);
    EXPECT_EQ((TYPES{Free, Free, Free}), Regions.Types());
  }
  {
    SCOPED_TRACE("no region for the message: the request is untouched");
    // The first block's table was destroyed with its scope, so its entry has to go before the
    // search runs again.
    ConfigurationTables.clear();
    FakeRegionTable Regions({{Free, 1}});
    UseRegions(Regions);
    InstallSmm();
    SMM_IDENTITY_REQUEST Caller = Request(SMM_IDENTITY_SUBMIT_FEATURE_BYTE, Text);
    // A value other than the usual preset, so that the comparison below would also notice a status
    // written on the way out.
    Caller.Status = EFI_ABORTED;
    const SMM_IDENTITY_REQUEST Before = Caller;
    EXPECT_EQ(EFI_OUT_OF_RESOURCES, SmmIdentityWrite(&Caller));
    EXPECT_EQ(0, std::memcmp(&Before, &Caller, sizeof(Caller)));
    EXPECT_TRUE(Smm.Calls.empty());
  }
  EXPECT_EQ(EFI_INVALID_PARAMETER, SmmIdentityWrite(nullptr));
}

}  // namespace
