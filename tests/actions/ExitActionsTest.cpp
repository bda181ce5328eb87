// The exit choices through the dispatch on a booted notebook: which call
// the platform's services get, and the cold restart or its absence, with
// each service present and missing.
#include <gtest/gtest.h>

#include "actions/NotebookFixture.h"
#include "actions/QuestionHandlers.h"

namespace {

using actions_test::NotebookTest;
using Member = emu::SetupDefaultsCall::Member;

// One row drives both tests of ExitActionsTest: Edit changes the profile the notebook boots with,
// Question goes through the dispatch, and the remaining members are what must be seen afterwards.
struct ExitCase {
  // More than a label for the log: TheCallsReachOnlyTheirOwnService compares this text to find the
  // two rows whose service is missing, so rewording those rows means rewording the comparisons
  // too.
  const char *What;
  UINT16 Question;
  NotebookTest::ProfileEdit Edit;
  // Independent of Restarts: a save where the exit service says stay returns EFI_SUCCESS and must
  // still leave the machine running.
  EFI_STATUS Status;
  bool Restarts;
  // The exact calls in their order. An empty list demands that the defaults service is not called,
  // it does not mean "unchecked".
  std::vector<Member> DefaultsCalls;
};

// A missing service does not mean the same for each choice. The two defaults choices still succeed
// and restart with an empty call list, a save without the exit service succeeds but stays, and a
// local media update without its service returns EFI_NOT_FOUND.
const ExitCase ExitCases[] = {
    {"apply custom defaults", QUESTION_ID_APPLY_CUSTOM_DEFAULTS, {}, EFI_SUCCESS, true, {Member::ApplyCustom}},
    {"apply custom defaults without the defaults service", QUESTION_ID_APPLY_CUSTOM_DEFAULTS,
     [](emu::Profile &P) { P.Protocols.Set("setup-defaults", false); }, EFI_SUCCESS, true, {}},
    {"apply factory defaults", QUESTION_ID_APPLY_FACTORY_DEFAULTS, {}, EFI_SUCCESS, true, {Member::ApplyFactory}},
    {"apply factory defaults without the defaults service", QUESTION_ID_APPLY_FACTORY_DEFAULTS,
     [](emu::Profile &P) { P.Protocols.Set("setup-defaults", false); }, EFI_SUCCESS, true, {}},
    {"ignore changes", QUESTION_ID_IGNORE_CHANGES, {}, EFI_SUCCESS, true, {}},
    {"save changes, the exit service agrees", QUESTION_ID_SAVE_CHANGES, {}, EFI_SUCCESS, true, {}},
    {"save changes, the exit service says stay", QUESTION_ID_SAVE_CHANGES,
     [](emu::Profile &P) { P.SaveAndExitRestarts = false; }, EFI_SUCCESS, false, {}},
    {"save changes without the exit service", QUESTION_ID_SAVE_CHANGES,
     [](emu::Profile &P) { P.Protocols.Set("exit-action", false); }, EFI_SUCCESS, false, {}},
    {"local media update", QUESTION_ID_LOCAL_MEDIA_UPDATE, {}, EFI_SUCCESS, false, {}},
    {"local media update that fails", QUESTION_ID_LOCAL_MEDIA_UPDATE,
     [](emu::Profile &P) { P.LocalMediaUpdateStatus = EFI_DEVICE_ERROR; }, EFI_DEVICE_ERROR, false, {}},
    {"local media update without its service", QUESTION_ID_LOCAL_MEDIA_UPDATE,
     [](emu::Profile &P) { P.Protocols.Set("local-media-update", false); }, EFI_NOT_FOUND, false, {}},
};

class ExitActionsTest : public NotebookTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitActionsTest, EachChoiceCallsItsServiceAndRestartsOrNot) {
  const ExitCase &Case = GetParam();
  Boot(Case.Edit);
  EXPECT_EQ(Dispatch(Case.Question), Case.Status);
  if (Case.Restarts) {
    ExpectColdRestart();
    // The count is checked as well, so a path that asks for a second reset fails here.
    EXPECT_EQ(Machine->Runtime().Resets().size(), 1u);
  } else {
    EXPECT_FALSE(Restarted());
  }
  std::vector<Member> Called;
  // The member names are gathered in call order, so the comparison after the loop catches a
  // missing, an extra and a swapped call alike.
  for (const emu::SetupDefaultsCall &Call : Vendor().SetupDefaults.Calls) {
    Called.push_back(Call.Called);
    EXPECT_FALSE(Call.PasswordGiven) << "the exits pass no password";
    // The service answers EFI_NOT_FOUND to the custom defaults, yet that row expects EFI_SUCCESS
    // from the dispatch and a restart: the handler must not pass the service's result on or let it
    // stop the exit.
    EXPECT_EQ(Call.Result, Case.Question == QUESTION_ID_APPLY_CUSTOM_DEFAULTS ? EFI_NOT_FOUND : EFI_SUCCESS)
        << "nothing was saved as custom defaults yet";
  }
  EXPECT_EQ(Called, Case.DefaultsCalls);
}

TEST_P(ExitActionsTest, TheCallsReachOnlyTheirOwnService) {
  const ExitCase &Case = GetParam();
  Boot(Case.Edit);
  // The returned status is dropped on purpose of this test's scope: the test above already holds
  // it against the row.
  Dispatch(Case.Question);
  const bool Saves = Case.Question == QUESTION_ID_SAVE_CHANGES;
  const bool Updates = Case.Question == QUESTION_ID_LOCAL_MEDIA_UPDATE;
  // The std::string makes this a comparison of text; two plain char pointers would be compared by
  // address.
  const bool ExitInstalled = Case.What != std::string("save changes without the exit service");
  const bool UpdateInstalled = Case.What != std::string("local media update without its service");
  // The call counts even when the service says stay: that row has Saves and ExitInstalled both
  // true, so one call is expected without a restart.
  EXPECT_EQ(Vendor().ExitAction.SaveAndExitCalls, Saves && ExitInstalled ? 1u : 0u);
  // An update that fails with EFI_DEVICE_ERROR was still called once; only the row without the
  // service expects 0.
  EXPECT_EQ(Vendor().LocalMediaUpdate.Calls, Updates && UpdateInstalled ? 1u : 0u);
  EXPECT_EQ(Vendor().ExitAction.OptionRomManagementCalls, 0u);
}

// Eleven rows through two TEST_P bodies give 22 tests, and a new row joins both.
INSTANTIATE_TEST_SUITE_P(Choices, ExitActionsTest, ::testing::ValuesIn(ExitCases));

class ExitHandlersTest : public NotebookTest {
 protected:
  void SetUp() override { Boot(); }
};

// A handler handed another question's context does nothing at all.
TEST_F(ExitHandlersTest, AHandlerRefusesAContextOfAnotherQuestion) {
  struct Case {
    SETUP_QUESTION_HANDLER Handler;
    UINT16 Foreign;
  };
  // Each foreign id is a real question of another choice, so a handler can refuse it only by
  // comparing it with its own.
  const Case Cases[] = {
      {ApplyCustomDefaultsAction, QUESTION_ID_APPLY_FACTORY_DEFAULTS},
      {ApplyFactoryDefaultsAction, QUESTION_ID_APPLY_CUSTOM_DEFAULTS},
      {IgnoreChangesAction, QUESTION_ID_SAVE_CHANGES},
      {SaveChangesAction, QUESTION_ID_IGNORE_CHANGES},
      {SystemDiagnosticsAction, QUESTION_ID_LOCAL_MEDIA_UPDATE},
      {LocalMediaUpdateAction, QUESTION_ID_SYSTEM_DIAGNOSTICS},
      {OptionRomManagementAction, QUESTION_ID_FAST_BOOT},
      {FastBootAction, QUESTION_ID_OPTION_ROM_POLICY},
      {OptionRomPolicyAction, QUESTION_ID_FAST_BOOT},
      {SaveCustomDefaultsAction, QUESTION_ID_APPLY_CUSTOM_DEFAULTS},
  };
  // Booting may have written ports already; clearing the log here leaves only the handlers' own
  // writes for the CMOS check below.
  Machine->Io().ClearLog();
  for (const Case &Wrong : Cases) {
    SETUP_CALLBACK_CONTEXT Context{};
    Context.QuestionId = Wrong.Foreign;
    EXPECT_EQ(EFI_INVALID_PARAMETER, Wrong.Handler(&Context));
    EXPECT_EQ(EFI_INVALID_PARAMETER, Wrong.Handler(nullptr));
  }
  EXPECT_TRUE(CmosWrites().empty());
  EXPECT_FALSE(Restarted());
  EXPECT_TRUE(Vendor().SetupDefaults.Calls.empty());
  EXPECT_TRUE(Vendor().Diagnostics.Modes.empty());
  EXPECT_EQ(Vendor().ExitAction.SaveAndExitCalls + Vendor().LocalMediaUpdate.Calls, 0u);
  EXPECT_TRUE(Machine->Graphics().SetModeCalls().empty());
}

// Save Changes and Exit saves what the browser holds before it restarts.
TEST_F(ExitHandlersTest, SaveChangesAndExitSavesTheOpenFormSet) {
  // The stored value starts at 1 so that the 0 set in the browser can be told from what was there
  // before.
  ASSERT_EQ(EFI_SUCCESS, Machine->Variables().Preset(u"KqNetUpdateBiosViaNetwork", gSetupVariableGuid,
                                                     actions_test::kNvBsRt, std::vector<UINT8>{1}));
  Open(gMainFormSetGuid);
  // Question 0x0012 is the one that edits this variable. The change has to travel from the open
  // form set to the store through the exit choice, as the test itself never saves.
  ASSERT_EQ(EFI_SUCCESS, Engine().SetValue(0x0012, 0));
  EXPECT_EQ(EFI_SUCCESS, Dispatch(QUESTION_ID_SAVE_CHANGES));
  EXPECT_EQ(Vendor().ExitAction.LastSaveStatus, EFI_SUCCESS);
  EXPECT_EQ(Machine->Variables().Find(u"KqNetUpdateBiosViaNetwork", gSetupVariableGuid)->Data,
            std::vector<UINT8>{0});
  ExpectColdRestart();
}

}  // namespace
