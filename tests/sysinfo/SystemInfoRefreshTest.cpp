// The system information refresh as the trigger's notification runs it:
// identity, memory and battery lines from SMBIOS, the lines from variables
// and the clock, and the flag variables the forms read.
#include <gtest/gtest.h>

#include "SysInfoFixture.h"
#include "sysinfo/InfoItems.h"

namespace {

using hii_test::Variables;
using sysinfo_test::BsRt;
using sysinfo_test::Info;
using sysinfo_test::Platform;
using lib_test::Pool;
using sysinfo_test::SmbiosRecord;

// The letters repeat every 26 places, so a slice cut at the wrong offset differs from the expected
// one unless the error is a multiple of 26. A plain run of one letter would hide such a shift.
std::u16string Letters(size_t Length) {
  std::u16string Text;
  for (size_t Index = 0; Index < Length; Index++) {
    Text.push_back(u'A' + Index % 26);
  }
  return Text;
}

class SystemInfoRefreshTest : public sysinfo_test::SysInfoFixture {
 protected:
  // Reads the flag bytes from the variable store on each call, so a test sees their state after
  // the latest refresh.
  std::vector<UINT8> MemFlags() const { return sysinfo_test::Bytes(u"SetupMemFlags", gSetupVariableGuid); }
  // The variable is 324 bytes, or 162 UTF-16 characters. A shorter text is followed by zero bytes
  // that end it; a text of 162 or more is cut to fit and has no NUL.
  void PutAssetTracking(const std::u16string &Text) {
    std::vector<UINT8> Tags(324, 0);
    std::memcpy(Tags.data(), Text.data(), std::min<size_t>(Text.size() * 2, Tags.size()));
    Variables.Put(u"KQ_TAGS", gSetupVariableGuid, Tags);
  }
  // A type 3 record whose string number at offset 0x08 refers to the given asset tag.
  static SmbiosRecord Chassis(const std::string &AssetTag) {
    return SmbiosRecord(3, 0x15).String(0x08, AssetTag);
  }
};

// ---------------------------------------------------------------------------
// Start and end

TEST_F(SystemInfoRefreshTest, WithoutSmbiosOrInfoServiceNothingIsFilledAndTheEventIsClosed) {
  // Gives the walk something to show, so the empty call list below proves that the refresh stopped
  // early rather than that it found no records.
  Publish({SmbiosRecord(2, 0x08).String(0x05, "BOARD")});
  for (const EFI_GUID *Missing : {&gEfiSmbiosProtocolGuid, &gInfoStringProtocolGuid}) {
    // The whole map is saved before the erase and put back after the refresh, so the second turn
    // lacks only the info service and not SMBIOS as well.
    auto Saved = Platform.Protocols;
    Platform.Protocols.erase(hii_test::GuidKey(*Missing));
    Refresh();
    Platform.Protocols = Saved;
  }
  EXPECT_TRUE(Info.Calls.empty());
  EXPECT_TRUE(Variables.Writes.empty());
  // One entry for each of the two refreshes: both early exits still close the event, and each
  // closes it just once.
  EXPECT_EQ((std::vector<EFI_EVENT>{TheEvent, TheEvent}), Platform.ClosedEvents);
}

TEST_F(SystemInfoRefreshTest, EventIsClosedAfterAFullRefresh) {
  Refresh();
  EXPECT_EQ((std::vector<EFI_EVENT>{TheEvent}), Platform.ClosedEvents);
  // With no stored date the line still gets zeros, which shows that this refresh ran past the
  // early exits.
  EXPECT_EQ(u"00/00/0000", Info.Last(INFO_ITEM_BORN_ON_DATE));
}

// ---------------------------------------------------------------------------
// Firmware, system and board

TEST_F(SystemInfoRefreshTest, FirmwareLineJoinsVersionAndDate) {
  Publish({SmbiosRecord(0, 0x18).String(0x05, "F.10").String(0x08, "01/02/2023")});
  Refresh();
  EXPECT_EQ(u"F.10", Info.Last(INFO_ITEM_BIOS_VERSION));
  EXPECT_EQ(u"01/02/2023", Info.Last(INFO_ITEM_BIOS_DATE));
  EXPECT_EQ(u"F.10  01/02/2023", Info.Last(INFO_ITEM_SYSTEM_BIOS));
}

TEST_F(SystemInfoRefreshTest, FirmwareLineDropsWhatWouldOverflowIt) {
  // 99 characters leave no room for the two blanks and the date, so the joined line stays at the
  // bare version. The second record names string 7, which it does not have, so its line ends after
  // the two blanks.
  std::string Version(99, 'V');
  Publish({SmbiosRecord(0, 0x18).String(0x05, Version).String(0x08, "01/02/2023"),
           SmbiosRecord(0, 0x18).String(0x05, "F.20").Byte(0x08, 7)});
  Refresh();
  ASSERT_EQ(2u, Info.Count(INFO_ITEM_SYSTEM_BIOS));
  // The first record sets the version and date lines before the joined one, which makes the joined
  // line the third call. A change in that order breaks this index.
  EXPECT_EQ(std::u16string(Info.Calls[2].second), std::u16string(99, u'V'));
  EXPECT_EQ(u"F.20  ", Info.Last(INFO_ITEM_SYSTEM_BIOS));
}

TEST_F(SystemInfoRefreshTest, SystemAndBoardIdentity) {
  // SMBIOS stores the first three UUID fields little-endian: 33 22 11 00 prints as 00112233, 55 44
  // as 4455 and 77 66 as 6677. The last eight bytes print in stored order.
  std::vector<UINT8> Uuid = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                             0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  Publish({SmbiosRecord(1, 0x1B)
               .String(0x05, "NOTEBOOK 14")
               .String(0x07, "5CG1234")
               .Raw(0x08, Uuid)
               .String(0x19, "SKU-1")
               .String(0x1A, "Family"),
           SmbiosRecord(2, 0x08).String(0x05, "8724").String(0x07, "PXXXX")});
  Refresh();
  EXPECT_EQ(u"NOTEBOOK 14", Info.Last(INFO_ITEM_PRODUCT_NAME));
  EXPECT_EQ(u"5CG1234", Info.Last(INFO_ITEM_SERIAL_NUMBER));
  EXPECT_EQ(u"SKU-1", Info.Last(INFO_ITEM_SKU_NUMBER));
  EXPECT_EQ(u"00112233-4455-6677-8899-AABBCCDDEEFF", Info.Last(INFO_ITEM_UUID));
  EXPECT_EQ(u"Family", Info.Last(INFO_ITEM_PRODUCT_FAMILY));
  EXPECT_EQ(u"8724", Info.Last(INFO_ITEM_BOARD_ID));
  EXPECT_EQ(u"PXXXX", Info.Last(INFO_ITEM_BOARD_CT_NUMBER));
}

TEST_F(SystemInfoRefreshTest, AMissingStringLeavesItsLineAndStringZeroIsEmpty) {
  // String number 5 is past the record's strings, so the serial line is not set at all. Number 0
  // means "no string" in SMBIOS and sets the SKU line to an empty text.
  Publish({SmbiosRecord(1, 0x1B).String(0x05, "NOTEBOOK").Byte(0x07, 5).Byte(0x19, 0)});
  Refresh();
  EXPECT_EQ(0u, Info.Count(INFO_ITEM_SERIAL_NUMBER));
  EXPECT_EQ(u"", Info.Last(INFO_ITEM_SKU_NUMBER));
}

// ---------------------------------------------------------------------------
// Asset tag and asset tracking number

TEST_F(SystemInfoRefreshTest, LongAssetTrackingNumberIsSplitOverTwoLines) {
  Info.WriteThrough = true;
  // 51 is the shortest length that is split; the next test shows 50 staying on one line. The first
  // line takes the larger half: 26 characters, then 25.
  PutAssetTracking(Letters(51));
  Publish({Chassis("TAG")});
  Refresh();
  EXPECT_EQ(Letters(51), Info.Last(INFO_ITEM_ASSET_TRACKING));
  EXPECT_EQ(Letters(51).substr(0, 26), MainText(848));
  // Reading the second half in another language checks that the split text is not limited to the
  // default one.
  EXPECT_EQ(Letters(51).substr(26), MainText(849, "fr-FR"));
  // Only byte 0 changes, to 1 for a split number. The other three keep their earlier values, so
  // the refresh has to read the variable and write it back whole.
  EXPECT_EQ((std::vector<UINT8>{1, 7, 0x5A, 0x01}), MemFlags());
}

TEST_F(SystemInfoRefreshTest, FlagFollowsTheAssetTrackingNumberNotTheChassisTag) {
  Info.WriteThrough = true;
  PutAssetTracking(Letters(50));
  // The 60-character tag is split 30 and 30, yet the flag must stay 0, because only the
  // 50-character tracking number decides it.
  Publish({Chassis(std::string(60, 'T'))});
  Refresh();
  EXPECT_EQ(std::u16string(30, u'T'), MainText(846));
  EXPECT_EQ(std::u16string(30, u'T'), MainText(847));
  EXPECT_EQ(Letters(50), MainText(848));
  EXPECT_EQ(std::nullopt, MainText(849));
  // The byte is written as 0 here, not left at its starting 7, so a number that fits one line
  // clears the flag.
  EXPECT_EQ(0, MemFlags()[0]);
}

struct TAGS_CASE {
  const char *Name;
  std::vector<UINT8> Stored;  // empty: no KQ_TAGS
  std::u16string Expected;
};

class AssetTrackingTest : public SystemInfoRefreshTest, public ::testing::WithParamInterface<TAGS_CASE> {};

TEST_P(AssetTrackingTest, TextEndsAtItsNulOrWithTheVariable) {
  // An empty vector stands for an absent variable, so these cases cannot express a variable that
  // exists with no data.
  if (!GetParam().Stored.empty()) {
    Variables.Put(u"KQ_TAGS", gSetupVariableGuid, GetParam().Stored);
  }
  Publish({Chassis("TAG")});
  Refresh();
  EXPECT_EQ(GetParam().Expected, Info.Last(INFO_ITEM_ASSET_TRACKING));
}

// Size is in bytes and each character takes two, low byte first, so 324 gives 162 characters. No
// NUL is added, which leaves the variable's size as the only end of the text.
std::vector<UINT8> FilledTags(size_t Size) {
  std::vector<UINT8> Tags;
  for (size_t Index = 0; Index < Size / 2; Index++) {
    Tags.push_back('X');
    Tags.push_back(0);
  }
  return Tags;
}

// ShortText stops at its NUL, so the C behind it must not show. 324 bytes fill the store exactly
// and all 162 characters count. 400 bytes do not fit, and the result is an empty text rather than
// a cut one.
INSTANTIATE_TEST_SUITE_P(
    Stores, AssetTrackingTest,
    ::testing::Values(TAGS_CASE{"Missing", {}, u""},
                      TAGS_CASE{"ShortText", {'A', 0, 'B', 0, 0, 0, 'C', 0}, u"AB"},
                      TAGS_CASE{"WholeVariableWithoutNul", FilledTags(324), std::u16string(162, u'X')},
                      TAGS_CASE{"LargerThanItsStore", FilledTags(400), u""}),
    [](const ::testing::TestParamInfo<TAGS_CASE> &Info) { return std::string(Info.param.Name); });

// A failure to set the chassis asset tag skips its split but not the rest
// of the walk.
TEST_F(SystemInfoRefreshTest, AFailedAssetTagSkipsItsSplitOnly) {
  Info.WriteThrough = true;
  Info.Fail[INFO_ITEM_CHASSIS_ASSET_TAG] = EFI_DEVICE_ERROR;
  PutAssetTracking(Letters(60));
  // The board record comes after the chassis, so its line shows that the walk went on past the
  // failure.
  Publish({Chassis(std::string(60, 'T')), SmbiosRecord(2, 0x08).String(0x05, "BOARD")});
  Refresh();
  EXPECT_EQ(std::nullopt, MainText(846));
  EXPECT_EQ(std::nullopt, MainText(847));
  // The tracking number is still split after the tag has failed: of its 60 letters the second line
  // gets the last 30.
  EXPECT_EQ(Letters(60).substr(30), MainText(849));
  EXPECT_EQ(u"BOARD", Info.Last(INFO_ITEM_BOARD_ID));
}

TEST_F(SystemInfoRefreshTest, AFailedAssetTrackingNumberIsNotSplit) {
  Info.Fail[INFO_ITEM_ASSET_TRACKING] = EFI_DEVICE_ERROR;
  PutAssetTracking(Letters(60));
  Publish({SmbiosRecord(3, 0x15).Byte(0x08, 9)});  // its asset tag string is missing
  Refresh();
  EXPECT_EQ(std::nullopt, MainText(848));
  EXPECT_EQ(std::nullopt, MainText(849));
  // 7 is the starting value. When the line cannot be set, the flag is neither raised nor cleared.
  EXPECT_EQ(7, MemFlags()[0]);
}

// ---------------------------------------------------------------------------
// Memory size and speed, batteries

// The memory size is the sum of the type 19 ranges, shown once after the
// walk; a range that ends before it starts adds nothing.
struct MEMORY_RANGE {
  UINT32 Start;  // kilobytes
  // End is inclusive: 0 to 0x7FFFFF is 0x800000 KB, which is 8192 MB.
  UINT32 End;
};
struct MEMORY_SIZE_CASE {
  const char *Name;
  std::vector<MEMORY_RANGE> Ranges;
  // No value means that the line must not be set at all, which differs from showing 0 MB.
  std::optional<std::u16string> Shown;
};

TEST_F(SystemInfoRefreshTest, TheMemoryRangesSummedGiveTheMemorySize) {
  // In the QEMU case 0x200000 KB and 0xE00000 KB give 2048 + 14336 = 16384 MB. Three ranges of
  // 0xFFFFFFFF KB sum to 12884901885 KB, which needs more than 32 bits. Dividing that sum by 1024
  // and rounding down gives 12582911; rounding each range first would give 12582909.
  const MEMORY_SIZE_CASE Cases[] = {
      {"one range", {{0, 0x7FFFFF}}, u"8192 MB"},
      {"2 GB below 4 GB and 2 GB above", {{0, 0x1FFFFF}, {0x400000, 0x5FFFFF}}, u"4096 MB"},
      {"a QEMU notebook of 16 GB", {{0, 0x1FFFFF}, {0x400000, 0x11FFFFF}}, u"16384 MB"},
      {"a range that ends before it starts", {{0, 0x1FFFFF}, {0x500000, 0x400000}}, u"2048 MB"},
      {"three ranges past 4 TB together", {{0, 0xFFFFFFFE}, {0, 0xFFFFFFFE}, {0, 0xFFFFFFFE}}, u"12582911 MB"},
      {"no usable range", {{0x500000, 0x400000}}, std::nullopt},
  };
  for (const MEMORY_SIZE_CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The cases share one fixture, so the recorded calls are cleared here; otherwise the count
    // below would include those of earlier cases.
    Info = sysinfo_test::FAKE_INFO_STRING{};
    std::vector<SmbiosRecord> Records;
    for (const MEMORY_RANGE &Range : Case.Ranges) {
      Records.push_back(SmbiosRecord(19, 0x0F).Dword(0x04, Range.Start).Dword(0x08, Range.End));
    }
    Publish(Records);
    Refresh();
    ASSERT_EQ(Case.Shown ? 1u : 0u, Info.Count(INFO_ITEM_MEMORY_SIZE));
    if (Case.Shown) {
      EXPECT_EQ(*Case.Shown, Info.Last(INFO_ITEM_MEMORY_SIZE));
    }
  }
}

TEST_F(SystemInfoRefreshTest, ADeviceWithoutSpeedLeavesTheMemorySpeed) {
  // The shown speed comes from offset 0x20, 2400 and not 2667. The second device has 0 at offset
  // 0x15 and is passed over, although its offset 0x20 holds 1333.
  Publish({SmbiosRecord(17, 0x28).Word(0x15, 2667).Word(0x20, 2400),
           SmbiosRecord(17, 0x28).Word(0x15, 0).Word(0x20, 1333)});
  Refresh();
  EXPECT_EQ(1u, Info.Count(INFO_ITEM_MEMORY_SPEED));
  EXPECT_EQ(u"2400 MHz", Info.Last(INFO_ITEM_MEMORY_SPEED));
}

// The date is packed as years since 1980 in bits 15 to 9, month in bits 8 to 5 and day in bits 4
// to 0. 0x4A21 gives 37, 1 and 1, which is 2017/01/01.
SmbiosRecord Battery(UINT16 Serial, UINT16 Date) { return SmbiosRecord(22, 0x1A).Word(0x10, Serial).Word(0x12, Date); }

TEST_F(SystemInfoRefreshTest, FirstTwoBatteriesShowSerialAndManufactureDate) {
  Publish({Battery(7, 0x4A21), Battery(65535, 0xFFFF), Battery(1, 0x4A21)});
  Refresh();
  EXPECT_EQ(u"00007 2017/01/01", Info.Last(INFO_ITEM_PRIMARY_BATTERY));
  // The date fields are shown without a range check: 0xFFFF unpacks to 1980 + 127, month 15 and
  // day 31. The serial number is padded to five digits, the most a UINT16 needs.
  EXPECT_EQ(u"65535 2107/15/31", Info.Last(INFO_ITEM_SECONDARY_BATTERY));
  // The third battery must not overwrite the second one's line.
  EXPECT_EQ(1u, Info.Count(INFO_ITEM_SECONDARY_BATTERY));
}

TEST_F(SystemInfoRefreshTest, ABatteryWhoseLineCannotBeMadeStillCounts) {
  Publish({Battery(7, 0x4A21), Battery(8, 0x4A21)});
  // The count is read after Publish, so the failure falls on the next allocation, the first one in
  // the refresh. The failed battery still uses up the primary place, and the next one goes to the
  // secondary line.
  Pool.FailAllocation = Pool.Allocations + 1;  // the first battery's text
  Refresh();
  EXPECT_EQ(0u, Info.Count(INFO_ITEM_PRIMARY_BATTERY));
  EXPECT_EQ(u"00008 2017/01/01", Info.Last(INFO_ITEM_SECONDARY_BATTERY));
}

// ---------------------------------------------------------------------------
// Feature byte and build id

TEST_F(SystemInfoRefreshTest, FeatureByteIsSetWholeAndSpreadOverItsLines) {
  Info.WriteThrough = true;
  // 249 characters fill four lines of 50 and leave 49 for the fifth. Flag byte 1 then holds the
  // number of lines used.
  Variables.PutText(u"FactoryConfig", gFactoryVariableGuid, Letters(249));
  Refresh();
  EXPECT_EQ(Letters(249), Info.Last(INFO_ITEM_FEATURE_BYTE));
  for (size_t Line = 0; Line < 5; Line++) {
    EXPECT_EQ(Letters(249).substr(50 * Line, 50), MainText(926 + Line)) << "line " << Line;
  }
  EXPECT_EQ(5, MemFlags()[1]);
}

TEST_F(SystemInfoRefreshTest, FeatureByteFillingItsStoreWithoutTerminatorEndsWithTheVariable) {
  Info.WriteThrough = true;
  // 250 characters fill all five lines with no terminator stored, so the text must end by the
  // variable's size.
  Variables.PutText(u"FactoryConfig", gFactoryVariableGuid, Letters(250), false);
  Refresh();
  EXPECT_EQ(Letters(250), Info.Last(INFO_ITEM_FEATURE_BYTE));
  EXPECT_EQ(Letters(250).substr(200), MainText(930));
  EXPECT_EQ(5, MemFlags()[1]);
}

TEST_F(SystemInfoRefreshTest, FeatureByteAndBuildIdNeedTheFormSetsAndTheirVariables) {
  Variables.PutText(u"FactoryConfig", gFactoryVariableGuid, u"3X47676J6S");
  Variables.PutText(u"BuildId", gFactoryVariableGuid, u"21WWBAAT6AW#SABA#DABA");
  // With a null argument neither line is set, although both variables exist.
  Refresh(nullptr);
  EXPECT_EQ(0u, Info.Count(INFO_ITEM_FEATURE_BYTE));
  EXPECT_EQ(0u, Info.Count(INFO_ITEM_BUILD_ID));

  Refresh();
  EXPECT_EQ(u"3X47676J6S", Info.Last(INFO_ITEM_FEATURE_BYTE));
  EXPECT_EQ(u"21WWBAAT6AW#SABA#DABA", Info.Last(INFO_ITEM_BUILD_ID));
  // Ten characters need one line.
  EXPECT_EQ(1, MemFlags()[1]);

  Info = sysinfo_test::FAKE_INFO_STRING{};
  Variables.Variables.erase({u"FactoryConfig", hii_test::GuidKey(gFactoryVariableGuid)});
  Variables.Variables.erase({u"BuildId", hii_test::GuidKey(gFactoryVariableGuid)});
  // The refresh above left 1 in byte 1. Putting 7 back lets the last check tell an untouched byte
  // from a rewritten one.
  Variables.Put(u"SetupMemFlags", gSetupVariableGuid, {7, 7, 0x5A, 0x01});
  Refresh();
  EXPECT_EQ(0u, Info.Count(INFO_ITEM_FEATURE_BYTE));
  EXPECT_EQ(0u, Info.Count(INFO_ITEM_BUILD_ID));
  EXPECT_EQ(7, MemFlags()[1]);
}

// ---------------------------------------------------------------------------
// Dates

struct BORN_ON_CASE {
  const char *Name;
  std::string Stored;  // empty: no variable
  const char16_t *Expected;
};

class BornOnDateTest : public SystemInfoRefreshTest, public ::testing::WithParamInterface<BORN_ON_CASE> {};

TEST_P(BornOnDateTest, ShowsMonthDayYear) {
  if (!GetParam().Stored.empty()) {
    // The date is stored as one ASCII byte for each digit, year first, without a terminator.
    Variables.Put(u"BornOnDate", {0x8C372886, 0xD814, 0x4E20, {0xA7, 0xC9, 0x88, 0xF1, 0xA7, 0x62, 0x95, 0xFA}},
                  std::vector<UINT8>(GetParam().Stored.begin(), GetParam().Stored.end()));
  }
  Refresh();
  EXPECT_EQ(GetParam().Expected, Info.Last(INFO_ITEM_BORN_ON_DATE));
}

// Eight digits are needed: 20170321 becomes 03/21/2017, while seven digits count as no date and
// show zeros. Anything after the eighth character is ignored.
INSTANTIATE_TEST_SUITE_P(Stores, BornOnDateTest,
                         ::testing::Values(BORN_ON_CASE{"EightDigits", "20170321", u"03/21/2017"},
                                           BORN_ON_CASE{"Missing", "", u"00/00/0000"},
                                           BORN_ON_CASE{"TooShort", "2017032", u"00/00/0000"},
                                           BORN_ON_CASE{"LongerThanEight", "20191231XYZ", u"12/31/2019"}),
                         [](const ::testing::TestParamInfo<BORN_ON_CASE> &Info) { return std::string(Info.param.Name); });

// The installation date has to survive a restart, so its variable is expected to be non-volatile,
// unlike the flag variables.
constexpr UINT32 NvBsRt = EFI_VARIABLE_NON_VOLATILE | BsRt;

// Gives the whole EFI_TIME as bytes for comparison with the stored variable. The fields not set
// here are zero, and hour 13 matches the clock of the test that uses it, so the time of day is
// checked too.
std::vector<UINT8> TimeBytes(UINT16 Year, UINT8 Month, UINT8 Day) {
  EFI_TIME Time{};
  Time.Year = Year;
  Time.Month = Month;
  Time.Day = Day;
  Time.Hour = 13;
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(&Time);
  return std::vector<UINT8>(Bytes, Bytes + sizeof(Time));
}

TEST_F(SystemInfoRefreshTest, FirstRefreshStoresTodayAsTheInstallationDate) {
  Platform.Now = EFI_TIME{2024, 3, 4, 13, 0, 0, 0, 0, 0, 0, 0};
  Refresh();
  EXPECT_EQ(u"03/04/2024", Info.Last(INFO_ITEM_INSTALL_DATE));
  const hii_test::FAKE_VARIABLE *Stored = Variables.Find(u"BiosInstallDate", gSetupVariableGuid);
  ASSERT_NE(nullptr, Stored);
  EXPECT_EQ(NvBsRt, Stored->Attributes);
  EXPECT_EQ(TimeBytes(2024, 3, 4), Stored->Data);

  // A later boot keeps that date whatever the clock says.
  Platform.Now = EFI_TIME{2025, 12, 31, 0, 0, 0, 0, 0, 0, 0, 0};
  // The counter is cleared so that the 0 below speaks for the second refresh alone: with a stored
  // date the clock is not asked.
  Platform.GetTimeCalls = 0;
  Refresh();
  EXPECT_EQ(u"03/04/2024", Info.Last(INFO_ITEM_INSTALL_DATE));
  EXPECT_EQ(0u, Platform.GetTimeCalls);
  // One write over both refreshes, the one made by the first.
  EXPECT_EQ(1u, Variables.WritesOf(u"BiosInstallDate"));
}

TEST_F(SystemInfoRefreshTest, NoInstallationDateWhenTheClockOrTheWriteFails) {
  Platform.Now.reset();
  Refresh();
  EXPECT_EQ(0u, Info.Count(INFO_ITEM_INSTALL_DATE));
  // Without a time nothing may be written, or a false date would be kept by later boots.
  EXPECT_EQ(0u, Variables.WritesOf(u"BiosInstallDate"));

  Platform.Now = EFI_TIME{2024, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0};
  // The clock works now but the store refuses the date. A date that was not kept is not shown
  // either.
  Variables.FailSet.insert(u"BiosInstallDate");
  Refresh();
  EXPECT_EQ(0u, Info.Count(INFO_ITEM_INSTALL_DATE));
  EXPECT_EQ(nullptr, Variables.Find(u"BiosInstallDate", gSetupVariableGuid));
}

// A stored date that cannot be read whole is not replaced by today's.
TEST_F(SystemInfoRefreshTest, AnUnreadableInstallationDateIsLeftAlone) {
  Platform.Now = EFI_TIME{2024, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0};
  // EFI_TIME is 16 bytes, so 8 is too short and 20 too long. Both count as present but unreadable,
  // which is not the same as missing: the bytes stay and the clock is never read.
  for (std::vector<UINT8> Stored : {std::vector<UINT8>(8, 1), std::vector<UINT8>(20, 1)}) {
    Variables.Put(u"BiosInstallDate", gSetupVariableGuid, Stored, NvBsRt);
    Refresh();
    EXPECT_EQ(0u, Info.Count(INFO_ITEM_INSTALL_DATE));
    EXPECT_EQ(Stored, Variables.Find(u"BiosInstallDate", gSetupVariableGuid)->Data);
  }
  EXPECT_EQ(0u, Platform.GetTimeCalls);
}

// ---------------------------------------------------------------------------
// KqCpuFlags: the processor bytes first, then the memory counts.

TEST_F(SystemInfoRefreshTest, ProcessorFlagsAreWrittenBeforeTheMemoryCounts) {
  // The old nines must not survive: the first write has zeros in every byte but the first.
  Variables.Put(u"KqCpuFlags", gSetupVariableGuid, {9, 9, 9, 9, 9, 9});
  Publish({sysinfo_test::ProcessorRecord("CPU", 1900), sysinfo_test::MemoryArrayRecord(0x1000, 2)});
  Refresh();
  // The store keeps just the latest value, so the order can only be checked from the list of
  // writes.
  std::vector<std::vector<UINT8>> Writes;
  for (const auto &Write : Variables.Writes) {
    if (Write.Name == u"KqCpuFlags") {
      Writes.push_back(Write.Data);
      EXPECT_EQ(BsRt, Write.Attributes);
    }
  }
  // The second write keeps the processor's 1 in byte 0 and adds the memory array's 2 in byte 2. If
  // the memory counts went first, the processor write would clear them.
  EXPECT_EQ((std::vector<std::vector<UINT8>>{{1, 0, 0, 0, 0, 0}, {1, 0, 2, 0, 0, 0}}), Writes);
}

}  // namespace
