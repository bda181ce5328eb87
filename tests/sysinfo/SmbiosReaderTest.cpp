// SMBIOS records read in place: strings by number, and the bound of a
// record. The table in these tests ends right before an unreadable page,
// so any read past what the table holds ends the test with a fault.
#include <gtest/gtest.h>

#include <functional>

#include "SysInfoFixture.h"
#include "sysinfo/InfoItems.h"
#include "sysinfo/SmbiosReader.h"

namespace {

using hii_test::Take;
using sysinfo_test::Info;
using sysinfo_test::SmbiosRecord;

struct STRING_CASE {
  const char *Name;
  std::string Set;  // the bytes of the set
  UINTN Number;
  std::optional<std::u16string> Expected;
};

class ReadSmbiosStringTest : public sysinfo_test::SysInfoFixture, public ::testing::WithParamInterface<STRING_CASE> {};

TEST_P(ReadSmbiosStringTest, FindsTheNumberedStringWithinTheSet) {
  const STRING_CASE &Case = GetParam();
  sysinfo_test::GuardedBytes Memory(std::vector<UINT8>(Case.Set.begin(), Case.Set.end()));
  SMBIOS_STRING_SET Set = {reinterpret_cast<const CHAR8 *>(Memory.Data()), Case.Set.size()};
  CHAR16 *Text = reinterpret_cast<CHAR16 *>(0x1);
  EXPECT_EQ(EFI_SUCCESS, ReadSmbiosString(&Set, Case.Number, &Text));
  EXPECT_EQ(Case.Expected, Take(Text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSmbiosStringTest,
    ::testing::Values(STRING_CASE{"NumberZeroIsEmpty", std::string("A\0BC\0\0", 6), 0, u""},
                      STRING_CASE{"First", std::string("A\0BC\0\0", 6), 1, u"A"},
                      STRING_CASE{"Second", std::string("A\0BC\0\0", 6), 2, u"BC"},
                      STRING_CASE{"PastTheLast", std::string("A\0BC\0\0", 6), 3, std::nullopt},
                      STRING_CASE{"FarPastTheLast", std::string("A\0BC\0\0", 6), 255, std::nullopt},
                      STRING_CASE{"NoStrings", std::string("\0\0", 2), 1, std::nullopt},
                      STRING_CASE{"HighBytesWidenedAsSignedBytes", std::string("\xC3\xA9\0\0", 4), 1, u"\uFFC3\uFFA9"},
                      STRING_CASE{"UnterminatedString", std::string("ABC", 3), 1, std::nullopt},
                      STRING_CASE{"TerminatedBeforeUnterminated", std::string("A\0BCD", 5), 1, u"A"},
                      STRING_CASE{"UnterminatedSecond", std::string("A\0BCD", 5), 2, std::nullopt},
                      STRING_CASE{"SetEndsWithoutClosingString", std::string("A\0", 2), 2, std::nullopt},
                      STRING_CASE{"EmptyBound", std::string(), 1, std::nullopt}),
    [](const ::testing::TestParamInfo<STRING_CASE> &Info) { return std::string(Info.param.Name); });

class SmbiosBoundTest : public sysinfo_test::SysInfoFixture {
 protected:
  // A board record whose product name is whole and whose serial number is
  // cut off by the end of the table.
  std::vector<UINT8> TruncatedBoard() {
    SmbiosRecord Board(2, 0x08, 0x0200);
    Board.String(0x05, "BOARD").String(0x07, "SERIAL");
    std::vector<UINT8> Bytes = Board.Bytes();
    Bytes.resize(Bytes.size() - 4);  // "SERI", no terminator, no closing string
    return Bytes;
  }
};

TEST_F(SmbiosBoundTest, StringSetCutOffByTheTableEndIsReadOnlyAsFarAsTheTableGoes) {
  SmbiosRecord System(1, 0x08, 0x0100);
  System.String(0x05, "NOTEBOOK");
  std::vector<UINT8> Table = System.Bytes();
  size_t BoardOffset = Table.size();
  std::vector<UINT8> Board = TruncatedBoard();
  Table.insert(Table.end(), Board.begin(), Board.end());
  PublishRaw(Table, {0, BoardOffset}, {0x0100, 0x0200});

  Refresh();
  EXPECT_EQ(u"NOTEBOOK", Info.Last(INFO_ITEM_PRODUCT_NAME));
  EXPECT_EQ(u"BOARD", Info.Last(INFO_ITEM_BOARD_ID));
  EXPECT_EQ(0u, Info.Count(INFO_ITEM_BOARD_CT_NUMBER));
}

TEST_F(SmbiosBoundTest, TheThirtyTwoBitEntryPointBoundsTheTableAsWell) {
  std::vector<UINT8> Table = TruncatedBoard();
  PublishRaw(Table, {0}, {0x0200}, true, true);
  SMBIOS_ENTRY_POINT_32 EntryPoint32{};
  std::memcpy(EntryPoint32.AnchorString, "_SM_", 4);
  std::memcpy(EntryPoint32.IntermediateAnchorString, "_DMI_", 5);
  EntryPoint32.EntryPointLength = sizeof(EntryPoint32);
  EntryPoint32.TableLength = (UINT16)Table.size();
  EntryPoint32.TableAddress = (UINT32)(UINTN)sysinfo_test::Smbios.Memory->Data();
  ASSERT_EQ((UINTN)EntryPoint32.TableAddress, (UINTN)sysinfo_test::Smbios.Memory->Data());
  SealEntryPoint(&EntryPoint32, sizeof(EntryPoint32));
  ConfigurationTable.VendorGuid = gSmbiosTableGuid;
  ConfigurationTable.VendorTable = &EntryPoint32;

  Refresh();
  EXPECT_EQ(u"BOARD", Info.Last(INFO_ITEM_BOARD_ID));
  EXPECT_EQ(0u, Info.Count(INFO_ITEM_BOARD_CT_NUMBER));
}

TEST_F(SmbiosBoundTest, RecordWhoseFormattedAreaRunsPastTheTableIsPassedOver) {
  SmbiosRecord Board(2, 0x08, 0x0200);
  Board.String(0x05, "BOARD");
  std::vector<UINT8> Table = Board.Bytes();
  size_t SystemOffset = Table.size();
  // A system record claiming 0x1B bytes of which the table holds ten.
  SmbiosRecord System(1, 0x1B, 0x0100);
  System.Byte(0x05, 1);
  Table.insert(Table.end(), System.Formatted.begin(), System.Formatted.begin() + 10);
  PublishRaw(Table, {0, SystemOffset}, {0x0200, 0x0100});

  Refresh();
  EXPECT_EQ(u"BOARD", Info.Last(INFO_ITEM_BOARD_ID));
  EXPECT_EQ(0u, Info.Count(INFO_ITEM_PRODUCT_NAME));
  EXPECT_EQ(0u, Info.Count(INFO_ITEM_UUID));
}

TEST_F(SmbiosBoundTest, HeaderCutOffByTheTableEndIsPassedOver) {
  SmbiosRecord Board(2, 0x08, 0x0200);
  Board.String(0x05, "BOARD");
  std::vector<UINT8> Table = Board.Bytes();
  size_t Last = Table.size();
  Table.push_back(1);  // type 1, and its Length byte
  Table.push_back(0x1B);
  PublishRaw(Table, {0, Last}, {0x0200, 0x0300});

  Refresh();
  EXPECT_EQ(u"BOARD", Info.Last(INFO_ITEM_BOARD_ID));
  EXPECT_EQ(0u, Info.Count(INFO_ITEM_PRODUCT_NAME));
}

// An entry point bounds the table only when its anchors, length and
// checksums hold. The table here holds the whole board record, but the
// entry point says it ends inside the serial number: a sound entry point
// leaves the serial number out; a faulty one is passed over, and the
// record is read within the fixed span, serial number and all.
struct ENTRY_POINT_CASE {
  const char *Name;
  bool ThirtyTwoBit;
  std::function<void(UINT8 *EntryPoint)> Spoil;  // after sealing; null: sound
  bool Reseal;                                   // seal again after spoiling
  bool Bounds;
};

TEST_F(SmbiosBoundTest, OnlyASoundEntryPointBoundsTheTable) {
  const ENTRY_POINT_CASE Cases[] = {
      {"sound _SM3_", false, nullptr, false, true},
      {"_SM3_ checksum off", false, [](UINT8 *E) { E[5]++; }, false, false},
      {"_SM3_ length short", false, [](UINT8 *E) { E[6] = 0x17; }, true, false},
      {"_SM3_ length long", false, [](UINT8 *E) { E[6] = 0x20; }, true, false},
      {"sound _SM_", true, nullptr, false, true},
      {"sound _SM_ of length 0x1E", true, [](UINT8 *E) { E[5] = 0x1E; }, true, true},
      {"_SM_ checksum off", true, [](UINT8 *E) { E[4]++; }, false, false},
      {"_SM_ intermediate checksum off", true, [](UINT8 *E) { E[0x15]++; E[4]--; }, false, false},
      {"_SM_ intermediate anchor off", true, [](UINT8 *E) { E[0x12] = 'X'; }, true, false},
      {"_SM_ length long", true, [](UINT8 *E) { E[5] = 0x20; }, true, false},
      {"_SM_ length zero", true, [](UINT8 *E) { E[5] = 0; }, true, false},
  };
  SmbiosRecord Board(2, 0x08, 0x0200);
  Board.String(0x05, "BOARD").String(0x07, "SERIAL");
  const std::vector<UINT8> Table = Board.Bytes();
  const size_t Bound = Table.size() - 4;  // ends after "SERI"
  for (const ENTRY_POINT_CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Info = sysinfo_test::FAKE_INFO_STRING{};
    PublishRaw(Table, {0}, {0x0200}, true, Case.ThirtyTwoBit);
    SMBIOS_ENTRY_POINT_32 EntryPoint32{};
    UINT8 *Bytes = reinterpret_cast<UINT8 *>(&EntryPoint);
    size_t Length = sizeof(EntryPoint);
    EntryPoint.TableMaximumSize = (UINT32)Bound;
    if (Case.ThirtyTwoBit) {
      std::memcpy(EntryPoint32.AnchorString, "_SM_", 4);
      std::memcpy(EntryPoint32.IntermediateAnchorString, "_DMI_", 5);
      EntryPoint32.EntryPointLength = sizeof(EntryPoint32);
      EntryPoint32.TableLength = (UINT16)Bound;
      EntryPoint32.TableAddress = (UINT32)(UINTN)sysinfo_test::Smbios.Memory->Data();
      ConfigurationTable.VendorGuid = gSmbiosTableGuid;
      ConfigurationTable.VendorTable = &EntryPoint32;
      Bytes = reinterpret_cast<UINT8 *>(&EntryPoint32);
      Length = sizeof(EntryPoint32);
    }
    SealEntryPoint(Bytes, Length);
    if (Case.Spoil) {
      Case.Spoil(Bytes);
      if (Case.Reseal) {
        SealEntryPoint(Bytes, Bytes[Case.ThirtyTwoBit ? 5 : 6] == 0x1E ? 0x1E : Length);
      }
    }

    Refresh();
    EXPECT_EQ(u"BOARD", Info.Last(INFO_ITEM_BOARD_ID));
    EXPECT_EQ(Case.Bounds ? 0u : 1u, Info.Count(INFO_ITEM_BOARD_CT_NUMBER));
  }
}

// With no entry point to tell where the table ends, a record is read no
// further than the maximum span from its start: here exactly the bytes
// that can be read, none of them a NUL.
TEST_F(SmbiosBoundTest, WithoutEntryPointAnUnterminatedSetIsReadNoFurtherThanTheMaximumSpan) {
  SmbiosRecord Board(2, 0x08, 0x0200);
  Board.Byte(0x05, 1);
  std::vector<UINT8> Table = Board.Formatted;
  Table.resize(SMBIOS_RECORD_MAX_SPAN, 'A');
  PublishRaw(Table, {0}, {0x0200}, false);

  Refresh();
  EXPECT_EQ(0u, Info.Count(INFO_ITEM_BOARD_ID));
}

// The protocol may hand out its own copies of the records rather than
// places in the published table; those are read up to their closing
// string.
TEST_F(SmbiosBoundTest, RecordOutsideThePublishedTableIsStillRead) {
  SmbiosRecord Board(2, 0x08, 0x0200);
  Board.String(0x05, "BOARD");
  Publish({Board});
  std::vector<UINT8> Elsewhere(64, 0);
  EntryPoint.TableAddress = (UINT64)(UINTN)Elsewhere.data();
  EntryPoint.TableMaximumSize = (UINT32)Elsewhere.size();
  SealEntryPoint(&EntryPoint, sizeof(EntryPoint));

  Refresh();
  EXPECT_EQ(u"BOARD", Info.Last(INFO_ITEM_BOARD_ID));
}

// A field that an older, shorter record does not have is not read from
// the strings that follow it.
TEST_F(SmbiosBoundTest, FieldsBeyondTheFormattedAreaAreAbsent) {
  SmbiosRecord System(1, 0x08, 0x0100);  // SMBIOS 2.0: no UUID, SKU or family
  System.String(0x05, "NOTEBOOK").String(0x07, "SN1");
  SmbiosRecord Device(17, 0x1B, 0x1100);  // SMBIOS 2.3: no configured speed
  Device.Word(0x15, 2400).Word(0x0C, 8192);
  Device.String(0x10, "DIMM0");
  Publish({System, Device});

  Refresh();
  EXPECT_EQ(u"SN1", Info.Last(INFO_ITEM_SERIAL_NUMBER));
  EXPECT_EQ(0u, Info.Count(INFO_ITEM_UUID));
  EXPECT_EQ(0u, Info.Count(INFO_ITEM_SKU_NUMBER));
  EXPECT_EQ(0u, Info.Count(INFO_ITEM_PRODUCT_FAMILY));
  EXPECT_EQ(0u, Info.Count(INFO_ITEM_MEMORY_SPEED));
}

// A protocol whose GetNext never reports the end does not hold the walk
// forever.
EFI_STATUS EFIAPI EndlessGetNext(const EFI_SMBIOS_PROTOCOL *, EFI_SMBIOS_HANDLE *Handle, EFI_SMBIOS_TYPE *,
                                 EFI_SMBIOS_TABLE_HEADER **Record, EFI_HANDLE *) {
  sysinfo_test::Smbios.GetNextCalls++;
  *Handle = 0x0001;
  *Record = reinterpret_cast<EFI_SMBIOS_TABLE_HEADER *>(sysinfo_test::Smbios.Memory->Data());
  return EFI_SUCCESS;
}

void CountRecord(VOID *Context, const SMBIOS_RECORD *) { (*static_cast<UINTN *>(Context))++; }

TEST_F(SmbiosBoundTest, WalkEndsAfterTheMostRecordsATableCanHold) {
  Publish({SmbiosRecord(127, 4, 0x0001)});
  SmbiosProtocol.GetNext = EndlessGetNext;
  UINTN Visited = 0;
  WalkSmbiosRecords(&SmbiosProtocol, CountRecord, &Visited);
  EXPECT_EQ(SMBIOS_WALK_MAX_RECORDS, Visited);
  EXPECT_EQ(SMBIOS_WALK_MAX_RECORDS, sysinfo_test::Smbios.GetNextCalls);
}

// A record that carries the handle a walk starts from (0xFFFE, reserved)
// would send the walk back to the first record on every turn; the walk
// reads it and ends there, each record read once.
TEST_F(SmbiosBoundTest, ARecordWithTheStartHandleEndsTheWalk) {
  Publish({SmbiosRecord(0, 0x12, 0x0800), SmbiosRecord(1, 0x08, SMBIOS_HANDLE_PI_RESERVED),
           SmbiosRecord(2, 0x08, 0x0200)});
  UINTN Visited = 0;
  WalkSmbiosRecords(&SmbiosProtocol, CountRecord, &Visited);
  EXPECT_EQ(2u, Visited);
  EXPECT_EQ(2u, sysinfo_test::Smbios.GetNextCalls);
}

}  // namespace
