// LookupSetupString: which published string shows an information item.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "SysInfoFixture.h"
#include "sysinfo/InfoItems.h"

namespace {

using hii_test::Hii;

// Checks how LookupSetupString turns an item number into the handle of a form set and a string
// number in it. The parameterised test compares chosen rows with their expected handle and string,
// with LIST naming the form set. The tests on the plain fixture then walk the whole item range,
// try numbers and pointers that must be refused, and make one form set unavailable. All of them
// rely on SysInfoFixture having published the form sets before the lookup runs.
enum class LIST { Main, Advanced, Security, Strings };

struct LOOKUP_CASE {
  UINT32 ItemId;
  // Names the form set instead of holding its handle, because the parameter values are built
  // before a fixture object exists to supply one; HandleOf translates it inside the test.
  LIST List;
  EFI_STRING_ID StringId;
};

class InfoItemLookupTest : public sysinfo_test::SysInfoFixture, public ::testing::WithParamInterface<LOOKUP_CASE> {
 protected:
  EFI_HII_HANDLE HandleOf(LIST List) const {
    switch (List) {
      case LIST::Main:
        return MainHandle;
      case LIST::Advanced:
        return AdvancedHandle;
      case LIST::Security:
        return SecurityHandle;
      default:
        return StringsHandle;
    }
  }
};

TEST_P(InfoItemLookupTest, GivesTheFormSetHandleAndStringOfTheItem) {
  const LOOKUP_CASE &Case = GetParam();
  EFI_HII_HANDLE Handle = nullptr;
  EFI_STRING_ID StringId = 0;
  // A failed lookup ends the test here, so the comparisons below do not report the initial values
  // as wrong results.
  ASSERT_EQ(EFI_SUCCESS, LookupSetupString(Case.ItemId, &Handle, &StringId));
  EXPECT_EQ(HandleOf(Case.List), Handle);
  EXPECT_EQ(Case.StringId, StringId);
}

// The first and last row of each run of the table, and the single rows
// around them.
INSTANTIATE_TEST_SUITE_P(
    Rows, InfoItemLookupTest,
    ::testing::Values(LOOKUP_CASE{0x00, LIST::Security, 1126}, LOOKUP_CASE{0x01, LIST::Main, 843},
                      LOOKUP_CASE{0x0C, LIST::Main, 848}, LOOKUP_CASE{0x0D, LIST::Main, 849},
                      LOOKUP_CASE{0x0F, LIST::Main, 926}, LOOKUP_CASE{0x13, LIST::Main, 930},
                      LOOKUP_CASE{0x17, LIST::Strings, 624}, LOOKUP_CASE{0x1B, LIST::Main, 834},
                      LOOKUP_CASE{0x1E, LIST::Main, 857}, LOOKUP_CASE{0x21, LIST::Main, 860},
                      LOOKUP_CASE{0x23, LIST::Main, 955}, LOOKUP_CASE{0x2B, LIST::Main, 938},
                      LOOKUP_CASE{0x33, LIST::Main, 941}, LOOKUP_CASE{0x34, LIST::Main, 946},
                      LOOKUP_CASE{0x35, LIST::Main, 894}, LOOKUP_CASE{0x3C, LIST::Main, 908},
                      LOOKUP_CASE{0x3D, LIST::Main, 910}, LOOKUP_CASE{0x44, LIST::Main, 924},
                      LOOKUP_CASE{0x45, LIST::Main, 893}, LOOKUP_CASE{0x4C, LIST::Main, 907},
                      LOOKUP_CASE{0x4D, LIST::Main, 909}, LOOKUP_CASE{0x54, LIST::Main, 923},
                      LOOKUP_CASE{0x55, LIST::Advanced, 679}, LOOKUP_CASE{0x63, LIST::Advanced, 693},
                      LOOKUP_CASE{0x64, LIST::Main, 805}, LOOKUP_CASE{0x69, LIST::Main, 810},
                      LOOKUP_CASE{0x6A, LIST::Main, 1147}, LOOKUP_CASE{0x6D, LIST::Main, 867},
                      LOOKUP_CASE{0x6E, LIST::Advanced, 646}, LOOKUP_CASE{0x70, LIST::Advanced, 648},
                      LOOKUP_CASE{0x71, LIST::Advanced, 650}, LOOKUP_CASE{0x73, LIST::Advanced, 652}),
    [](const ::testing::TestParamInfo<LOOKUP_CASE> &Info) {
      // The test name needs letters and digits only and must be unique, which the item number
      // provides: 0x0C becomes Item0C. Even eight hex digits would fit the buffer with the
      // terminator.
      char Name[16];
      std::snprintf(Name, sizeof(Name), "Item%02X", Info.param.ItemId);
      return std::string(Name);
    });

using InfoItemLookupErrorTest = sysinfo_test::SysInfoFixture;

TEST_F(InfoItemLookupErrorTest, EveryItemUpToTheLastRowResolvesOnceEach) {
  std::set<UINT32> Seen;
  for (UINTN Index = 0; Index < INFO_ITEM_COUNT; Index++) {
    // The second member of the insert result is false when the number is already in the set, so a
    // duplicate row is reported with its item number.
    EXPECT_TRUE(Seen.insert((UINT32)InfoItemTable[Index].ItemId).second) << "item " << InfoItemTable[Index].ItemId;
  }
  for (UINT32 ItemId = 0; ItemId <= 0x73; ItemId++) {
    EFI_HII_HANDLE Handle = nullptr;
    EFI_STRING_ID StringId = 0;
    EXPECT_EQ(EFI_SUCCESS, LookupSetupString(ItemId, &Handle, &StringId)) << "item " << ItemId;
    // Zero is the value set before the call, so this also catches a lookup that reports success
    // without filling in the string.
    EXPECT_NE(0, StringId);
  }
}

TEST_F(InfoItemLookupErrorTest, ItemsAboveTheRangeAndMissingOutputsAreRefused) {
  // Recognisable starting values, compared again after all five refused calls: a failing lookup
  // must leave both outputs as they were.
  EFI_HII_HANDLE Handle = reinterpret_cast<EFI_HII_HANDLE>(0x77);
  EFI_STRING_ID StringId = 77;
  EXPECT_EQ(EFI_INVALID_PARAMETER, LookupSetupString(0x7A, &Handle, &StringId));
  // Two kinds of refusal meet here: 0x74 to 0x79 are within the accepted range but have no row, so
  // they are not found, while 0x7A is beyond the range and counts as an invalid parameter.
  EXPECT_EQ(EFI_NOT_FOUND, LookupSetupString(0x74, &Handle, &StringId));
  EXPECT_EQ(EFI_NOT_FOUND, LookupSetupString(0x79, &Handle, &StringId));
  EXPECT_EQ(EFI_INVALID_PARAMETER, LookupSetupString(0x0C, nullptr, &StringId));
  EXPECT_EQ(EFI_INVALID_PARAMETER, LookupSetupString(0x0C, &Handle, nullptr));
  EXPECT_EQ(reinterpret_cast<EFI_HII_HANDLE>(0x77), Handle);
  EXPECT_EQ(77, StringId);
}

TEST_F(InfoItemLookupErrorTest, AFormSetThatIsNotPublishedGivesNotFound) {
  // Item 0x00 is shown by the Security form set and item 0x01 by the Main one, so the second
  // lookup proves that one failing export does not spoil the others.
  Hii.Find(SecurityHandle)->ExportFails = true;
  EFI_HII_HANDLE Handle = nullptr;
  EFI_STRING_ID StringId = 0;
  EXPECT_EQ(EFI_NOT_FOUND, LookupSetupString(0x00, &Handle, &StringId));
  EXPECT_EQ(EFI_SUCCESS, LookupSetupString(0x01, &Handle, &StringId));
}

}  // namespace
