// The password handlers through the dispatch on the booted notebook, the
// Security form set open in the browser engine: the clear-password jumper
// check, creating, changing and clearing, the policy box, and the wipe of
// every typed password.
#include "actions/QuestionHandlers.h"
#include "config_access/SecurityOptionsPending.h"
#include "emulator/support/Status.h"
#include "tests/actions/ActionsFixture.h"

namespace actions_test {
namespace {

// It has upper and lower case, a symbol and digits. The length matters to the last test, which
// checks the size of the freed buffer.
const std::u16string kPassword = u"Secret#123";  // 10 characters
const std::u16string kOther = u"Other#4567";

const std::string kEnterAdmin = "PasswordEntry 'BIOS Administrator Password' [Enter BIOS Administrator Password]";
const std::string kConfirmAdmin =
    "PasswordEntry 'BIOS Administrator Password' [Please re-enter your password to confirm]";
const std::string kEnterPowerOn = "PasswordEntry 'POST Power-On Password' [Enter POST Power-On Password]";
const std::string kConfirmPowerOn = "PasswordEntry 'POST Power-On Password' [Please re-enter your password to confirm]";
const std::string kOldAdmin = "PasswordEntry 'Change BIOS Administrator Password' [Please type in your old password]";
const std::string kNewAdmin = "PasswordEntry 'Change BIOS Administrator Password' [Please type in your new password]";
const std::string kConfirmChange =
    "PasswordEntry 'Change BIOS Administrator Password' [Please re-enter your password to confirm]";
const std::string kJumperBox =
    "Message 'Clear Password Jumper Error' [  Clear Password Jumper has been removed.|     Replace jumper to set a "
    "password.|] (Confirm)";

// The text of a one-line message with an OK button, in the form ShownDialogs() gives it, so that
// whole dialogs can be compared as strings.
std::string Box(const std::string &Title, const std::string &Line) { return "Message '" + Title + "' [" + Line + "] (OK)"; }

class PasswordActionsTest : public ActionsTest {
 protected:
  // Edits the Notebook profile, so it has to be called before the machine boots. The options are
  // copied from the profile and only byte 11 is changed, which leaves the password policy in the
  // other bytes alone.
  void SetJumper(bool Removed, bool Honour) {
    Notebook.JumperRemoved = Removed;
    BYTES Options;
    for (const emu::ProfileVariable &V : Notebook.Variables) {
      if (V.Name == u"KQ_SecurityOptions") {
        Options = V.Data;
      }
    }
    // Byte 11 decides whether a removed jumper is honoured. The profile must already hold the
    // variable with at least 12 bytes, because the index is not checked.
    Options[11] = Honour ? 1 : 0;
    Preset(u"KQ_SecurityOptions", gSetupVariableGuid, Options);
  }

  // Replaces the whole variable, including the jumper byte that SetJumper writes, so Options has
  // to carry that byte too.
  void SetPolicy(BYTES Options) { Preset(u"KQ_SecurityOptions", gSetupVariableGuid, std::move(Options)); }

  emu::PasswordService &Passwords() { return Machine->Vendor().Passwords; }
};

// ---------------------------------------------------------------------------
// Creating

struct CREATE_CASE {
  const char *Name;
  UINT16 QuestionId;
  bool JumperRemoved;
  bool Honour;
  std::vector<DialogAnswer> Script;
  EFI_STATUS Status;
  std::vector<std::string> Dialogs;
  // Drives three checks: the password is set, the options are marked pending, and one presence
  // call reports it.
  bool Stored;
  // How many entries leave a text buffer behind. Only typed answers count: a typed password
  // followed by Enter, Esc or a failure gives 1.
  std::size_t TypedTexts;
};

// An empty or different entry is the user's mistake: a box explains it and the status stays
// EFI_SUCCESS with nothing stored. Escape and a dialog failure come back as an error status with
// no further box. An empty first entry is not reported until the confirmation has been asked for
// as well, so both prompts are listed.
const CREATE_CASE CreateCases[] = {
    {"stored, the jumper in place", QUESTION_ID_CREATE_ADMIN_PASSWORD, false, true,
     {DialogAnswer::Typed(kPassword), DialogAnswer::Typed(kPassword)}, EFI_SUCCESS, {kEnterAdmin, kConfirmAdmin},
     true, 2},
    {"power-on password stored", QUESTION_ID_CREATE_POWER_ON_PASSWORD, false, true,
     {DialogAnswer::Typed(kPassword), DialogAnswer::Typed(kPassword)}, EFI_SUCCESS,
     {kEnterPowerOn, kConfirmPowerOn}, true, 2},
    {"jumper removed and honoured: only the jumper box", QUESTION_ID_CREATE_ADMIN_PASSWORD, true, true,
     {DialogAnswer::Typed(kPassword), DialogAnswer::Typed(kPassword)}, EFI_INVALID_PARAMETER, {kJumperBox}, false,
     0},
    {"jumper removed but ignored: the dialog opens", QUESTION_ID_CREATE_ADMIN_PASSWORD, true, false,
     {DialogAnswer::Typed(kPassword), DialogAnswer::Typed(kPassword)}, EFI_SUCCESS, {kEnterAdmin, kConfirmAdmin},
     true, 2},
    {"empty confirmation", QUESTION_ID_CREATE_ADMIN_PASSWORD, false, true,
     {DialogAnswer::Typed(kPassword), DialogAnswer::Enter()}, EFI_SUCCESS,
     {kEnterAdmin, kConfirmAdmin,
      Box("BIOS Administrator Password", "Passwords must contain characters.  Please try again.")},
     false, 1},
    {"empty first entry", QUESTION_ID_CREATE_ADMIN_PASSWORD, false, true,
     {DialogAnswer::Enter(), DialogAnswer::Typed(kPassword)}, EFI_SUCCESS,
     {kEnterAdmin, kConfirmAdmin,
      Box("BIOS Administrator Password", "Passwords must contain characters.  Please try again.")},
     false, 1},
    {"different confirmation", QUESTION_ID_CREATE_ADMIN_PASSWORD, false, true,
     {DialogAnswer::Typed(kPassword), DialogAnswer::Typed(kOther)}, EFI_SUCCESS,
     {kEnterAdmin, kConfirmAdmin,
      Box("BIOS Administrator Password", "Passwords are not the same, Please try again")},
     false, 2},
    {"escape at the confirmation", QUESTION_ID_CREATE_ADMIN_PASSWORD, false, true,
     {DialogAnswer::Typed(kPassword), DialogAnswer::Esc()}, EFI_ABORTED, {kEnterAdmin, kConfirmAdmin}, false, 1},
    {"dialog failure at the confirmation", QUESTION_ID_CREATE_ADMIN_PASSWORD, false, true,
     {DialogAnswer::Typed(kPassword), DialogAnswer::Fail(EFI_DEVICE_ERROR)}, EFI_DEVICE_ERROR,
     {kEnterAdmin, kConfirmAdmin}, false, 1},
};

TEST_F(PasswordActionsTest, CreateFollowsTheJumperTheEntriesAndTheService) {
  for (const CREATE_CASE &Case : CreateCases) {
    SCOPED_TRACE(Case.Name);
    // The jumper and the options go into the profile, so they are set before each boot. Both are
    // written in each round, which keeps one case from leaking into the next.
    SetJumper(Case.JumperRemoved, Case.Honour);
    BootAndOpen(gSecurityFormSetGuid);
    // The answers are queued before the press, because the handler asks for them while it runs. In
    // the jumper case they stay unused, which shows that no password prompt was opened.
    Answer(Case.Script);
    EXPECT_EQ(Case.Status, Press(Case.QuestionId));
    EXPECT_EQ(Case.Dialogs, ShownDialogs());
    const char16_t *Name = Case.QuestionId == QUESTION_ID_CREATE_ADMIN_PASSWORD ? u"AdminPW" : u"PowerOnPW";
    EXPECT_EQ(Case.Stored, Passwords().IsSet(Name));
    EXPECT_EQ(Case.Stored ? 1 : 0, SecurityOptionsPending);
    const std::vector<emu::PresenceCall> Presence = Machine->Vendor().Signals.PresenceCalls();
    // A stored password gives exactly one presence call, with its name and true; otherwise the
    // list must be empty.
    const std::vector<emu::PresenceCall> Expected =
        Case.Stored ? std::vector<emu::PresenceCall>{{Name, true}} : std::vector<emu::PresenceCall>{};
    EXPECT_EQ(Expected, Presence);
    ExpectTypedTextsWipedAndFreed(Case.TypedTexts);
    Machine.reset();
  }
}

TEST_F(PasswordActionsTest, CreateRefusedByThePolicyShowsThePolicyBoxAndWipesBothEntries) {
  // Minimum 8, a symbol and a number required, no upper or lower case
  // required, spaces not allowed.
  SetPolicy({8, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0});
  BootAndOpen(gSecurityFormSetGuid);
  // Ten letters meet the minimum of 8, so the refusal comes from the missing symbol and number.
  // Both entries match, which gets them past the comparison to the policy.
  Answer({DialogAnswer::Typed(u"abcdefghij"), DialogAnswer::Typed(u"abcdefghij")});
  // Unlike entries that differ, a policy refusal reaches the caller as an error status.
  EXPECT_EQ(EFI_SECURITY_VIOLATION, Press(QUESTION_ID_CREATE_ADMIN_PASSWORD));
  const std::string Policy =
      "PasswordLines 'Password Policies' [Error : Doesn't meet the Password Policy requirements |Please select "
      "another password that meets all of the following criteria |Password Minimum Length  : 8 characters|At least "
      "one symbol is required in Administrator and User passwords|At least one number is required in Administrator "
      "and User passwords|Spaces are NOT allowed.                  ] (OK)";
  EXPECT_EQ((std::vector<std::string>{kEnterAdmin, kConfirmAdmin, Policy}), ShownDialogs());
  EXPECT_FALSE(Passwords().IsSet(u"AdminPW"));
  EXPECT_EQ(0, SecurityOptionsPending);
  ExpectTypedTextsWipedAndFreed(2);
}

TEST_F(PasswordActionsTest, ThePolicyBoxListsEveryRequirementThatIsSet) {
  SetPolicy({12, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0});  // upper and lower case, spaces allowed
  BootAndOpen(gSecurityFormSetGuid);
  // Five characters against a minimum of 12, and no upper case.
  Answer({DialogAnswer::Typed(u"short"), DialogAnswer::Typed(u"short")});
  EXPECT_EQ(EFI_SECURITY_VIOLATION, Press(QUESTION_ID_CREATE_POWER_ON_PASSWORD));
  // The two entries are dialogs 0 and 1, so the policy box is number 2. The test stops here if it
  // was not shown.
  ASSERT_EQ(3u, Dialogs().Shown().size());
  const emu::Dialog &Policy = Dialogs().Shown()[2].Shown;
  // Two heading lines, the minimum length and the two case rules. Rules that are off add no line,
  // and neither do spaces when they are allowed; the previous test's box has a sixth line because
  // they are not.
  ASSERT_EQ(5u, Policy.Lines.size());
  EXPECT_EQ(u"Password Minimum Length  : 12 characters", Policy.Lines[2].Text);
  EXPECT_EQ(u"At least one upper case character is required in Administrator and User passwords",
            Policy.Lines[3].Text);
  EXPECT_EQ(u"At least one lower case character is required in Administrator and User passwords",
            Policy.Lines[4].Text);
}

TEST_F(PasswordActionsTest, CreateOfAnExistingPasswordOrOnAReadOnlyStoreOpensNoDialog) {
  BootWithAdminPassword(kPassword);
  Answer({DialogAnswer::Typed(kOther), DialogAnswer::Typed(kOther)});
  // The existing password is found before anything is asked, so the queued answers are not used.
  EXPECT_EQ(EFI_ALREADY_STARTED, Press(QUESTION_ID_CREATE_ADMIN_PASSWORD));
  EXPECT_TRUE(Dialogs().Shown().empty());
  Machine.reset();

  // A profile edit takes effect at the next boot, so the first machine is dropped and a second one
  // started.
  Notebook.Passwords.Writable = false;
  BootAndOpen(gSecurityFormSetGuid);
  Answer({DialogAnswer::Typed(kOther), DialogAnswer::Typed(kOther)});
  EXPECT_EQ(EFI_WRITE_PROTECTED, Press(QUESTION_ID_CREATE_POWER_ON_PASSWORD));
  // No power-on password was set up here, yet the status is not EFI_NOT_FOUND: the write check
  // comes before the old password is asked for and looked up.
  EXPECT_EQ(EFI_WRITE_PROTECTED, Press(QUESTION_ID_CHANGE_POWER_ON_PASSWORD));
  EXPECT_TRUE(Dialogs().Shown().empty());
}

TEST_F(PasswordActionsTest, WithoutThePasswordDialogTheHandlersReturnTheLookupStatus) {
  Notebook.Protocols.Set("password-dialog", false);
  BootAndOpen(gSecurityFormSetGuid);
  EXPECT_EQ(EFI_NOT_FOUND, Press(QUESTION_ID_CREATE_ADMIN_PASSWORD));
  EXPECT_EQ(EFI_NOT_FOUND, Press(QUESTION_ID_CHANGE_ADMIN_PASSWORD));
  EXPECT_TRUE(Dialogs().Shown().empty());
}

TEST_F(PasswordActionsTest, EachHandlerRefusesAnotherQuestionWithoutADialog) {
  BootAndOpen(gSecurityFormSetGuid);
  // The handlers are called directly with a context that holds nothing but the question id. Each
  // gets the question that belongs to the other, and has to refuse it before using the rest of the
  // context.
  SETUP_CALLBACK_CONTEXT Context = {};
  Context.QuestionId = QUESTION_ID_CHANGE_ADMIN_PASSWORD;
  EXPECT_EQ(EFI_INVALID_PARAMETER, CreatePasswordAction(&Context));
  Context.QuestionId = QUESTION_ID_CREATE_ADMIN_PASSWORD;
  EXPECT_EQ(EFI_INVALID_PARAMETER, ChangePasswordAction(&Context));
  EXPECT_EQ(EFI_INVALID_PARAMETER, ChangePasswordAction(nullptr));
  EXPECT_TRUE(Dialogs().Shown().empty());
}

TEST_F(PasswordActionsTest, WithoutTheBrowsersSecurityOptionsTheCreateHandlerStops) {
  BootAndOpen(gMainFormSetGuid);  // Main does not declare KQ_SecurityOptions
  // The answers are ready, so a handler that went on without the options would open the dialogs
  // and fail the last check.
  Answer({DialogAnswer::Typed(kPassword), DialogAnswer::Typed(kPassword)});
  EXPECT_EQ(EFI_INVALID_PARAMETER, Press(QUESTION_ID_CREATE_ADMIN_PASSWORD));
  EXPECT_TRUE(Dialogs().Shown().empty());
}

// ---------------------------------------------------------------------------
// Changing and clearing

struct CHANGE_CASE {
  const char *Name;
  std::vector<DialogAnswer> Script;
  // Status is what the press returns, not whether the password changed: a wrong old password and
  // differing entries also give EFI_SUCCESS. Verifies and Pending tell the outcomes apart.
  EFI_STATUS Status;
  std::vector<std::string> Dialogs;
  const char16_t *Verifies;  // the password that verifies afterwards; none: cleared
  bool Pending;
  // Only clearing the password is reported. Replacing one leaves it present, so the list is empty
  // then.
  std::vector<emu::PresenceCall> Presence;
  std::size_t TypedTexts;
};

// Two empty new entries clear the password, but a single empty one counts as a mismatch and keeps
// the old password. The case with the wrong old password queues two more answers to show that they
// are not asked for. "policy" in the dialog list is a marker that the test replaces with a check
// of the box's beginning.
const CHANGE_CASE ChangeCases[] = {
    {"changed", {DialogAnswer::Typed(kPassword), DialogAnswer::Typed(kOther), DialogAnswer::Typed(kOther)},
     EFI_SUCCESS, {kOldAdmin, kNewAdmin, kConfirmChange}, u"Other#4567", true, {}, 3},
    {"wrong old password: refused before any new entry",
     {DialogAnswer::Typed(kOther), DialogAnswer::Typed(kOther), DialogAnswer::Typed(kOther)}, EFI_SUCCESS,
     {kOldAdmin, Box("Change BIOS Administrator Password", "Invalid Password")}, u"Secret#123", false, {}, 1},
    {"both new entries empty: cleared", {DialogAnswer::Typed(kPassword), DialogAnswer::Enter(), DialogAnswer::Enter()},
     EFI_SUCCESS, {kOldAdmin, kNewAdmin, kConfirmChange}, nullptr, true, {{u"AdminPW", false}}, 1},
    {"only the confirmation empty", {DialogAnswer::Typed(kPassword), DialogAnswer::Typed(kOther), DialogAnswer::Enter()},
     EFI_SUCCESS,
     {kOldAdmin, kNewAdmin, kConfirmChange,
      Box("Change BIOS Administrator Password", "Passwords are not the same, Please try again")},
     u"Secret#123", false, {}, 2},
    {"entries differ", {DialogAnswer::Typed(kPassword), DialogAnswer::Typed(kOther), DialogAnswer::Typed(u"Third#7890")},
     EFI_SUCCESS,
     {kOldAdmin, kNewAdmin, kConfirmChange,
      Box("Change BIOS Administrator Password", "Passwords are not the same, Please try again")},
     u"Secret#123", false, {}, 3},
    {"new password breaks the policy", {DialogAnswer::Typed(kPassword), DialogAnswer::Typed(u"abc"), DialogAnswer::Typed(u"abc")},
     EFI_SECURITY_VIOLATION, {kOldAdmin, kNewAdmin, kConfirmChange, "policy"}, u"Secret#123", false, {}, 3},
    {"escape at the old password", {DialogAnswer::Esc()}, EFI_ABORTED, {kOldAdmin}, u"Secret#123", false, {}, 0},
    {"escape at the new password", {DialogAnswer::Typed(kPassword), DialogAnswer::Esc()}, EFI_ABORTED,
     {kOldAdmin, kNewAdmin}, u"Secret#123", false, {}, 1},
    {"dialog failure at the confirmation",
     {DialogAnswer::Typed(kPassword), DialogAnswer::Typed(kOther), DialogAnswer::Fail(EFI_DEVICE_ERROR)},
     EFI_DEVICE_ERROR, {kOldAdmin, kNewAdmin, kConfirmChange}, u"Secret#123", false, {}, 2},
};

TEST_F(PasswordActionsTest, ChangeVerifiesTheOldPasswordThenReplacesOrClearsIt) {
  for (const CHANGE_CASE &Case : ChangeCases) {
    SCOPED_TRACE(Case.Name);
    BootWithAdminPassword(kPassword);
    const std::size_t Before = Machine->Vendor().Dialogs.TextBuffers().size();
    // ExpectTypedTextsWipedAndFreed is given a count for this press alone, so setting up the admin
    // password must not have left text buffers behind.
    ASSERT_EQ(0u, Before);
    Answer(Case.Script);
    EXPECT_EQ(Case.Status, Press(QUESTION_ID_CHANGE_ADMIN_PASSWORD));
    std::vector<std::string> Shown = ShownDialogs();
    // For the policy marker only the start of the last dialog is compared. The shown text is then
    // overwritten with the marker, so that the comparison of the whole list below still checks the
    // number and order of the dialogs.
    if (!Shown.empty() && Case.Dialogs.back() == "policy") {
      EXPECT_EQ(0u, Shown.back().find("PasswordLines 'Password Policies'")) << Shown.back();
      Shown.back() = "policy";
    }
    EXPECT_EQ(Case.Dialogs, Shown);
    EXPECT_EQ(Case.Pending ? 1 : 0, SecurityOptionsPending);
    EXPECT_EQ(Case.Presence, Machine->Vendor().Signals.PresenceCalls());
    // The same handle is used whether the password was changed or kept, so a change has to leave
    // the handle as it was.
    UINT64 Handle = emu::kPasswordHandleBase + 1;
    if (Case.Verifies == nullptr) {
      EXPECT_FALSE(Passwords().IsSet(u"AdminPW"));
    } else {
      const std::u16string Expected = Case.Verifies;
      // The length is in bytes without the terminator: 20 for the ten characters of either
      // password.
      EXPECT_TRUE(Passwords().Verify((UINTN)Handle, reinterpret_cast<const CHAR16 *>(Expected.c_str()),
                                     Expected.size() * 2));
    }
    ExpectTypedTextsWipedAndFreed(Case.TypedTexts);
    Machine.reset();
  }
}

TEST_F(PasswordActionsTest, ChangeWithoutAStoredPasswordReturnsTheLookupStatus) {
  BootAndOpen(gSecurityFormSetGuid);
  Answer({DialogAnswer::Typed(kPassword)});
  EXPECT_EQ(EFI_NOT_FOUND, Press(QUESTION_ID_CHANGE_POWER_ON_PASSWORD));
  // The old password is asked for before the stored one is looked up, so one dialog appears even
  // though there is nothing to change. That entry still has to be wiped.
  EXPECT_EQ(1u, Dialogs().Shown().size());
  ExpectTypedTextsWipedAndFreed(1);
}

// A password service that has a password and answers ChangePassword with
// the status a case chooses.
struct FAKE_PASSWORD_SERVICE {
  // Static because the protocol's functions are plain function pointers without an object to read
  // it from. It keeps its value between cases, so each one sets it before the press.
  static inline EFI_STATUS ChangeResult = EFI_SUCCESS;
  // Reports one password with the handle 7. Only the first 8 bytes of Record are written and Size
  // is left as it came, so the caller may rely on nothing but the handle and the count.
  static EFI_STATUS EFIAPI Lookup(const CHAR16 *, UINT32 *, UINTN *Size, VOID *Record, UINTN *Count) {
    const UINT64 Handle = 7;
    std::memcpy(Record, &Handle, sizeof(Handle));
    *Count = 1;
    return EFI_SUCCESS;
  }
  // Accepts whatever is typed as the old password, so each case gets as far as Change.
  static BOOLEAN EFIAPI Verify(UINTN, UINTN, UINTN, const CHAR16 *, UINTN) { return TRUE; }
  static EFI_STATUS EFIAPI Change(UINTN, UINTN, const CHAR16 *, const CHAR16 *) { return ChangeResult; }
  static EFI_STATUS EFIAPI Writable() { return EFI_SUCCESS; }
  // Starts from a zeroed table, so the protocol members not assigned here are null. A handler that
  // begins to call another one needs it added.
  PASSWORD_SERVICE_PROTOCOL Table = [] {
    PASSWORD_SERVICE_PROTOCOL T = {};
    T.LookupPassword = Lookup;
    T.VerifyPassword = Verify;
    T.ChangePassword = Change;
    T.CheckWritable = Writable;
    return T;
  }();
};

TEST_F(PasswordActionsTest, AChangeTheServiceRefusesLeavesNothingPending) {
  const struct {
    EFI_STATUS Result;
    const char *LastDialog;  // after the three entries; null: none
    bool Pending;
  } Cases[] = {
      {EFI_ACCESS_DENIED, "Message 'Change BIOS Administrator Password' [Invalid Password] (OK)", false},
      {EFI_SECURITY_VIOLATION, "PasswordLines 'Password Policies'", false},
      {EFI_SUCCESS, nullptr, true},
      {EFI_DEVICE_ERROR, nullptr, true},  // anything but the two refusals counts as done
  };
  // Turns off the machine's own password service, so that the handlers find the fake one installed
  // below.
  Notebook.Protocols.Set("password-service", false);
  for (const auto &Case : Cases) {
    SCOPED_TRACE(emu::StatusName(Case.Result));
    // The machine keeps a pointer to Fake.Table, so Fake is declared before the boot and the
    // machine is reset at the end of the round, before Fake goes out of scope.
    FAKE_PASSWORD_SERVICE Fake;
    FAKE_PASSWORD_SERVICE::ChangeResult = Case.Result;
    BootAndOpen(gSecurityFormSetGuid,
                [&](emu::Machine &M) { M.InstallProtocol(gPasswordServiceProtocolGuid, &Fake.Table); });
    Answer({DialogAnswer::Typed(kPassword), DialogAnswer::Typed(kOther), DialogAnswer::Typed(kOther)});
    // The service's status is returned unchanged, including the device error that counts as done
    // for the pending flag.
    EXPECT_EQ(Case.Result, Press(QUESTION_ID_CHANGE_ADMIN_PASSWORD));
    const std::vector<std::string> Shown = ShownDialogs();
    // Three entries, then one more dialog only for the two refusals. The size is checked first
    // because back() is read next.
    ASSERT_EQ(Case.LastDialog ? 4u : 3u, Shown.size());
    if (Case.LastDialog) {
      EXPECT_EQ(0u, Shown.back().find(Case.LastDialog)) << Shown.back();
    }
    EXPECT_EQ(Case.Pending ? 1 : 0, SecurityOptionsPending);
    // Even the successful change makes no presence call, since a password is there before and
    // after.
    EXPECT_TRUE(Machine->Vendor().Signals.PresenceCalls().empty());
    ExpectTypedTextsWipedAndFreed(3);
    Machine.reset();
  }
}

// The dialog's own allocation fails for the confirmation: the first entry
// is still wiped and freed.
class FailConfirmationAllocation : public emu::DialogPresenter {
 public:
  explicit FailConfirmationAllocation(emu::Machine &M) : M_(M) {}
  emu::DialogAnswer Present(const emu::Dialog &) override {
    // The second dialog is the confirmation. The failure is armed before its answer is returned,
    // so it hits the next pool allocation, the one for the confirmation's text. Armed any earlier,
    // it would hit the first entry instead.
    if (++Shown_ == 2) {
      M_.Pool().FailNthAllocation(1);
    }
    return DialogAnswer::Typed(kPassword);
  }

 private:
  // A reference, so the machine has to outlive the presenter's last use.
  emu::Machine &M_;
  int Shown_ = 0;
};

TEST_F(PasswordActionsTest, AFailedAllocationOfTheConfirmationStillWipesTheFirstEntry) {
  BootAndOpen(gSecurityFormSetGuid);
  // The presenter answers in place of a queued script, which could not arm the failure between the
  // two prompts.
  Dialogs().SetPresenter(std::make_shared<FailConfirmationAllocation>(*Machine));
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, Press(QUESTION_ID_CREATE_ADMIN_PASSWORD));
  EXPECT_FALSE(Passwords().IsSet(u"AdminPW"));
  // Only the first entry got a buffer; the confirmation failed before it had one.
  ExpectTypedTextsWipedAndFreed(1);
  // Looks up the freed block by the address of the first entry's buffer. It must be found before
  // its contents are read.
  const emu::FreedBlock *Freed = Machine->Pool().FindFreed(Machine->Vendor().Dialogs.TextBuffers()[0]);
  ASSERT_NE(nullptr, Freed);
  // Eleven CHAR16 units of 2 bytes make 22, so the block covers the whole entry with its
  // terminator.
  EXPECT_EQ(22u, Freed->Contents.size());  // 10 characters and the terminator
}

}  // namespace
}  // namespace actions_test
