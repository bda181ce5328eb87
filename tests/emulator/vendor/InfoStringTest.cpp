// InfoStringProtocol: an item's text lands in every language of the
// package list that the driver's lookup names, and nowhere else; an item
// the lookup does not know changes nothing.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "emulator/vendor/VendorServices.h"
#include "platform/SetupProtocols.h"
#include "tests/emulator/EmulatorFixture.h"
#include "tests/emulator/StringPackageBuilder.h"

namespace {

using emu_test::BYTES;
using emu_test::StringPackageBuilder;

constexpr EFI_GUID kForms = {0x1F0E5A77, 0x3333, 0x4C4C, {1, 2, 3, 4, 5, 6, 7, 8}};

// The driver's side: one package list, and a lookup that knows items 3
// (string 2), 4 (string 3) and 5 (string 9, which no language defines).
EFI_HII_HANDLE Forms = nullptr;

EFI_STATUS EFIAPI FakeLookup(UINT32 ItemId, EFI_HII_HANDLE *HiiHandle, EFI_STRING_ID *StringId) {
  static const std::map<UINT32, EFI_STRING_ID> Items = {{3, 2}, {4, 3}, {5, 9}};
  auto Found = Items.find(ItemId);
  if (Found == Items.end()) {
    return EFI_NOT_FOUND;
  }
  *HiiHandle = Forms;
  *StringId = Found->second;
  return EFI_SUCCESS;
}

SETUP_STRING_LOOKUP_PROTOCOL Lookup = {FakeLookup};

BYTES Strings(const char *Language, const char16_t *Name) {
  return StringPackageBuilder(Language).Ucs2(Name).Ucs2(u"Product").Ucs2(u"Serial").End().Bytes();
}

EFI_STATUS EFIAPI LookupDriver(EFI_HANDLE, EFI_SYSTEM_TABLE *SystemTable) {
  static const BYTES List = emu_test::PackageListBytes(
      kForms, {Strings("en-US", u"English"), Strings("fr-FR", u"Fran\u00E7ais"),
               StringPackageBuilder("ja-JA").Ucs2(u"Nihongo").Skip1(1).Ucs2(u"Shiriaru").End().Bytes(),
               Strings("x-UEFI-ns", u"ns")});
  EFI_HII_DATABASE_PROTOCOL *Database = nullptr;
  SystemTable->BootServices->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, (VOID **)&Database);
  Database->NewPackageList(Database, emu_test::AsPackageList(List), nullptr, &Forms);
  EFI_HANDLE Handle = nullptr;
  return SystemTable->BootServices->InstallProtocolInterface(&Handle, &gSetupStringLookupProtocolGuid,
                                                             EFI_NATIVE_INTERFACE, &Lookup);
}

class InfoStringTest : public emu_test::EmulatorTest {
 protected:
  InfoStringTest() : EmulatorTest(LookupDriver) {
    EXPECT_EQ(EFI_SUCCESS, BS->LocateProtocol(&gInfoStringProtocolGuid, nullptr, (VOID **)&Info));
  }

  std::optional<std::u16string> Text(EFI_STRING_ID Id, const char *Language) {
    return Machine.HiiStrings().Read(Forms, Id, Language);
  }

  INFO_STRING_PROTOCOL *Info = nullptr;
};

TEST_F(InfoStringTest, TheTextGoesToEveryLanguageThatDefinesTheItemsString) {
  ASSERT_EQ(EFI_SUCCESS, Machine.StartDriver());
  ASSERT_EQ(EFI_SUCCESS, Info->SetInfoString(3, u"Contoso ProNote 14"));
  for (const char *Language : {"en-US", "fr-FR"}) {
    SCOPED_TRACE(Language);
    EXPECT_EQ(u"Contoso ProNote 14", Text(2, Language));
    EXPECT_EQ(u"Serial", Text(3, Language));  // the next string stays
  }
  EXPECT_EQ(std::nullopt, Text(2, "ja-JA"));  // skipped there: the forms show en-US
  EXPECT_EQ(u"Shiriaru", Text(3, "ja-JA"));
  EXPECT_EQ(u"Product", Text(2, "x-UEFI-ns"));  // keywords are not display text
}

TEST_F(InfoStringTest, AnItemThatCannotBeWrittenChangesNothing) {
  ASSERT_EQ(EFI_SUCCESS, Machine.StartDriver());
  const BYTES Before = Machine.Hii().Export(Forms);
  struct Case {
    UINT32 Item;
    const CHAR16 *Text;
    EFI_STATUS Status;
  };
  const Case Cases[] = {
      {0x50, u"x", EFI_NOT_FOUND},  // the lookup does not know it
      {5, u"x", EFI_NOT_FOUND},     // its string is in no language
      {3, nullptr, EFI_INVALID_PARAMETER},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Item);
    EXPECT_EQ(Each.Status, Info->SetInfoString(Each.Item, Each.Text));
  }
  EXPECT_EQ(Before, Machine.Hii().Export(Forms));
  ASSERT_EQ(3u, Machine.InfoStrings().Calls().size());
  EXPECT_EQ(0x50u, Machine.InfoStrings().Calls()[0].ItemId);
  EXPECT_EQ(EFI_NOT_FOUND, Machine.InfoStrings().Calls()[0].Status);
}

TEST_F(InfoStringTest, BeforeTheDriverPublishesItsLookupTheServiceIsNotReady) {
  EXPECT_EQ(EFI_NOT_READY, Info->SetInfoString(3, u"early"));
  ASSERT_EQ(EFI_SUCCESS, Machine.StartDriver());
  EXPECT_EQ(EFI_SUCCESS, Info->SetInfoString(4, u"5CG9384K2W"));
  EXPECT_EQ(u"5CG9384K2W", Text(3, "en-US"));
}

}  // namespace
