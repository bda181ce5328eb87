// The Setup session driven as a user drives it: keys, and "select PROMPT"
// steps that press down until the item with that prompt is selected, over
// the default (or the locked-down) notebook. Each case checks what the
// keys left in the variables, the clock or the screen.
#include <gtest/gtest.h>

#include <sstream>

#include "actions/SecurityOptions.h"
#include "emulator/browser/FormBrowser.h"
#include "emulator/profile/ProfilePlatform.h"
#include "emulator/vendor/PasswordService.h"
#include "emulator/program/FormShow.h"
#include "emulator/screen/SessionDialogs.h"
#include "emulator/screen/SetupSession.h"
#include "startup/Setup.h"
#include "tests/emulator/program/NotebookMachine.h"

namespace setupsim_test {
namespace {

using setupscreen::Key;
using setupscreen::KeyPress;
using setupscreen::SessionEnd;

// A step of a session: a key, or the item whose line holds Prompt brought
// under the selection with down keys.
struct Step {
  // Set for a key step; when empty, the step is a selection and Prompt applies.
  std::optional<KeyPress> Press;
  // Any part of the selected line is enough, such as "Allow BIOS Updates Using a" for a longer
  // prompt.
  std::string Prompt;
};

Step K(Key Code) { return {KeyPress{Code}, {}}; }
Step Type(char32_t Char) { return {KeyPress{Key::Char, Char}, {}}; }
// Sends no key of its own; StepFrontend turns it into as many down keys as the screen calls for.
Step Select(std::string Prompt) { return {std::nullopt, std::move(Prompt)}; }
// One key press per character: U"24" becomes '2' and then '4'.
std::vector<Step> Text(const std::u32string &Word) {
  std::vector<Step> Steps;
  for (char32_t Char : Word) Steps.push_back(Type(Char));
  return Steps;
}

// Feeds the steps to a session as its keyboard and keeps the last screen drawn. Selections are
// resolved against that screen, so the session has to present the result of a key before it asks
// for the next one.
class StepFrontend : public setupscreen::Frontend {
 public:
  explicit StepFrontend(std::vector<Step> Steps) : Steps_(std::move(Steps)) {}
  // 80 by 25 is just above the 80x24 that Setup asks for, so the forms are drawn rather than the
  // notice about the terminal size.
  int Columns() const override { return 80; }
  int Rows() const override { return 25; }
  void Present(const setupscreen::Canvas &Screen, const std::optional<KeyPress> &) override { Last_ = Screen.Text(); }
  std::optional<KeyPress> NextKey() override {
    // A loop, because a selection already reached yields no key and the next step has to be looked
    // at in the same call.
    while (Next_ < Steps_.size()) {
      const Step &Now = Steps_[Next_];
      if (Now.Press) {
        Next_++;
        return Now.Press;
      }
      // An item that is already selected is accepted without moving.
      if (SelectedLine().find(Now.Prompt) != std::string::npos) {
        Next_++;
        continue;
      }
      // Ends the search for a prompt that never comes under the selection. The count is not reset
      // between selections, so all of them in one frontend share 100 down keys.
      if (++Downs_ > 100) {
        ADD_FAILURE() << "no item '" << Now.Prompt << "' to select on\n" << Last_;
        return std::nullopt;
      }
      // Next_ stays where it is: the same selection is checked again on the screen that this key
      // brings.
      return KeyPress{Key::Down};
    }
    // Out of steps; a running session then ends with KeysRanOut, leaving its last screen to be
    // checked.
    return std::nullopt;
  }
  std::string SelectedLine() const {
    std::istringstream Lines(Last_);
    for (std::string Line; std::getline(Lines, Line);) {
      // The selected line is the one with ">" in its first column; rfind from position 0 tests
      // just that start.
      if (Line.rfind(">", 0) == 0) return Line;
    }
    return {};
  }
  const std::string &Last() const { return Last_; }

 private:
  std::vector<Step> Steps_;
  std::size_t Next_ = 0;
  int Downs_ = 0;
  std::string Last_;
};

// A missing variable gives an empty vector, so a comparison with expected bytes fails instead of
// dereferencing null. The result is a copy and stays valid through later writes and reboots.
std::vector<UINT8> Bytes(emu::Machine &Machine, const std::u16string &Name) {
  const emu::Variable *Found = Machine.Variables().Find(Name, gSetupVariableGuid);
  return Found != nullptr ? Found->Data : std::vector<UINT8>{};
}

// What remains of a run once its frontend and session are gone; Screen is the text of the last
// canvas presented.
struct SessionRun {
  SessionEnd End;
  std::string Screen;
  unsigned Reboots;
};

// Makes a new session each time but leaves the machine as it is, so a second call on the same
// machine starts at the opening screen with the variables the first one left.
SessionRun Drive(emu::Machine &Machine, std::vector<Step> Steps) {
  StepFrontend Front(std::move(Steps));
  setupscreen::SetupSession Session(Machine, Front);
  SessionEnd End = Session.Run();
  return {End, Front.Last(), Session.Reboots()};
}

// Joins single steps and whole vectors, such as those of Text, into one sequence. The fold over
// the comma operator runs from left to right, so the keys keep the order of the arguments.
template <typename... Parts>
std::vector<Step> Steps(Parts &&...Each) {
  std::vector<Step> All;
  auto Add = [&](auto &&Part) {
    // Has to be decided at compile time, since push_back does not compile for a vector; decay_t
    // strips the reference and const before the comparison.
    if constexpr (std::is_same_v<std::decay_t<decltype(Part)>, std::vector<Step>>) {
      All.insert(All.end(), Part.begin(), Part.end());
    } else {
      All.push_back(Part);
    }
  };
  (Add(Each), ...);
  return All;
}

TEST(SetupSession, AOneOfChangedAndSavedIsKeptAcrossAReboot) {
  std::unique_ptr<emu::Machine> Machine = BootNotebook();
  ASSERT_EQ(Bytes(*Machine, u"BiosRollback"), std::vector<UINT8>{0});  // made with the forms' default
  // The second enter opens the choices, down moves from value 0 to the next one and the third
  // enter takes it; F10 and y then save.
  SessionRun Done = Drive(*Machine, Steps(Select("Update System BIOS"), K(Key::Enter), Select("BIOS Rollback Policy"),
                                   K(Key::Enter), K(Key::Down), K(Key::Enter), K(Key::F10), Type(U'y')));
  EXPECT_EQ(Done.End, SessionEnd::Saved) << Done.Screen;
  EXPECT_NE(Done.Screen.find("Setup saved the changes and closed."), std::string::npos) << Done.Screen;
  EXPECT_EQ(Bytes(*Machine, u"BiosRollback"), std::vector<UINT8>{1});

  // Shows that the value was really stored: after the reboot the listing must still give the text
  // of the new choice.
  ASSERT_EQ(EFI_SUCCESS, Machine->Reboot());
  std::ostringstream Shown;
  std::string Error;
  ASSERT_EQ(0, setupsim::PrintFormShow(*Machine, "Main", 0x000A, false, Shown, Error)) << Error;
  EXPECT_NE(Shown.str().find("\"BIOS Rollback Policy\" = \"Restricted Rollback to older BIOS\""), std::string::npos)
      << Shown.str();
}

TEST(SetupSession, AChangeLeftWithEscapeIsDiscardedAndNothingIsWritten) {
  std::unique_ptr<emu::Machine> Machine = BootNotebook();
  // A copy, because the session works on the live list that After refers to below.
  const std::vector<emu::Variable> Before = Machine->Variables().Variables();
  // Plus changes the value in place, without opening the choices; y confirms leaving without
  // saving.
  SessionRun Done = Drive(*Machine, Steps(Select("Update System BIOS"), K(Key::Enter), Select("BIOS Rollback Policy"),
                                   K(Key::Plus), K(Key::Escape), K(Key::Escape), Type(U'y')));
  EXPECT_EQ(Done.End, SessionEnd::Discarded) << Done.Screen;
  const std::vector<emu::Variable> &After = Machine->Variables().Variables();
  // The loop uses one index for both lists, so their sizes have to agree first.
  ASSERT_EQ(After.size(), Before.size());
  for (std::size_t Index = 0; Index < After.size(); Index++) {
    EXPECT_EQ(After[Index].Data, Before[Index].Data) << std::string(After[Index].Name.begin(), After[Index].Name.end());
  }
}

TEST(SetupSession, F9LoadsTheStandardDefaultsOfTheOpenFormSet) {
  std::unique_ptr<emu::Machine> Machine = BootNotebook();
  // Both variables are moved off their defaults, one from 0 to 1 and the other from 1 to 0, so
  // that a load of defaults shows in each.
  SetBytes(*Machine, u"BiosRollback", gSetupVariableGuid, {{0, 1}});
  SetBytes(*Machine, u"KqNetUpdateBiosViaNetwork", gSetupVariableGuid, {{0, 0}});
  // One y confirms the defaults and the next the save. The n declines the restart that a saved
  // change of KqNetUpdateBiosViaNetwork asks for; the session still ends as Saved.
  SessionRun Done = Drive(*Machine, Steps(K(Key::F9), Type(U'y'), K(Key::F10), Type(U'y'), Type(U'n')));
  EXPECT_EQ(Done.End, SessionEnd::Saved) << Done.Screen;
  EXPECT_EQ(Bytes(*Machine, u"BiosRollback"), std::vector<UINT8>{0});
  EXPECT_EQ(Bytes(*Machine, u"KqNetUpdateBiosViaNetwork"), std::vector<UINT8>{1});  // default-on
}

TEST(SetupSession, ANumericOutOfRangeIsRefused) {
  std::unique_ptr<emu::Machine> Machine = BootNotebook();
  const std::vector<UINT8> Before = Bytes(*Machine, u"BiosPowerOn");
  // Guards the reads of bytes 7 and 8 at the end of the test.
  ASSERT_EQ(Before.size(), 11u);
  std::vector<Step> Keys = Steps(K(Key::Left), K(Key::Left), Select("Scheduled Power-On"), K(Key::Enter),
                                 Select("Hour"), K(Key::Enter), Text(U"24"), K(Key::Enter));
  // The keys end right after the refused 24, so the last screen is the one with the message.
  SessionRun Refused = Drive(*Machine, Keys);
  EXPECT_NE(Refused.Screen.find("'24' is not taken."), std::string::npos) << Refused.Screen;
  EXPECT_NE(Refused.Screen.find("From 0 to 23."), std::string::npos) << Refused.Screen;

  // Drive starts a new session, so the whole sequence is typed again; the added enter closes the
  // message before F10 and y save.
  Keys.insert(Keys.end(), {K(Key::Enter), K(Key::F10), Type(U'y')});
  SessionRun Saved = Drive(*Machine, Keys);
  EXPECT_EQ(Saved.End, SessionEnd::Saved) << Saved.Screen;
  EXPECT_EQ(Bytes(*Machine, u"BiosPowerOn"), Before);  // nothing changed, nothing saved

  // The same path with 23, the highest hour accepted. The hour is byte 7 of the variable, and byte
  // 8 must stay 0.
  Keys = Steps(K(Key::Left), K(Key::Left), Select("Scheduled Power-On"), K(Key::Enter), Select("Hour"),
               K(Key::Enter), Text(U"23"), K(Key::Enter), K(Key::F10), Type(U'y'));
  Drive(*Machine, Keys);
  EXPECT_EQ(Bytes(*Machine, u"BiosPowerOn")[7], 23);  // the bound of the range is taken
  EXPECT_EQ(Bytes(*Machine, u"BiosPowerOn")[8], 0);
}

TEST(SetupSession, AGrayedItemCannotBeSelected) {
  std::unique_ptr<emu::Machine> Machine = BootNotebook("locked-down.profile");
  // Built by hand instead of through Drive, because the check needs SelectedLine after the run.
  StepFrontend Front({K(Key::Down), K(Key::Down)});
  setupscreen::SetupSession Session(*Machine, Front);
  Session.Run();
  // System Information, System Diagnostics, then past the grayed Update
  // System BIOS to Change Date And Time.
  EXPECT_NE(Front.SelectedLine().find("Change Date And Time"), std::string::npos) << Front.Last();
  EXPECT_NE(Front.Last().find("Update System BIOS"), std::string::npos) << "a grayed item is still drawn";
}

TEST(SetupSession, ADateEnteredReachesTheClock) {
  std::unique_ptr<emu::Machine> Machine = BootNotebook();
  // The date is typed as month, day and year. There is no F10 here: enter alone sets the clock,
  // unlike a setting, which waits for the save.
  SessionRun Done = Drive(*Machine, Steps(Select("Change Date And Time"), K(Key::Enter), Select("Set Date"), K(Key::Enter),
                                   Text(U"07/04/2031"), K(Key::Enter)));
  EFI_TIME Now{};
  ASSERT_EQ(EFI_SUCCESS, Machine->Runtime().GetTime(&Now, nullptr));
  EXPECT_EQ(Now.Year, 2031);
  EXPECT_EQ(Now.Month, 7);
  EXPECT_EQ(Now.Day, 4);
  EXPECT_NE(Done.Screen.find("[07/04/2031]"), std::string::npos) << Done.Screen;
}

TEST(SetupSession, ASavedResetRequiredChangeAsksForARestartAndSetupOpensAgain) {
  std::unique_ptr<emu::Machine> Machine = BootNotebook();
  ASSERT_EQ(Bytes(*Machine, u"KqNetUpdateBiosViaNetwork"), std::vector<UINT8>{1});
  const unsigned Boots = Machine->BootCount();
  // Space turns the checkbox from 1 to 0; F10 and y save it, and the run stops at the restart
  // question because no key is left to answer it.
  std::vector<Step> Keys = Steps(Select("Update System BIOS"), K(Key::Enter),
                                 Select("Allow BIOS Updates Using a"), K(Key::Space), K(Key::F10), Type(U'y'));
  SessionRun Asked = Drive(*Machine, Keys);
  EXPECT_NE(Asked.Screen.find("Restart now?"), std::string::npos) << Asked.Screen;

  // Back to 1, so that the same keys switch it off again; starting from a saved 0, space would
  // switch it on.
  SetBytes(*Machine, u"KqNetUpdateBiosViaNetwork", gSetupVariableGuid, {{0, 1}});
  Keys.push_back(Type(U'y'));
  SessionRun Restarted = Drive(*Machine, Keys);
  // The session goes on after the restart, so it ends for lack of keys and not as Saved.
  EXPECT_EQ(Restarted.End, SessionEnd::KeysRanOut);
  // The restart is counted twice, by the session and by the machine, and both must show exactly
  // one.
  EXPECT_EQ(Restarted.Reboots, 1u);
  EXPECT_EQ(Machine->BootCount(), Boots + 1);
  EXPECT_EQ(Bytes(*Machine, u"KqNetUpdateBiosViaNetwork"), std::vector<UINT8>{0});
  // Setup has opened again at its first item, not in the form where the change was made.
  EXPECT_NE(Restarted.Screen.find("> \u25BA System Information"), std::string::npos) << Restarted.Screen;
}

TEST(SetupSession, LeavingATabWithChangesAsksWhetherToSaveThem) {
  std::unique_ptr<emu::Machine> Machine = BootNotebook();
  // Stops at the question without an answer, so the change is not saved and the second run starts
  // from the stored 0 again.
  SessionRun Asked = Drive(*Machine, Steps(Select("Update System BIOS"), K(Key::Enter), Select("BIOS Rollback Policy"),
                                    K(Key::Plus), K(Key::Right)));
  EXPECT_NE(Asked.Screen.find("Changes not saved"), std::string::npos) << Asked.Screen;
  // Enter takes the choice the box opens with, which saves; the session then goes on to the tab
  // that the right key asked for.
  SessionRun Saved = Drive(*Machine, Steps(Select("Update System BIOS"), K(Key::Enter), Select("BIOS Rollback Policy"),
                                    K(Key::Plus), K(Key::Right), K(Key::Enter)));
  EXPECT_NE(Saved.Screen.find("Password Settings"), std::string::npos) << Saved.Screen;  // on the Security tab
  EXPECT_EQ(Bytes(*Machine, u"BiosRollback"), std::vector<UINT8>{1});
}

// The driver's dialogs as boxes over the form: a password masked and held
// to the caller's length, a message with several buttons as a choice, and
// escape as the user's refusal.
class RecordingFrontend : public StepFrontend {
 public:
  using StepFrontend::StepFrontend;
  void Present(const setupscreen::Canvas &Screen, const std::optional<KeyPress> &Cause) override {
    // The base class must still record the screen, since SelectedLine and Last read from it.
    StepFrontend::Present(Screen, Cause);
    // Collects every screen, because a box that has been answered is no longer on the last one.
    All += Screen.Text();
  }
  std::string All;
};

TEST(SetupSession, TheDriversDialogsAreBoxesAnsweredWithTheKeys) {
  std::unique_ptr<emu::Machine> Machine = BootNotebook();
  // One queue serves all three dialogs in turn: the text and enter answer the password, down and
  // enter the question, escape the text entry. Reordering the dialogs means reordering the keys.
  RecordingFrontend Front(Steps(Text(U"secret"), K(Key::Enter), K(Key::Down), K(Key::Enter), K(Key::Escape)));
  // Run is not called; each Present below draws its box and takes keys until it has an answer.
  setupscreen::SetupSession Session(*Machine, Front);
  setupscreen::SessionDialogs Dialogs(Session);

  emu::Dialog Password;
  Password.Kind = emu::DialogKind::PasswordEntry;
  Password.Title = u"Enter BIOS Administrator Password";
  // "secret" has six characters, so the last two are not taken and the answer is "secr".
  Password.MaxChars = 4;
  Password.Masked = true;
  EXPECT_EQ(Dialogs.Present(Password), emu::DialogAnswer::Typed(u"secr"));
  EXPECT_NE(Front.All.find("Enter BIOS Administrator Password"), std::string::npos) << Front.All;
  // Four stars, one for each character kept, and then the cursor.
  EXPECT_NE(Front.All.find("[****_"), std::string::npos) << Front.All;
  // Searches all screens drawn so far, so a character shown even briefly before being masked would
  // be found.
  EXPECT_EQ(Front.All.find("secr"), std::string::npos) << "a password shows in the clear";

  emu::Dialog Question;
  Question.Title = u"Restore Security Settings";
  Question.Lines = {{u"Restore the factory defaults?", 0}};
  // The choice starts on Yes, index 0; one down moves it to No, index 1.
  Question.Buttons = {u"Yes", u"No"};
  emu::DialogAnswer Picked = Dialogs.Present(Question);
  EXPECT_EQ(Picked.What, emu::DialogAnswer::Kind::Text);
  EXPECT_EQ(Picked.Selection, 1u);
  EXPECT_NE(Front.Last().find("Restore the factory defaults?"), std::string::npos) << Front.Last();

  emu::Dialog Entry;
  Entry.Kind = emu::DialogKind::TextEntry;
  Entry.Title = u"Asset Tracking Number";
  Entry.MaxChars = 80;
  // Escape gives an answer of its own, distinct from an empty text.
  EXPECT_EQ(Dialogs.Present(Entry), emu::DialogAnswer::Esc());
}

// The administrator password typed into the driver's dialog boxes, saved
// with F10 (no setting changed: the save still lets the driver finish the
// new password), and after a reboot asked for by the administrator check,
// whose box the session draws too.
TEST(SetupSession, APasswordCreatedInTheDialogIsAskedForByTheAdministratorCheck) {
  std::unique_ptr<emu::Machine> Machine = BootNotebook();
  const std::u32string Password = U"Kx7#mQ2!vZ";
  // The password is typed twice, once to enter it and once to confirm it.
  SessionRun Created = Drive(*Machine, Steps(K(Key::Right), Select("Create BIOS Administrator Password"),
                                             K(Key::Enter), Text(Password), K(Key::Enter), Text(Password),
                                             K(Key::Enter), K(Key::F10), Type(U'y')));
  ASSERT_EQ(Created.End, SessionEnd::Saved) << Created.Screen;
  // Looked up directly, because Bytes searches only under the Setup variable GUID and this one is
  // stored under another.
  ASSERT_NE(Machine->Variables().Find(u"AdminPW", emu::kPasswordStoreGuid), nullptr);

  ASSERT_EQ(EFI_SUCCESS, Machine->Reboot());
  std::ostringstream Shown;
  std::string Error;
  ASSERT_EQ(0, setupsim::PrintFormShow(*Machine, "Security", 0, false, Shown, Error)) << Error;
  // The prompt now says Change where it said Create before, which shows that the rebooted machine
  // knows of the password.
  EXPECT_NE(Shown.str().find("\"Change BIOS Administrator Password\"  shown"), std::string::npos) << Shown.str();

  struct Attempt {
    // The wrong attempt differs only in its last character, Y for Z, so a check that stopped short
    // of the full length would accept it.
    std::u32string Typed;
    BOOLEAN Passes;
  } const Attempts[] = {{U"Kx7#mQ2!vY", FALSE}, {Password, TRUE}};
  for (const Attempt &Each : Attempts) {
    SCOPED_TRACE(setupscreen::ToUtf8(Each.Typed));
    // The wrong one is answered with an "Invalid Password" box, confirmed.
    RecordingFrontend Front(Steps(Text(Each.Typed), K(Key::Enter), K(Key::Enter)));
    setupscreen::SetupSession Session(*Machine, Front);
    // Sends the driver's boxes to this pass's session. Session and Front end with the loop body,
    // so the presenter is removed again before then.
    Machine->Platform()->Dialogs().SetPresenter(std::make_shared<setupscreen::SessionDialogs>(Session));
    CHAR16 *Typed = nullptr;
    UINT16 LengthBytes = 0;
    EXPECT_EQ(AdminPasswordCheck(&Typed, &LengthBytes), Each.Passes);
    // The check may hand back the typed text in a pool buffer, which the caller has to free; the
    // pointer starts as null so that nothing is freed when none was given.
    if (Typed != nullptr) {
      gBS->FreePool(Typed);
    }
    Machine->Platform()->Dialogs().SetPresenter(nullptr);
    EXPECT_NE(Front.All.find("Enter BIOS Administrator Password"), std::string::npos) << Front.All;
    // The box must appear exactly when the attempt fails: seen for the wrong password, absent for
    // the right one.
    EXPECT_EQ(Front.All.find("Invalid Password") != std::string::npos, !Each.Passes) << Front.All;
  }
}

TEST(SetupSession, BelowEightyByTwentyFourItSaysSo) {
  std::unique_ptr<emu::Machine> Machine = BootNotebook();
  // No keys are needed, as the notice is drawn without waiting for one; 60 by 20 is too small both
  // ways.
  setupscreen::ScriptFrontend Small({}, 60, 20);
  setupscreen::SetupSession Session(*Machine, Small);
  Session.Run();
  const std::string Expected = "Setup needs a terminal of at least 80x24.\nThis one is 60x20; make it larger.\n";
  // Only the start is compared, since the canvas text goes on with the remaining rows.
  EXPECT_EQ(Small.Last().Text().substr(0, Expected.size()), Expected);
}

}  // namespace
}  // namespace setupsim_test
