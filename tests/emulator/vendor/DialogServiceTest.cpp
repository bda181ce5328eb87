// The Setup program's dialog service: the scripted presenter, what a dry
// script answers, the record of every dialog shown, and the script text of
// setupsim --answers.
#include <gtest/gtest.h>

#include "emulator/vendor/DialogService.h"

namespace {

using emu::Dialog;
using emu::DialogAnswer;
using emu::DialogKind;
using emu::DialogService;

// Tests the dialog service on its own, without a machine. Show takes a dialog, gets an answer from
// the script, from a presenter or from built-in defaults, and adds both to the record returned by
// Shown. The two helpers here build the dialogs, a message box and an input dialog, since the
// default answer depends on which of them is shown. Further tests cover the parser that turns
// script text into answers, and a presenter standing behind a script.
Dialog Message(std::u16string Title) {
  Dialog Shown;
  Shown.Kind = DialogKind::Message;
  Shown.Title = std::move(Title);
  Shown.Lines = {{u"line", 0}};
  Shown.Buttons = {u"OK"};
  return Shown;
}

// The second line carries flag 1 and the first flag 0, so a test can tell whether flags are kept
// for each line.
Dialog Entry(DialogKind Kind, bool Masked) {
  Dialog Shown;
  Shown.Kind = Kind;
  Shown.Lines = {{u"prompt", 0}, {u"hint", 1}};
  Shown.MaxChars = 32;
  Shown.Masked = Masked;
  return Shown;
}

TEST(DialogService, AnswersFromTheScriptInOrderThenAsADryScript) {
  DialogService Dialogs;
  // Script returns the presenter it sets up, which lets the test ask how many answers are left and
  // how many dialogs had none.
  emu::ScriptedPresenter &Script =
      Dialogs.Script({DialogAnswer::Typed(u"AB"), DialogAnswer::Esc(), DialogAnswer::Fail(EFI_DEVICE_ERROR)});

  EXPECT_EQ(DialogAnswer::Typed(u"AB"), Dialogs.Show(Entry(DialogKind::TextEntry, false)));
  EXPECT_EQ(DialogAnswer::Esc(), Dialogs.Show(Message(u"first")));
  EXPECT_EQ(DialogAnswer::Fail(EFI_DEVICE_ERROR), Dialogs.Show(Entry(DialogKind::PasswordEntry, true)));
  EXPECT_EQ(0u, Script.Remaining());
  // Using up exactly the three scripted answers does not count as running dry; only the next
  // dialog does.
  EXPECT_EQ(0u, Script.Unscripted());

  // Dry: a message is confirmed, an input dialog escaped.
  EXPECT_EQ(DialogAnswer::Enter(), Dialogs.Show(Message(u"second")));
  EXPECT_EQ(DialogAnswer::Esc(), Dialogs.Show(Entry(DialogKind::TextEntry, false)));
  EXPECT_EQ(2u, Script.Unscripted());
}

TEST(DialogService, WithoutAPresenterAnswersAsADryScript) {
  DialogService Dialogs;
  EXPECT_EQ(DialogAnswer::Enter(), Dialogs.Show(Message(u"box")));
  EXPECT_EQ(DialogAnswer::Esc(), Dialogs.Show(Entry(DialogKind::PasswordEntry, true)));
  // Dialogs answered by default are recorded too.
  EXPECT_EQ(2u, Dialogs.Shown().size());
}

TEST(DialogService, RecordsEveryDialogWithItsLinesFlagsButtonsAndAnswer) {
  DialogService Dialogs;
  Dialogs.Script({DialogAnswer::Enter(), DialogAnswer::Typed(u"xyz")});
  Dialogs.Show(Message(u"Feature Byte"));
  Dialogs.Show(Entry(DialogKind::TextEntry, false));

  ASSERT_EQ(2u, Dialogs.Shown().size());
  const emu::ShownDialog &Box = Dialogs.Shown()[0];
  EXPECT_EQ(DialogKind::Message, Box.Shown.Kind);
  EXPECT_EQ(u"Feature Byte", Box.Shown.Title);
  EXPECT_EQ((std::vector<emu::DialogLine>{{u"line", 0}}), Box.Shown.Lines);
  EXPECT_EQ((std::vector<std::u16string>{u"OK"}), Box.Shown.Buttons);
  const emu::ShownDialog &Edit = Dialogs.Shown()[1];
  EXPECT_EQ(1, Edit.Shown.Lines[1].Flag);
  EXPECT_EQ(32, Edit.Shown.MaxChars);
  // This entry is not masked, so the record holds the typed text itself.
  EXPECT_EQ(u"xyz", Edit.Answer.Text);

  Dialogs.ClearRecord();
  EXPECT_TRUE(Dialogs.Shown().empty());
}

TEST(DialogService, AMaskedAnswerIsRecordedAsAMaskOnly) {
  DialogService Dialogs;
  Dialogs.Script({DialogAnswer::Typed(u"s3cret")});
  // The caller gets the real text; only the copy in the record is replaced, one asterisk for each
  // of its six characters.
  EXPECT_EQ(u"s3cret", Dialogs.Show(Entry(DialogKind::PasswordEntry, true)).Text);
  EXPECT_EQ(u"******", Dialogs.Shown()[0].Answer.Text);
}

TEST(DialogService, ParsesScriptsOfTextEnterAndEscape) {
  struct CASE {
    const char *Script;
    std::vector<DialogAnswer> Expected;
  };
  const CASE Cases[] = {
      {"", {}},
      {"text:secret,enter,esc",
       {DialogAnswer::Typed(u"secret"), DialogAnswer::Enter(), DialogAnswer::Esc()}},
      {"text:a\\,b,text:c\\\\", {DialogAnswer::Typed(u"a,b"), DialogAnswer::Typed(u"c\\")}},
      {"text:", {DialogAnswer::Typed(u"")}},
      {"text:\xC3\xA9t\xC3\xA9", {DialogAnswer::Typed(u"\u00E9t\u00E9")}},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(Case.Script);
    std::vector<DialogAnswer> Answers;
    std::string Error;
    ASSERT_TRUE(emu::ParseDialogScript(Case.Script, &Answers, &Error)) << Error;
    EXPECT_EQ(Case.Expected, Answers);
  }
}

TEST(DialogService, RefusesAScriptWithAnUnknownAnswerNamingIt) {
  // Answers are counted from 1 in the message. A gap between two commas is an unknown answer, not
  // one to skip, and the words are case-sensitive, so Enter is refused where enter is accepted.
  const std::pair<const char *, const char *> Cases[] = {
      {"enter,tab", "answer 2 \"tab\""},
      {"text:a,,esc", "answer 2 \"\""},
      {"Enter", "answer 1 \"Enter\""},
  };
  for (const auto &[Script, Named] : Cases) {
    SCOPED_TRACE(Script);
    std::vector<DialogAnswer> Answers;
    std::string Error;
    EXPECT_FALSE(emu::ParseDialogScript(Script, &Answers, &Error));
    EXPECT_NE(std::string::npos, Error.find(Named)) << Error;
  }
}

}  // namespace

namespace {

// Gives the same text to whatever it is shown and counts the calls, so a test can tell its answers
// from scripted ones.
class FixedPresenter : public emu::DialogPresenter {
 public:
  emu::DialogAnswer Present(const emu::Dialog &) override {
    Calls++;
    return emu::DialogAnswer::Typed(u"from the presenter");
  }
  int Calls = 0;
};

TEST(DialogService, AScriptAnswersBeforeThePresenterUntilItRunsOut) {
  DialogService Dialogs;
  auto Presenter = std::make_shared<FixedPresenter>();
  Dialogs.SetPresenter(Presenter);
  // The script is added after the presenter and does not replace it: the presenter takes over once
  // the single answer is used.
  emu::ScriptedPresenter &Script = Dialogs.Script({DialogAnswer::Typed(u"scripted")});
  EXPECT_EQ(u"scripted", Dialogs.Show(Entry(DialogKind::TextEntry, false)).Text);
  EXPECT_EQ(u"from the presenter", Dialogs.Show(Entry(DialogKind::TextEntry, false)).Text);
  // Only the second dialog reached the presenter.
  EXPECT_EQ(1, Presenter->Calls);
  // With a presenter behind it, a script that has run out does not count the dialog as unscripted.
  EXPECT_EQ(0u, Script.Unscripted());
}

}  // namespace
