// The memory slot lines and the device counts of the first two memory
// arrays in KqCpuFlags.
#include <gtest/gtest.h>

#include "SysInfoFixture.h"
#include "sysinfo/MemoryModules.h"

namespace {

using hii_test::Variables;
using sysinfo_test::Info;
using sysinfo_test::MemoryArrayRecord;
using sysinfo_test::MemoryDeviceRecord;
using sysinfo_test::Platform;
using lib_test::Pool;
using sysinfo_test::SmbiosRecord;

// Publishes SMBIOS memory array and memory device records, runs RefreshMemoryModuleInfo and checks
// the texts sent to the information items and the counts stored in KqCpuFlags. A device fills two
// items, first its locator and then its size with the maker. The first array uses locator items
// from 0x35 and value items from 0x45, the second those from 0x3D and 0x4D, which leaves room for
// eight devices each. Record order matters, because a device is placed according to the arrays met
// before it. The flags have to be read and written successfully before the lines of an array are
// filled.
constexpr UINT16 ArrayOne = 0x1000;
constexpr UINT16 ArrayTwo = 0x2000;

class MemoryModulesTest : public sysinfo_test::SysInfoFixture {
 protected:
  void SetUp() override {
    // The base set-up has to come first, so that the flags put below land in the prepared store.
    SysInfoFixture::SetUp();
    // As the refresh leaves it: processor 1 present, no counts yet.
    Variables.Put(u"KqCpuFlags", gSetupVariableGuid, {1, 0, 0, 0, 0, 0});
  }
  void Run() { RefreshMemoryModuleInfo(&InfoStringProtocol); }
  std::vector<UINT8> CpuFlags() const { return sysinfo_test::Bytes(u"KqCpuFlags", gSetupVariableGuid); }
  // Items that received a text, in order.
  std::vector<UINT32> ItemsSet() const {
    // Keeps order and repeats, so a line that is filled twice or out of turn shows up in the
    // comparison.
    std::vector<UINT32> Items;
    for (const auto &Call : Info.Calls) {
      Items.push_back(Call.first);
    }
    return Items;
  }
};

TEST_F(MemoryModulesTest, EachArrayCountsItsDevicesAndUsesItsOwnLines) {
  Publish({MemoryArrayRecord(ArrayOne, 2), MemoryDeviceRecord(ArrayOne, 8192, "DIMM A", "Maker"),
           MemoryDeviceRecord(ArrayOne, 16384, "DIMM B", "Other"), MemoryArrayRecord(ArrayTwo, 2),
           MemoryDeviceRecord(ArrayTwo, 4096, "DIMM C", "Maker"), MemoryDeviceRecord(ArrayTwo, 0, "DIMM D", "")});
  Run();
  // The first array's count goes to byte 2 and the second's to byte 4; the 1 in byte 0 must
  // survive the update.
  EXPECT_EQ((std::vector<UINT8>{1, 0, 2, 0, 2, 0}), CpuFlags());
  EXPECT_EQ((std::vector<UINT32>{0x35, 0x45, 0x36, 0x46, 0x3D, 0x4D, 0x3E, 0x4E}), ItemsSet());
  EXPECT_EQ(u"DIMM A", Info.Last(0x35));
  EXPECT_EQ(u"8 GB Maker", Info.Last(0x45));
  EXPECT_EQ(u"16 GB Other", Info.Last(0x46));
  EXPECT_EQ(u"DIMM C", Info.Last(0x3D));
  EXPECT_EQ(u"4 GB Maker", Info.Last(0x4D));
  // A socket of size 0 keeps its locator line and still takes up a slot; only its value reads
  // Empty.
  EXPECT_EQ(u"Empty", Info.Last(0x4E));
}

struct VALUE_CASE {
  const char *Name;
  // SMBIOS gives megabytes here, or kilobytes when the top bit is set; 0 means no module, 0xFFFF
  // an unknown size, and 0x7FFF sends the reader to ExtendedSize.
  UINT16 Size;
  UINT32 ExtendedSize;
  std::string Maker;  // empty: the maker's string is missing
  const char16_t *Expected;
};

class MemoryValueTest : public MemoryModulesTest, public ::testing::WithParamInterface<VALUE_CASE> {};

TEST_P(MemoryValueTest, ValueShowsSizeAndMaker) {
  const VALUE_CASE &Case = GetParam();
  SmbiosRecord Device = MemoryDeviceRecord(ArrayOne, Case.Size, "DIMM", Case.Maker, Case.ExtendedSize);
  if (Case.Maker.empty()) {
    // Offset 0x17 holds the number of the maker's string; the record has no ninth string, so the
    // reference leads nowhere.
    Device.Byte(0x17, 9);
  }
  Publish({MemoryArrayRecord(ArrayOne, 1), Device});
  Run();
  EXPECT_EQ(Case.Expected, Info.Last(0x45));
}

// Sizes are shown in whole gigabytes: 16384 / 1024 gives 16 GB and an extended 65536 gives 64 GB,
// while 512 comes to none and reads Empty. A maker of exactly four zeros is left out, but five
// zeros or another four-character name are shown.
INSTANTIATE_TEST_SUITE_P(
    Sizes, MemoryValueTest,
    ::testing::Values(VALUE_CASE{"EmptySocket", 0, 0, "Maker", u"Empty"},
                      VALUE_CASE{"SizeUnknown", 0xFFFF, 0, "Maker", u"Empty"},
                      VALUE_CASE{"UnderOneGigabyte", 512, 0, "Maker", u"Empty"},
                      VALUE_CASE{"ExtendedSize", 0x7FFF, 65536, "Maker", u"64 GB Maker"},
                      VALUE_CASE{"PlaceholderMaker", 16384, 0, "0000", u"16 GB"},
                      VALUE_CASE{"MakerLongerThanPlaceholder", 16384, 0, "00000", u"16 GB 00000"},
                      VALUE_CASE{"FourCharacterMaker", 8192, 0, "ACME", u"8 GB ACME"},
                      VALUE_CASE{"MissingMaker", 8192, 0, "", u"8 GB"},
                      VALUE_CASE{"SizeInKilobytes", 0x8000 | 16384, 0, "Maker", u"Empty"}),
    [](const ::testing::TestParamInfo<VALUE_CASE> &Info) { return std::string(Info.param.Name); });

// A device whose size is given in kilobytes takes a line of its own, so
// that neither it nor the device after it lands on a line already in use.
TEST_F(MemoryModulesTest, ADeviceSizedInKilobytesTakesItsOwnLine) {
  Publish({MemoryArrayRecord(ArrayOne, 3), MemoryDeviceRecord(ArrayOne, 8192, "A", "Maker"),
           MemoryDeviceRecord(ArrayOne, 0x8000 | 512, "B", "Maker"), MemoryDeviceRecord(ArrayOne, 4096, "C", "Maker")});
  Run();
  // Three devices use three consecutive pairs, so the last one moves on to 0x37 and 0x47 instead
  // of sharing a line with the second.
  EXPECT_EQ((std::vector<UINT32>{0x35, 0x45, 0x36, 0x46, 0x37, 0x47}), ItemsSet());
  EXPECT_EQ(u"8 GB Maker", Info.Last(0x45));
  EXPECT_EQ(u"B", Info.Last(0x36));
  EXPECT_EQ(u"Empty", Info.Last(0x46));
  EXPECT_EQ(u"4 GB Maker", Info.Last(0x47));
}

// The ninth device of the first array would otherwise land on the first
// line of the second array.
TEST_F(MemoryModulesTest, DevicesBeyondTheEighthOfAnArrayAreDropped) {
  std::vector<SmbiosRecord> Records = {MemoryArrayRecord(ArrayOne, 10)};
  for (int Slot = 1; Slot <= 10; Slot++) {
    Records.push_back(MemoryDeviceRecord(ArrayOne, 8192, "S" + std::to_string(Slot), "Maker"));
  }
  Publish(Records);
  Run();
  // The count still says ten, although only eight devices are shown.
  EXPECT_EQ((std::vector<UINT8>{1, 0, 10, 0, 0, 0}), CpuFlags());
  // Eight devices with two lines each; the eighth locator lands on 0x35 + 7 = 0x3C.
  EXPECT_EQ(16u, Info.Calls.size());
  EXPECT_EQ(u"S8", Info.Last(0x3C));
  EXPECT_EQ(0u, Info.Count(0x3D));
  EXPECT_EQ(0u, Info.Count(0x4D));
}

TEST_F(MemoryModulesTest, ADeviceBeforeAnyArrayUsesTheOtherArraysLines) {
  Publish({MemoryDeviceRecord(ArrayOne, 8192, "EARLY", "Maker"), MemoryArrayRecord(ArrayOne, 1),
           MemoryDeviceRecord(ArrayOne, 8192, "LATE", "Maker")});
  Run();
  // No array has been met yet, so this device goes to the second array's first line, whatever
  // array handle it carries. The first line of the first array stays free for LATE.
  EXPECT_EQ(u"EARLY", Info.Last(0x3D));
  EXPECT_EQ(u"LATE", Info.Last(0x35));
}

TEST_F(MemoryModulesTest, AThirdArrayIsNotCountedAndItsDevicesFollowTheSecondArrays) {
  Publish({MemoryArrayRecord(ArrayOne, 1), MemoryDeviceRecord(ArrayOne, 8192, "A1", "M"),
           MemoryArrayRecord(ArrayTwo, 1), MemoryDeviceRecord(ArrayTwo, 8192, "B1", "M"),
           MemoryArrayRecord(0x3000, 4), MemoryDeviceRecord(0x3000, 8192, "C1", "M")});
  Run();
  EXPECT_EQ((std::vector<UINT8>{1, 0, 1, 0, 1, 0}), CpuFlags());
  EXPECT_EQ(u"B1", Info.Last(0x3D));
  // The slot number runs on from the second array instead of starting again, so C1 lands behind B1
  // and does not overwrite it.
  EXPECT_EQ(u"C1", Info.Last(0x3E));
}

TEST_F(MemoryModulesTest, AMissingLocatorLeavesTheSlotName) {
  // Offset 0x10 holds the number of the locator string, and the record has no ninth string.
  Publish({MemoryArrayRecord(ArrayOne, 1), MemoryDeviceRecord(ArrayOne, 8192, "", "Maker").Byte(0x10, 9)});
  Run();
  // No text is sent at all, not even an empty one, so whatever the line showed before remains; the
  // value line is filled as usual.
  EXPECT_EQ(0u, Info.Count(0x35));
  EXPECT_EQ(u"8 GB Maker", Info.Last(0x45));
}

TEST_F(MemoryModulesTest, AFailedFlagsReadOrWriteStopsTheSlotLines) {
  Publish({MemoryArrayRecord(ArrayOne, 1), MemoryDeviceRecord(ArrayOne, 8192, "A1", "M"),
           MemoryArrayRecord(ArrayTwo, 1), MemoryDeviceRecord(ArrayTwo, 8192, "B1", "M")});
  // When the read fails there are no counts to update, so no write is attempted and both arrays go
  // without lines.
  Variables.FailGet.insert(u"KqCpuFlags");
  Run();
  EXPECT_TRUE(Info.Calls.empty());
  EXPECT_TRUE(Variables.Writes.empty());

  Variables.FailGet.clear();
  Variables.FailSet.insert(u"KqCpuFlags");
  Run();
  EXPECT_TRUE(Info.Calls.empty());
  // The refused write is recorded too. One write for two arrays shows that the work ends at the
  // first failure and does not go on to the second array.
  EXPECT_EQ(1u, Variables.WritesOf(u"KqCpuFlags"));
}

TEST_F(MemoryModulesTest, WithoutSmbiosOrSlotListNothingIsDone) {
  Publish({MemoryArrayRecord(ArrayOne, 1), MemoryDeviceRecord(ArrayOne, 8192, "A1", "M")});
  Platform.Protocols.erase(hii_test::GuidKey(gEfiSmbiosProtocolGuid));
  Run();
  // The protocol is back for the second run, so that run can fail only through the allocation.
  Platform.Protocols[hii_test::GuidKey(gEfiSmbiosProtocolGuid)] = &SmbiosProtocol;
  // Makes the very next allocation fail, counted from those already made.
  Pool.FailAllocation = Pool.Allocations + 1;
  Run();
  EXPECT_TRUE(Info.Calls.empty());
  // Neither run got as far as asking for a record, so the slot list is allocated before the SMBIOS
  // records are walked.
  EXPECT_EQ(0u, sysinfo_test::Smbios.GetNextCalls);
  EXPECT_EQ((std::vector<UINT8>{1, 0, 0, 0, 0, 0}), CpuFlags());
}

}  // namespace
