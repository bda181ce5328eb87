// "Restore Security Settings to Factory Defaults" (0x201C and its "Yes",
// 0x201D) through the dispatch on a booted notebook with an administrator
// password: the check, the notebook's restore of the Security stores and
// the passwords, and the restart only after a restore.
#include <gtest/gtest.h>

#include "actions/ActionsFixture.h"
#include "actions/QuestionHandlers.h"
#include "emulator/vendor/PasswordService.h"

namespace {

using actions_test::ActionsTest;
using emu::DialogAnswer;

const std::u16string kAdmin = u"Admin#2024";

class ExitSecurityRestoreTest : public ActionsTest {};

TEST_F(ExitSecurityRestoreTest, OnlyTheRightAdministratorPasswordRestoresAndRestarts) {
  struct Case {
    const char *What;
    UINT16 Question;
    bool DefaultsService;
    DialogAnswer Typed;
    bool Restores;
  };
  const Case Cases[] = {
      {"the right password", QUESTION_ID_RESTORE_SECURITY_DEFAULTS, true, DialogAnswer::Typed(kAdmin), true},
      {"its Yes, the same handler", QUESTION_ID_RESTORE_SECURITY_DEFAULTS_YES, true, DialogAnswer::Typed(kAdmin), true},
      {"a wrong password", QUESTION_ID_RESTORE_SECURITY_DEFAULTS, true, DialogAnswer::Typed(u"Wrong#2024"), false},
      {"escape", QUESTION_ID_RESTORE_SECURITY_DEFAULTS_YES, true, DialogAnswer::Esc(), false},
      {"no defaults service", QUESTION_ID_RESTORE_SECURITY_DEFAULTS, false, DialogAnswer::Typed(kAdmin), false},
  };
  // The minimum password length 4, not its default 8.
  Preset(u"KQ_SecurityOptions", gSetupVariableGuid, {4, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0});
  for (const Case &Restore : Cases) {
    SCOPED_TRACE(Restore.What);
    Notebook.Protocols.Set("setup-defaults", Restore.DefaultsService);
    Machine.reset();
    BootWithAdminPassword(kAdmin);
    Answer({Restore.Typed, DialogAnswer::Enter()});
    EXPECT_EQ(EFI_SUCCESS, Press(Restore.Question));
    EXPECT_EQ(Machine->Runtime().ResetRequested(), Restore.Restores);
    const emu::Variable *Options = Machine->Variables().Find(u"KQ_SecurityOptions", gSetupVariableGuid);
    ASSERT_NE(Options, nullptr);
    EXPECT_EQ(Options->Data[0], Restore.Restores ? 8 : 4);
    EXPECT_EQ(Machine->Vendor().Passwords.IsSet(u"AdminPW"), !Restore.Restores);
    // The restore clears the password for good: the restart that follows
    // drops whatever is still pending, so the clear must be stored.
    EXPECT_EQ(Machine->Variables().Find(u"AdminPW", emu::kPasswordStoreGuid) != nullptr, !Restore.Restores);
    if (Restore.Restores) {
      ASSERT_EQ(Machine->Vendor().SetupDefaults.Calls.size(), 1u);
      EXPECT_EQ(Machine->Vendor().SetupDefaults.Calls[0].Called, emu::SetupDefaultsCall::Member::RestoreSecurity);
      EXPECT_TRUE(Machine->Vendor().SetupDefaults.Calls[0].PasswordGiven) << "the typed password came along";
    }
  }
}

}  // namespace
