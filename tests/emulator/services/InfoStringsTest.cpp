// The information text written through the shared routine that the OVMF
// companion's InfoStringProtocol uses: on the booted notebook, the text of
// an item lands in every language that defines its string, and the
// answers for a missing lookup or an unknown item.
#include <gtest/gtest.h>

#include <string>

#include "emulator/machine/Machine.h"
#include "emulator/services/InfoStrings.h"
#include "platform/SetupProtocols.h"

namespace {

class InfoStringsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EFI_SUCCESS, Machine.Boot());
    ASSERT_EQ(EFI_SUCCESS, Machine.Protocols().LocateProtocol(&gSetupStringLookupProtocolGuid, nullptr,
                                                              (VOID **)&Lookup));
    ASSERT_EQ(EFI_SUCCESS,
              Machine.Protocols().LocateProtocol(&gEfiHiiStringProtocolGuid, nullptr, (VOID **)&Strings));
  }

  std::u16string Text(EFI_HII_HANDLE Handle, EFI_STRING_ID Id, const char *Language) {
    CHAR16 Buffer[256] = {};
    UINTN Size = sizeof(Buffer);
    if (Strings->GetString(Strings, Language, Handle, Id, Buffer, &Size, nullptr) != EFI_SUCCESS) {
      return u"<none>";
    }
    return Buffer;
  }

  emu::Machine Machine;
  SETUP_STRING_LOOKUP_PROTOCOL *Lookup = nullptr;
  EFI_HII_STRING_PROTOCOL *Strings = nullptr;
};

// Item 0x03, the product name, is a string of Main that every language
// of the list defines.
TEST_F(InfoStringsTest, TheTextLandsInEveryLanguageOfTheString) {
  EFI_HII_HANDLE Handle = nullptr;
  EFI_STRING_ID Id = 0;
  ASSERT_EQ(EFI_SUCCESS, Lookup->LookupSetupString(0x03, &Handle, &Id));
  ASSERT_EQ(EFI_SUCCESS, StoreInfoString(Lookup, Strings, 0x03, u"Probe Book 9"));
  const std::vector<std::string> Languages = Machine.HiiStrings().Languages(Handle);
  ASSERT_EQ(14u, Languages.size());
  for (const std::string &Language : Languages) {
    EXPECT_EQ(u"Probe Book 9", Text(Handle, Id, Language.c_str())) << Language;
  }
}

TEST_F(InfoStringsTest, MissingLookupUnknownItemAndNullText) {
  EXPECT_EQ(EFI_NOT_READY, StoreInfoString(nullptr, Strings, 0x03, u"x"));
  EXPECT_EQ(EFI_NOT_FOUND, StoreInfoString(Lookup, Strings, 0xFFFF, u"x"));
  EXPECT_EQ(EFI_INVALID_PARAMETER, StoreInfoString(Lookup, Strings, 0x03, nullptr));
}

}  // namespace
