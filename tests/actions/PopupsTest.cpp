// The message box and the text-entry dialog on the booted notebook, called
// as the handlers call them: the lines and buttons the popup service is
// given, the wrap of a long current setting, what is stored, and the
// failures that show nothing.
#include "actions/Popups.h"
#include "tests/actions/ActionsFixture.h"

namespace actions_test {
namespace {

class PopupsTest : public ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    BootAndOpen(gMainFormSetGuid);
  }

  // A field of FieldChars characters holding Text (a Text as long as the
  // field leaves it without a terminator), followed by more text that is
  // not the field's.
  static std::vector<CHAR16> Field(std::u16string_view Text, std::size_t FieldChars) {
    std::vector<CHAR16> Buffer(FieldChars + 8, u'Z');
    std::fill(Buffer.begin(), Buffer.begin() + FieldChars, 0);
    std::copy(Text.begin(), Text.end(), Buffer.begin());
    Buffer.back() = 0;
    return Buffer;
  }

  const emu::Dialog &LastShown() { return Dialogs().Shown().back().Shown; }
};

std::u16string Letters(std::size_t Count) {
  std::u16string Text;
  for (std::size_t Index = 0; Index < Count; Index++) {
    Text += (char16_t)(u'a' + Index % 26);
  }
  return Text;
}

// The value part of a long current setting goes on continuation lines of
// four spaces and one segment each; the setting line keeps the prefix.
TEST_F(PopupsTest, ALongValueIsWrappedIntoEvenSegments) {
  const struct {
    std::size_t ValueChars;
    std::size_t FieldChars;
    std::vector<std::size_t> Segments;
  } Cases[] = {
      {100, 101, {50, 50}},
      {250, 251, {84, 83, 83}},
      {249, 250, {83, 83, 83}},
      {73, 81, {}},  // 17 + 73 = 90 characters: one line
      {74, 81, {74}},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.ValueChars);
    const std::u16string Value = Letters(Case.ValueChars);
    std::vector<CHAR16> Buffer = Field(Value, Case.FieldChars);
    Answer({DialogAnswer::Enter()});
    ASSERT_EQ(EFI_SUCCESS, EditTextPopup(Buffer.data(), (UINT16)Case.FieldChars, u"Prompt", TRUE));
    const std::vector<emu::DialogLine> &Lines = LastShown().Lines;
    ASSERT_EQ(5 + Case.Segments.size(), Lines.size());
    EXPECT_EQ((emu::DialogLine{u"Prompt", 0}), Lines[0]);
    EXPECT_EQ((emu::DialogLine{u"", 0}), Lines[1]);
    if (Case.Segments.empty()) {
      EXPECT_EQ(u"Current Setting: " + Value, Lines[2].Text);
    } else {
      EXPECT_EQ(u"Current Setting: ", Lines[2].Text);
    }
    std::size_t Start = 0;
    for (std::size_t Index = 0; Index < Case.Segments.size(); Index++) {
      EXPECT_EQ(u"    " + Value.substr(Start, Case.Segments[Index]), Lines[3 + Index].Text);
      EXPECT_EQ(0, Lines[3 + Index].Flag);
      Start += Case.Segments[Index];
    }
    EXPECT_EQ((emu::DialogLine{u"", 0}), Lines[Lines.size() - 2]);
    EXPECT_EQ(1, Lines.back().Flag);
  }
}

TEST_F(PopupsTest, TheShownValueIsReadOnlyWithinTheField) {
  const struct {
    std::u16string Text;
    std::size_t FieldChars;
    std::u16string Shown;
  } Cases[] = {
      {Letters(33), 33, u"Current Setting: " + Letters(32)},  // no terminator within its 33 characters
      {u"", 33, u"Current Setting: "},
      {u"    ", 33, u"Current Setting: "},  // spaces only: nothing shown
      {u"  x", 33, u"Current Setting:   x"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(emu::Utf8FromUcs2(Case.Text));
    std::vector<CHAR16> Buffer = Field(Case.Text, Case.FieldChars);
    Answer({DialogAnswer::Enter()});
    ASSERT_EQ(EFI_SUCCESS, EditTextPopup(Buffer.data(), (UINT16)Case.FieldChars, u"Prompt", FALSE));
    EXPECT_EQ(Case.Shown, LastShown().Lines[2].Text);
    EXPECT_EQ((emu::DialogLine{u"", 0}), LastShown().Lines.back()) << "no hint: a blank last line";
  }
}

TEST_F(PopupsTest, WhatIsTypedReplacesOrClearsTheFieldAndNothingTypedKeepsIt) {
  const struct {
    std::u16string Before;
    DialogAnswer Typed;
    EFI_STATUS Status;
    std::u16string After;
  } Cases[] = {
      {u"", DialogAnswer::Typed(u"AB"), EFI_SUCCESS, u"AB"},
      {u"TAG1", DialogAnswer::Enter(), EFI_SUCCESS, u"TAG1"},
      {u"TAG1", DialogAnswer::Typed(u" "), EFI_SUCCESS, u""},
      {u"TAG1", DialogAnswer::Typed(u"  "), EFI_SUCCESS, u"  "},
      {u"LONGER-TAG", DialogAnswer::Typed(u"X"), EFI_SUCCESS, u"X"},
      {u"TAG1", DialogAnswer::Esc(), EFI_ABORTED, u"TAG1"},
      {u"TAG1", DialogAnswer::Fail(EFI_DEVICE_ERROR), EFI_DEVICE_ERROR, u"TAG1"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(emu::Utf8FromUcs2(Case.Before) + " -> " + emu::Utf8FromUcs2(Case.After));
    std::vector<CHAR16> Buffer = Field(Case.Before, 33);
    Answer({Case.Typed});
    EXPECT_EQ(Case.Status, EditTextPopup(Buffer.data(), 33, u"Prompt", TRUE));
    EXPECT_EQ(Field(Case.After, 33), Buffer) << "the field and the bytes after it";
  }
  ExpectTypedTextsFreed(4);
}

TEST_F(PopupsTest, TheEditDialogRefusesBadArgumentsWithoutShowingAnything) {
  std::vector<CHAR16> Buffer = Field(u"TAG1", 33);
  EXPECT_EQ(EFI_BAD_BUFFER_SIZE, EditTextPopup(Buffer.data(), 33, nullptr, TRUE));
  EXPECT_EQ(EFI_INVALID_PARAMETER, EditTextPopup(nullptr, 33, u"Prompt", TRUE));
  EXPECT_EQ(EFI_INVALID_PARAMETER, EditTextPopup(Buffer.data(), 0, u"Prompt", TRUE));
  EXPECT_TRUE(Dialogs().Shown().empty());
}

TEST_F(PopupsTest, AMessageBoxShowsItsTitleLinesAndOneButton) {
  EXPECT_EQ(EFI_SUCCESS, ShowMessagePopup(1134, FALSE, FALSE, 1135, 3, 1131, 1132, 1133));
  EXPECT_EQ(
      "Message 'Clear Password Jumper Error' [  Clear Password Jumper has been removed.|     Replace jumper to set a "
      "password.|] (Confirm)",
      Describe(LastShown()));
  // The service's status is the box's: here the user's escape.
  Answer({DialogAnswer::Esc()});
  EXPECT_EQ(EFI_ABORTED, ShowMessagePopup(925, FALSE, FALSE, 814, 1, 741));
}

TEST_F(PopupsTest, AMissingLineTextShortensTheBoxAndAMissingButtonStopsIt) {
  constexpr UINT16 kNoSuchString = 1200;
  EXPECT_EQ(EFI_SUCCESS, ShowMessagePopup(979, FALSE, FALSE, 814, 3, 992, kNoSuchString, 988));
  EXPECT_EQ("Message 'BIOS Administrator Password' [Invalid Password] (OK)", Describe(LastShown()));
  const std::size_t Shown = Dialogs().Shown().size();
  EXPECT_EQ(EFI_NOT_FOUND, ShowMessagePopup(979, FALSE, FALSE, kNoSuchString, 1, 992));
  EXPECT_EQ(EFI_INVALID_PARAMETER, ShowMessagePopup(979, FALSE, FALSE, 814, 0));
  EXPECT_EQ(Shown, Dialogs().Shown().size());
  // A missing title does not stop the box.
  EXPECT_EQ(EFI_SUCCESS, ShowMessagePopup(kNoSuchString, FALSE, FALSE, 814, 1, 992));
  EXPECT_EQ("Message '' [Invalid Password] (OK)", Describe(LastShown()));
}

TEST_F(PopupsTest, AFailedAllocationShowsNothingAndLeavesNothingAllocated) {
  const std::size_t LiveBefore = Machine->Pool().Live().size();
  for (UINT64 Nth = 1; Nth <= 2; Nth++) {
    Machine->Pool().FailNthAllocation(Nth);
    EXPECT_EQ(EFI_OUT_OF_RESOURCES, ShowMessagePopup(979, FALSE, FALSE, 814, 1, 992)) << Nth;
    Machine->Pool().ClearFailures();
  }
  EXPECT_TRUE(Dialogs().Shown().empty());
  EXPECT_EQ(LiveBefore, Machine->Pool().Live().size());
}

class PopupsWithoutServiceTest : public ActionsTest {};

// The popup service is looked up at each use until it is found, then kept.
TEST_F(PopupsWithoutServiceTest, WithoutThePopupServiceTheRoutinesFailAndRetryLater) {
  Notebook.Protocols.Set("setup-popup", false);
  BootAndOpen(gMainFormSetGuid);
  std::vector<CHAR16> Buffer(33, 0);
  EXPECT_EQ(EFI_NOT_FOUND, ShowMessagePopup(979, FALSE, FALSE, 814, 1, 992));
  EXPECT_EQ(EFI_NOT_FOUND, EditTextPopup(Buffer.data(), 33, u"Prompt", TRUE));

  Machine->InstallProtocol(gSetupPopupProtocolGuid, Machine->Vendor().Dialogs.SetupPopup());
  EXPECT_EQ(EFI_SUCCESS, ShowMessagePopup(979, FALSE, FALSE, 814, 1, 992));
  EXPECT_EQ(1u, Dialogs().Shown().size());
}

}  // namespace
}  // namespace actions_test
