// The refresh looks up many lines, each through the package lists' GUIDs:
// it reads the database's listing and each list's GUID once for the whole
// run, and drops what it read at its end.
#include <gtest/gtest.h>

#include "SysInfoFixture.h"
#include "lib/HiiStrings.h"
#include "sysinfo/InfoItems.h"

namespace {

using hii_test::Hii;
using hii_test::Variables;
using sysinfo_test::Info;
using sysinfo_test::SmbiosRecord;

class RefreshLookupCacheTest : public sysinfo_test::SysInfoFixture {};

TEST_F(RefreshLookupCacheTest, EachListIsReadOncePerRefreshAndTheReadingGoesWithIt) {
  // Every line goes through the lookup, and the split lines once more.
  Info.WriteThrough = true;
  std::vector<UINT8> Tags(324, 0);
  for (size_t Index = 0; Index < 60; Index++) Tags[2 * Index] = 'A' + Index % 26;
  Variables.Put(u"KQ_TAGS", gSetupVariableGuid, Tags);
  Variables.PutText(u"FactoryConfig", gFactoryVariableGuid, std::u16string(249, u'F'));
  Publish({SmbiosRecord(3, 0x15).String(0x08, std::string(60, 'T')),
           SmbiosRecord(1, 0x1B).String(0x05, "PRODUCT").String(0x07, "SERIAL")});
  UINTN Lists = Hii.ListCalls;
  UINTN Exports = Hii.ExportCalls;
  Refresh();
  EXPECT_EQ(u"PRODUCT", Info.Last(INFO_ITEM_PRODUCT_NAME));
  EXPECT_EQ(2u, Hii.ListCalls - Lists);                  // the size, then the handles
  EXPECT_EQ(2 * Hii.Lists.size(), Hii.ExportCalls - Exports);  // the size, then the header, per list

  // Closed: a list published after the refresh is found.
  constexpr EFI_GUID Later = {0x0BADF00D, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
  EFI_HII_HANDLE Added = Hii.Add(Later, "en-US");
  EFI_HII_HANDLE *Found = FindHiiHandles(&Later);
  ASSERT_NE(nullptr, Found);
  EXPECT_EQ(Added, Found[0]);
  lib_test::FakeFreePool(Found);
}

}  // namespace
