// The security options update after a save: the password service finishes
// the pending changes, and the browser's KQ_SecurityOptions is reloaded
// from the store exactly when the security state byte went from 1 to 0.
#include "actions/SecurityOptions.h"
#include "tests/actions/ActionsFixture.h"

namespace actions_test {
namespace {

constexpr UINT16 kMinimumLength = 0x0008;  // "Password Minimum Length ", KQ_SecurityOptions[0..1]

// A password service whose CompletePasswordChanges moves the security
// state to After.
struct STATE_MOVING_SERVICE {
  static inline UINT64 After = 0;
  static inline int Completions = 0;
  static inline BOOLEAN LastKeep = FALSE;
  static EFI_STATUS EFIAPI Complete(BOOLEAN Keep) {
    Completions++;
    LastKeep = Keep;
    emu::CurrentVendorServices().SecurityState.State = After;
    return EFI_SUCCESS;
  }
  PASSWORD_SERVICE_PROTOCOL Table = [] {
    PASSWORD_SERVICE_PROTOCOL T = {};
    T.CompletePasswordChanges = Complete;
    return T;
  }();
};

class SecurityOptionsTest : public ActionsTest {};

TEST_F(SecurityOptionsTest, TheBrowsersCopyIsReloadedOnlyWhenTheStateByteGoesFromOneToZero) {
  const struct {
    UINT32 Before;
    UINT64 After;
    bool Reloaded;
  } Cases[] = {
      {1, 0, true}, {1, 1, false}, {2, 0, false}, {0, 0, false}, {0x101, 0x100, true}, {0x101, 0x001, false},
  };
  Notebook.Protocols.Set("password-service", false);
  for (const auto &Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.Before) + " -> " + std::to_string(Case.After));
    STATE_MOVING_SERVICE Service;
    STATE_MOVING_SERVICE::After = Case.After;
    STATE_MOVING_SERVICE::Completions = 0;
    Notebook.SecurityState = Case.Before;
    BootAndOpen(gSecurityFormSetGuid,
                [&](emu::Machine &M) { M.InstallProtocol(gPasswordServiceProtocolGuid, &Service.Table); });
    ASSERT_EQ(8u, Engine().Value(kMinimumLength));
    ASSERT_EQ(EFI_SUCCESS, Engine().SetValue(kMinimumLength, 20));

    UpdateSecurityOptions(TRUE);
    EXPECT_EQ(1, STATE_MOVING_SERVICE::Completions);
    EXPECT_TRUE(STATE_MOVING_SERVICE::LastKeep);
    EXPECT_EQ(Case.Reloaded ? 8u : 20u, Engine().Value(kMinimumLength));
    Machine.reset();
  }
}

TEST_F(SecurityOptionsTest, WithoutThePasswordServiceNothingHappens) {
  Notebook.Protocols.Set("password-service", false);
  Notebook.SecurityState = 1;
  BootAndOpen(gSecurityFormSetGuid);
  ASSERT_EQ(EFI_SUCCESS, Engine().SetValue(kMinimumLength, 20));
  UpdateSecurityOptions(TRUE);
  EXPECT_EQ(20u, Engine().Value(kMinimumLength));
}

// On the notebook itself: storing the first administrator password ends
// the manufacturing mode (state 1), for this boot and the next ones.
TEST_F(SecurityOptionsTest, StoringTheAdministratorPasswordEndsTheManufacturingMode) {
  Notebook.SecurityState = 1;
  BootAndOpen(gSecurityFormSetGuid);
  ASSERT_EQ(EFI_SUCCESS, Engine().SetValue(kMinimumLength, 20));
  Answer({DialogAnswer::Typed(u"Admin#2024"), DialogAnswer::Typed(u"Admin#2024")});
  ASSERT_EQ(EFI_SUCCESS, Press(0x2027));
  EXPECT_EQ(1u, Machine->Vendor().SecurityState.State) << "nothing changes before the changes are complete";

  UpdateSecurityOptions(TRUE);
  EXPECT_EQ(0u, Machine->Vendor().SecurityState.State);
  EXPECT_EQ(8u, Engine().Value(kMinimumLength)) << "reloaded from the store";
  ASSERT_EQ(EFI_SUCCESS, Machine->Reboot());
  EXPECT_EQ(0u, Machine->Vendor().SecurityState.State);
}

// Ignoring the changes drops them: nothing is stored.
TEST_F(SecurityOptionsTest, DroppedChangesLeaveTheStoreAsItWas) {
  BootAndOpen(gSecurityFormSetGuid);
  Answer({DialogAnswer::Typed(u"Admin#2024"), DialogAnswer::Typed(u"Admin#2024")});
  ASSERT_EQ(EFI_SUCCESS, Press(0x2027));
  UpdateSecurityOptions(FALSE);
  EXPECT_FALSE(Machine->Vendor().Passwords.IsSet(u"AdminPW"));
  EXPECT_EQ(nullptr, Machine->Variables().Find(u"AdminPW", emu::kPasswordStoreGuid));
}

}  // namespace
}  // namespace actions_test
