// PasswordDialogProtocol and SetupPopupProtocol of the emulated notebook:
// what each member makes of the dialog service's answer, and the dialog it
// records.
#include <gtest/gtest.h>

#include <string>

#include "emulator/machine/Machine.h"
#include "emulator/profile/Profile.h"
#include "emulator/profile/ProfilePlatform.h"
#include "emulator/support/Ucs2.h"
#include "emulator/vendor/VendorServices.h"

namespace {

using emu::DialogAnswer;

// Drives the two vendor dialog protocols of a machine powered on from the notebook profile. A test
// scripts answers into the platform's dialog service, calls a protocol member as Setup code would,
// and checks the status and outputs it gets back. It then reads the service's record to see how
// the arguments were turned into a dialog. SetUp has to load the profile and power the machine on
// before it can locate the protocols.
class DialogProtocolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string Error;
    emu::Profile Notebook;
    // A fatal failure in SetUp keeps the test body from running, so the tests can use Machine,
    // Dialog and Popup without checking them.
    ASSERT_TRUE(emu::LoadProfile(SETUP_SOURCE_DIR "/emulator/profiles/notebook.profile", Notebook, Error)) << Error;
    Machine = std::make_unique<emu::Machine>(emu::MachineOptions{.Platform = Notebook});
    Machine->PowerOn();
    EFI_BOOT_SERVICES *BS = Machine->BootServices();
    ASSERT_EQ(EFI_SUCCESS, BS->LocateProtocol((EFI_GUID *)&gPasswordDialogProtocolGuid, nullptr, (VOID **)&Dialog));
    ASSERT_EQ(EFI_SUCCESS, BS->LocateProtocol((EFI_GUID *)&gSetupPopupProtocolGuid, nullptr, (VOID **)&Popup));
  }

  emu::DialogService &Dialogs() { return Machine->Platform()->Dialogs(); }

  std::unique_ptr<emu::Machine> Machine;
  PASSWORD_DIALOG_PROTOCOL *Dialog = nullptr;
  SETUP_POPUP_PROTOCOL *Popup = nullptr;
};

TEST_F(DialogProtocolsTest, ReadPasswordGivesTheTypedTextInPoolMemoryCutToTheMaximum) {
  // Each row is one scripted answer with the status and text the caller should get. The second
  // types 16 characters against a maximum of 10 and gets the first 10 back with EFI_SUCCESS, so
  // too long an entry is cut and not refused.
  const struct {
    DialogAnswer Answer;
    EFI_STATUS Status;
    std::u16string Text;  // empty: no buffer
  } Cases[] = {
      {DialogAnswer::Typed(u"Secret#123"), EFI_SUCCESS, u"Secret#123"},
      {DialogAnswer::Typed(u"0123456789ABCDEF"), EFI_SUCCESS, u"0123456789"},  // at most 10
      {DialogAnswer::Enter(), EFI_SUCCESS, u""},
      {DialogAnswer::Esc(), EFI_ABORTED, u""},
      {DialogAnswer::Fail(EFI_DEVICE_ERROR), EFI_DEVICE_ERROR, u""},
  };
  const CHAR16 *Prompts[1] = {u"Enter it"};
  for (const auto &Case : Cases) {
    Dialogs().Script({Case.Answer});
    // Length and Typed start with values no case expects, so the checks for 0 and null pass only
    // if the call writes both outputs, also on escape and device error.
    UINT16 Length = 99;
    CHAR16 *Typed = reinterpret_cast<CHAR16 *>(&Length);
    EXPECT_EQ(Case.Status, Dialog->ReadPassword(u"Title", 1, Prompts, TRUE, 10, &Length, &Typed));
    EXPECT_EQ(Case.Text.size(), Length);
    if (Case.Text.empty()) {
      EXPECT_EQ(nullptr, Typed);
    } else {
      // The text must be a live pool allocation, because the caller frees it with FreePool.
      ASSERT_NE(nullptr, Machine->Pool().FindLive(Typed));
      EXPECT_EQ(Case.Text, std::u16string(emu::Ucs2View(Typed)));
      Machine->BootServices()->FreePool(Typed);
    }
  }
  // Index 0 is still the first case, as the record keeps growing across the loop. Its answer,
  // Secret#123, has 10 characters and is recorded as 10 asterisks.
  const emu::Dialog &Shown = Dialogs().Shown()[0].Shown;
  EXPECT_EQ(emu::DialogKind::PasswordEntry, Shown.Kind);
  EXPECT_TRUE(Shown.Masked);
  EXPECT_EQ(10, Shown.MaxChars);
  EXPECT_EQ((std::vector<emu::DialogLine>{{u"Enter it", 0}}), Shown.Lines);
  EXPECT_EQ(u"**********", Dialogs().Shown()[0].Answer.Text);
  // Missing output pointers are refused with an error.
  EXPECT_EQ(EFI_INVALID_PARAMETER, Dialog->ReadPassword(u"Title", 1, Prompts, TRUE, 10, nullptr, nullptr));
}

TEST_F(DialogProtocolsTest, ThePopupServiceKeepsLineFlagsAndButtons) {
  SETUP_POPUP_LINE First = {0, {}, (UINT64)(UINTN)u"first"};
  SETUP_POPUP_LINE Hint = {1, {}, (UINT64)(UINTN)u"hint"};
  // Both arrays end with a null pointer. The line and button structures carry their text pointers
  // as 64-bit integers, hence the double casts above and below.
  SETUP_POPUP_LINE *Lines[] = {&First, &Hint, nullptr};
  SETUP_POPUP_BUTTON Ok = {(UINT64)(UINTN)u"OK", 0};
  SETUP_POPUP_BUTTON *Buttons[] = {&Ok, nullptr};

  DialogAnswer Chosen = DialogAnswer::Enter();
  Chosen.Selection = 3;
  // One answer for each of the three calls below, used in this order.
  Dialogs().Script({Chosen, DialogAnswer::Esc(), DialogAnswer::Typed(u"AB")});
  UINT64 Selection = 0;
  EXPECT_EQ(EFI_SUCCESS, Popup->ShowMessage(u"Box", 0, Lines, Buttons, 0, TRUE, FALSE, 0, &Selection, 0, 0, TRUE));
  // The number scripted in the answer reaches the caller through the output pointer.
  EXPECT_EQ(3u, Selection);
  EXPECT_EQ(EFI_ABORTED, Popup->ShowMessage(u"Box", 0, Lines, Buttons, 0, TRUE, FALSE, 0, &Selection, 0, 0, TRUE));
  UINT16 Count = 0;
  CHAR16 *Typed = nullptr;
  EXPECT_EQ(EFI_SUCCESS, Popup->ReadString(u"", 0, Lines, 0, 5, &Count, &Typed));
  // Count is in characters: AB gives 2, not its size in bytes.
  EXPECT_EQ(2, Count);
  Machine->BootServices()->FreePool(Typed);

  const emu::Dialog &Box = Dialogs().Shown()[0].Shown;
  EXPECT_EQ(emu::DialogKind::Message, Box.Kind);
  EXPECT_EQ((std::vector<emu::DialogLine>{{u"first", 0}, {u"hint", 1}}), Box.Lines);
  EXPECT_EQ((std::vector<std::u16string>{u"OK"}), Box.Buttons);
  // Index 2, because the escaped message box before it was recorded as well.
  const emu::Dialog &Entry = Dialogs().Shown()[2].Shown;
  EXPECT_EQ(emu::DialogKind::TextEntry, Entry.Kind);
  EXPECT_FALSE(Entry.Masked);
  EXPECT_EQ(5, Entry.MaxChars);
}

}  // namespace
