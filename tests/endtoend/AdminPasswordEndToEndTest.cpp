// The road of an administrator password on the emulated notebook: created
// through the Security form's callback in the browser engine, saved with
// the form set, kept in the NVRAM file as a salted hash only, and asked for
// by the administrator check after a reboot.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "actions/SecurityOptions.h"
#include "emulator/browser/BrowserEngine.h"
#include "emulator/browser/FormBrowser.h"
#include "emulator/machine/Machine.h"
#include "emulator/profile/ProfilePlatform.h"
#include "emulator/vendor/VendorServices.h"
#include "platform/SetupProtocols.h"
#include "startup/Setup.h"

namespace {

namespace fs = std::filesystem;
using emu::DialogAnswer;

constexpr UINT16 kCreateAdmin = 0x2027;
constexpr UINT16 kChangeAdmin = 0x2015;
constexpr UINT16 kMinimumLength = 0x0008;
const std::u16string kPassword = u"Kx7#mQ2!vZ";

// An empty haystack gives false for every needle, so a caller that expects false must first know
// there are bytes to search.
bool Contains(const std::vector<UINT8> &Haystack, const std::vector<UINT8> &Needle) {
  return std::search(Haystack.begin(), Haystack.end(), Needle.begin(), Needle.end()) != Haystack.end();
}

class AdminPasswordEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto *Info = ::testing::UnitTest::GetInstance()->current_test_info();
    Dir = fs::path(SETUP_BINARY_DIR) / "test-tmp" / Info->test_suite_name() / Info->name();
    // A file left by an earlier run could already hold a password, and the form would then not
    // offer to create one.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    std::string Error;
    emu::Profile Notebook;
    ASSERT_TRUE(emu::LoadProfile(SETUP_SOURCE_DIR "/emulator/profiles/notebook.profile", Notebook, Error)) << Error;
    Machine = std::make_unique<emu::Machine>(emu::MachineOptions{.Platform = Notebook});
    // Attached before the tests call Boot, so that the first boot already runs on this file.
    ASSERT_TRUE(Machine->AttachNvram((Dir / "nvram.bin").string(), &Error)) << Error;
  }

  emu::BrowserEngine &Engine() { return Machine->Browser().Engine(); }
  emu::DialogService &Dialogs() { return Machine->Platform()->Dialogs(); }
  void OpenSecurity() { ASSERT_EQ(EFI_SUCCESS, Engine().Open(GetFormSetHiiHandle(&gSecurityFormSetGuid))); }

  // Reads the file anew at each call; one that can't be opened gives an empty vector.
  std::vector<UINT8> NvramBytes() {
    std::ifstream File(Dir / "nvram.bin", std::ios::binary);
    return std::vector<UINT8>(std::istreambuf_iterator<char>(File), {});
  }

  fs::path Dir;
  std::unique_ptr<emu::Machine> Machine;
};

TEST_F(AdminPasswordEndToEndTest, CreatedSavedAndAskedForAfterAReboot) {
  ASSERT_EQ(EFI_SUCCESS, Machine->Boot());
  OpenSecurity();
  ASSERT_TRUE(Engine().IsVisible(kCreateAdmin));
  ASSERT_FALSE(Engine().IsVisible(kChangeAdmin));
  // One answer for the new password and one for its repetition; the count of two dialogs below
  // shows that no further message, such as a refusal, came up.
  Dialogs().Script({DialogAnswer::Typed(kPassword), DialogAnswer::Typed(kPassword)});
  ASSERT_EQ(EFI_SUCCESS, Engine().Select(kCreateAdmin));
  ASSERT_EQ(2u, Dialogs().Shown().size());
  EXPECT_EQ(nullptr, Machine->Variables().Find(u"AdminPW", emu::kPasswordStoreGuid)) << "stored before the save";

  // The save: a changed policy setting sends the store through RouteConfig,
  // which finishes the pending password change.
  ASSERT_EQ(EFI_SUCCESS, Engine().SetValue(kMinimumLength, 10));
  ASSERT_EQ(EFI_SUCCESS, Engine().Submit());
  ASSERT_NE(nullptr, Machine->Variables().Find(u"AdminPW", emu::kPasswordStoreGuid));

  ASSERT_EQ(EFI_SUCCESS, Machine->Reboot());
  OpenSecurity();
  EXPECT_FALSE(Engine().IsVisible(kCreateAdmin)) << "SetupMiscMemFlags[1] tells the form";
  EXPECT_TRUE(Engine().IsVisible(kChangeAdmin));

  // Drops the two creation dialogs, so that the count and the index below start with the password
  // check.
  Dialogs().ClearRecord();
  // The first check takes two answers: a password wrong only in its last character, then Enter for
  // the message that follows. The third answer is left for the second check, whose prompt is
  // therefore Shown()[2].
  Dialogs().Script({DialogAnswer::Typed(u"Kx7#mQ2!vY"), DialogAnswer::Enter(), DialogAnswer::Typed(kPassword)});
  CHAR16 *Typed = nullptr;
  UINT16 LengthBytes = 0;
  EXPECT_FALSE(AdminPasswordCheck(&Typed, &LengthBytes));
  // The typed text comes back in a pool buffer after a refusal too, and the caller frees it.
  gBS->FreePool(Typed);
  Typed = nullptr;
  EXPECT_TRUE(AdminPasswordCheck(&Typed, &LengthBytes));
  // The length is in bytes without a terminator: 10 characters of 2 bytes give 20.
  EXPECT_EQ(kPassword.size() * 2, LengthBytes);
  gBS->FreePool(Typed);
  ASSERT_EQ(3u, Dialogs().Shown().size());
  EXPECT_EQ(u"Enter BIOS Administrator Password", Dialogs().Shown()[2].Shown.Lines[0].Text);

  // The NVRAM file holds the hash, not the password, in no encoding.
  const std::vector<UINT8> Nvram = NvramBytes();
  // With no bytes read, both searches for the password below would pass without proving anything.
  ASSERT_FALSE(Nvram.empty());
  std::vector<UINT8> Utf16;
  std::vector<UINT8> Ascii;
  for (char16_t Character : kPassword) {
    // The password is plain ASCII, so the low byte is the whole character and the high byte is 0:
    // 'K' becomes 4B 00.
    Utf16.push_back((UINT8)Character);
    Utf16.push_back(0);
    Ascii.push_back((UINT8)Character);
  }
  EXPECT_FALSE(Contains(Nvram, Utf16));
  EXPECT_FALSE(Contains(Nvram, Ascii));
  // The prefix of an encoded Argon2id hash; finding it shows that the password's record did reach
  // the file that was searched.
  const std::string Argon = "$argon2id$";
  EXPECT_TRUE(Contains(Nvram, std::vector<UINT8>(Argon.begin(), Argon.end())));
}

}  // namespace
