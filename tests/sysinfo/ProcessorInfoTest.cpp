// The processor lines: item ids, cache sizes as text, and what the refresh
// makes of processor and cache records and of the microcode register.
#include <gtest/gtest.h>

#include "SysInfoFixture.h"
#include "sysinfo/ProcessorInfo.h"

namespace {

using hii_test::Variables;
using sysinfo_test::CacheRecord;
using sysinfo_test::Info;
using sysinfo_test::ProcessorRecord;

// Bit 15 of Word selects 64 KB units and the low 15 bits are the count; with the bit clear the
// count is in KB. Text is the exact output expected for it.
struct CACHE_SIZE_CASE {
  UINT16 Word;
  const char16_t *Text;
};

class FormatCacheSizeTest : public ::testing::TestWithParam<CACHE_SIZE_CASE> {};

TEST_P(FormatCacheSizeTest, ShowsTheLargestUnitThatDividesTheSize) {
  // Four spare characters lie behind the promised text size. They keep their '#' only if the
  // formatter stays within CACHE_SIZE_TEXT_CHARACTERS.
  CHAR16 Buffer[CACHE_SIZE_TEXT_CHARACTERS + 4];
  std::fill(std::begin(Buffer), std::end(Buffer), u'#');
  FormatCacheSize(Buffer, GetParam().Word);
  // The fill leaves no NUL in the buffer, so this comparison also depends on the formatter writing
  // its own terminator.
  EXPECT_EQ(std::u16string(GetParam().Text), std::u16string(Buffer));
  for (size_t Index = CACHE_SIZE_TEXT_CHARACTERS; Index < std::size(Buffer); Index++) {
    EXPECT_EQ(u'#', Buffer[Index]) << "written past the buffer";
  }
}

// 0x8010 is 16 * 64 = 1024 KB, hence 1 MB, while 1536 KB is no whole number of MB and stays in KB.
// 0xFFFF gives 32767 * 64 = 2097088 KB, the longest text here. Zero has no unit in either
// granularity.
INSTANTIATE_TEST_SUITE_P(Words, FormatCacheSizeTest,
                         ::testing::Values(CACHE_SIZE_CASE{0, u"0"}, CACHE_SIZE_CASE{32, u"32 KB"},
                                           CACHE_SIZE_CASE{1536, u"1536 KB"}, CACHE_SIZE_CASE{6144, u"6 MB"},
                                           CACHE_SIZE_CASE{0x8010, u"1 MB"}, CACHE_SIZE_CASE{0x8000, u"0"},
                                           CACHE_SIZE_CASE{0x8003, u"192 KB"},
                                           CACHE_SIZE_CASE{0x8000 | 16384, u"1 GB"},
                                           CACHE_SIZE_CASE{0xFFFF, u"2097088 KB"}));

TEST(ProcessorInfoItemIdsTest, TwoProcessorsHaveTheirOwnItems) {
  PROCESSOR_INFO_ITEM_IDS Ids{};
  ASSERT_EQ(EFI_SUCCESS, ProcessorInfoItemIds(0, &Ids));
  EXPECT_EQ((std::vector<UINT32>{0x2C, 0x2A, 0x2E, 0x30, 0x32}),
            (std::vector<UINT32>{Ids.Type, Ids.Cache, Ids.Speed, Ids.Stepping, Ids.Microcode}));
  ASSERT_EQ(EFI_SUCCESS, ProcessorInfoItemIds(1, &Ids));
  EXPECT_EQ((std::vector<UINT32>{0x2D, 0x2B, 0x2F, 0x31, 0x33}),
            (std::vector<UINT32>{Ids.Type, Ids.Cache, Ids.Speed, Ids.Stepping, Ids.Microcode}));
  // Index 2 is the first one past the two processors that have items.
  EXPECT_EQ(EFI_INVALID_PARAMETER, ProcessorInfoItemIds(2, &Ids));
}

class ProcessorRefreshTest : public sysinfo_test::SysInfoFixture {
 protected:
  // A variable that was never written yields an empty vector, so a comparison fails instead of
  // dereferencing null.
  std::vector<UINT8> CpuFlags() const { return sysinfo_test::Bytes(u"KqCpuFlags", gSetupVariableGuid); }
};

TEST_F(ProcessorRefreshTest, TheFirstTwoProcessorsAreShownAndAThirdIsIgnored) {
  // The stepping is the low four bits of the processor id: 0x000806EA shows A and 0x000806E3 shows
  // 3.
  Publish({ProcessorRecord("CPU One", 800, 0x000806EA), ProcessorRecord("CPU Two", 2400, 0x000806E3),
           ProcessorRecord("CPU Three", 100)});
  Refresh();
  EXPECT_EQ((std::vector<UINT8>{1, 1, 0, 0, 0, 0}), CpuFlags());
  EXPECT_EQ(u"CPU One", Info.Last(0x2C));
  EXPECT_EQ(u"800 MHz", Info.Last(0x2E));
  EXPECT_EQ(u"A", Info.Last(0x30));
  EXPECT_EQ(u"CPU Two", Info.Last(0x2D));
  EXPECT_EQ(u"2400 MHz", Info.Last(0x2F));
  EXPECT_EQ(u"3", Info.Last(0x31));
  // Last() sees only the final text, so the count is what proves that no item was set twice.
  for (UINT32 Item : {0x2C, 0x2D, 0x2E, 0x2F}) {
    EXPECT_EQ(1u, Info.Count(Item)) << "item " << Item;
  }
}

TEST_F(ProcessorRefreshTest, WithoutProcessorRecordsTheProcessorBlocksStayHidden) {
  // Stale flags from an earlier run, including the four trailing bytes, must all be overwritten
  // with zero.
  Variables.Put(u"KqCpuFlags", gSetupVariableGuid, {1, 1, 9, 9, 9, 9});
  Publish({sysinfo_test::SmbiosRecord(2, 0x08)});
  Refresh();
  EXPECT_EQ((std::vector<UINT8>{0, 0, 0, 0, 0, 0}), CpuFlags());
  EXPECT_EQ(sysinfo_test::BsRt, Variables.Find(u"KqCpuFlags", gSetupVariableGuid)->Attributes);
}

TEST_F(ProcessorRefreshTest, SpeedHasAtMostFourDigits) {
  // The leading digits are kept, so 12345 becomes 1234 and not 2345. A speed of zero still makes a
  // line.
  Publish({ProcessorRecord("CPU", 12345), ProcessorRecord("CPU", 0)});
  Refresh();
  EXPECT_EQ(u"1234 MHz", Info.Last(0x2E));
  EXPECT_EQ(u"0 MHz", Info.Last(0x2F));
}

// With PlatformSupport[7] set the register is cleared and CPUID leaf 1
// loads the revision again; otherwise the register is shown as it stands.
TEST_F(ProcessorRefreshTest, MicrocodeRevisionFollowsPlatformSupport) {
  Machine.Cpu().SetMicrocodeRevision(0xF4);
  // A stale value that would show up in the text if the register were not cleared and loaded
  // again.
  Machine.Cpu().SetMsr(MSR_IA32_BIOS_SIGN_ID, 0x12345678ABCDEF01ull);
  Publish({ProcessorRecord("CPU", 1900)});
  Refresh();
  EXPECT_EQ(u"F4", Info.Last(0x32));
  // The revision sits in the upper 32 bits of the register, and the text shows it without leading
  // zeros.
  EXPECT_EQ(0x000000F400000000ull, Machine.Cpu().ReadMsr(MSR_IA32_BIOS_SIGN_ID));

  // Forget the first run's calls, or Last() and Count() could answer from them.
  Info = sysinfo_test::FAKE_INFO_STRING{};
  Variables.Put(u"PlatformSupport", gSetupVariableGuid, std::vector<UINT8>(39, 0));
  // The first refresh changed the register, so the stale value has to be put back. With byte 7 now
  // zero, all 64 bits are shown.
  Machine.Cpu().SetMsr(MSR_IA32_BIOS_SIGN_ID, 0x12345678ABCDEF01ull);
  Refresh();
  EXPECT_EQ(u"12345678ABCDEF01", Info.Last(0x32));

  Info = sysinfo_test::FAKE_INFO_STRING{};
  Variables.Variables.erase({u"PlatformSupport", hii_test::GuidKey(gSetupVariableGuid)});
  Refresh();
  // Without the variable there is no microcode line at all, which differs from the variable being
  // present with byte 7 zero.
  EXPECT_EQ(0u, Info.Count(0x32));
  EXPECT_TRUE(Machine.Faults().Empty()) << Machine.Faults().Describe();
}

TEST_F(ProcessorRefreshTest, CacheLineAddsTheLevelOneCachesAndTakesLevelsTwoAndThreeByHandle) {
  Publish({
      CacheRecord(0x0701, 0x0180, 4, 32),    // level 1 data, the processor's L1 handle
      CacheRecord(0x0704, 0x0180, 3, 32),    // level 1 instruction, taken by its type
      CacheRecord(0x0706, 0x0183, 3, 16),    // level bits 3: kept with level 1, but not taken by its type
      CacheRecord(0x0702, 0x0181, 5, 256),   // level 2
      CacheRecord(0x0703, 0x0182, 5, 6144),  // level 3
      CacheRecord(0x0705, 0x0182, 5, 8192),  // level 3 of no processor
      ProcessorRecord("CPU One", 1900, 0x000806EC, 0x0701, 0x0702, 0x0703),
      ProcessorRecord("CPU Two", 1900, 0x000806EC, 0xFFFF, 0x0709, 0x0705),
  });
  Refresh();
  // 32 KB data plus 32 KB instruction make 64 KB; the 16 KB cache with level bits 3 is left out.
  EXPECT_EQ(u"64 KB / 256 KB / 6 MB", Info.Last(0x2A));
  // The level 1 sum appears although this processor's L1 handle is 0xFFFF. Handle 0x0709 matches
  // no record and gives 0, and 0x0705 finds the 8192 KB cache.
  EXPECT_EQ(u"64 KB / 0 / 8 MB", Info.Last(0x2B));
}

TEST_F(ProcessorRefreshTest, OnlyTheFirstTwoCachesOfAKindCount) {
  Publish({
      CacheRecord(0x0711, 0x0182, 5, 1024),
      CacheRecord(0x0712, 0x0182, 5, 2048),
      CacheRecord(0x0713, 0x0182, 5, 4096),
      ProcessorRecord("CPU One", 1900, 0x000806EC, 0xFFFF, 0xFFFF, 0x0712),
      ProcessorRecord("CPU Two", 1900, 0x000806EC, 0xFFFF, 0xFFFF, 0x0713),
  });
  Refresh();
  EXPECT_EQ(u"0 / 0 / 2 MB", Info.Last(0x2A));
  // The second processor names 0x0713, the third level 3 record, which was not kept, so its size
  // reads 0 just as for an unmatched handle.
  EXPECT_EQ(u"0 / 0 / 0", Info.Last(0x2B));
}

TEST_F(ProcessorRefreshTest, WithoutFormSetsNoCacheLineIsMade) {
  Publish({CacheRecord(0x0701, 0x0180, 4, 32), ProcessorRecord("CPU One", 1900, 0x000806EC, 0x0701)});
  // The null context stands for absent form sets; the processor name must still be set, and only
  // the cache line is dropped.
  Refresh(nullptr);
  EXPECT_EQ(u"CPU One", Info.Last(0x2C));
  EXPECT_EQ(0u, Info.Count(0x2A));
}

}  // namespace
