// The administrator check and the checked security-defaults restore on the
// booted notebook: the prompt or its absence, the verification and the
// audio signals, the "Invalid Password" box, the credential handed to the
// defaults service and the wipe of the typed password.
#include "actions/DefaultsRequest.h"
#include "actions/SecurityOptions.h"
#include "tests/actions/ActionsFixture.h"

namespace actions_test {
namespace {

// Runs the administrator check and the restore behind it on an emulated notebook whose dialogs
// take queued answers. A case presets variables, boots, queues what the user types, makes the call
// and compares the recorded dialogs, signals and service calls. Presets and protocol switches come
// before the boot, since the booted machine is built from them. The double for the defaults
// service keeps its record in static members, so each case that uses it constructs a new one to
// start from an empty record.
const std::u16string kAdmin = u"Admin#2024";  // 10 characters
const std::string kPrompt = "PasswordEntry 'BIOS Administrator Password' [Enter BIOS Administrator Password]";
const std::string kInvalid = "Message 'BIOS Administrator Password' [Invalid Password] (OK)";

// SetupDefaultsProtocol as a test double: it records what the restore
// request carried at the call and answers as the case wants.
struct DEFAULTS_DOUBLE {
  // Static, because the protocol's functions are plain pointers that get no object to write to.
  static inline EFI_STATUS Result = EFI_SUCCESS;
  static inline int Calls = 0;
  static inline UINT8 RequestKind = 0;
  static inline UINT32 CredentialKind = 0;
  // Kept apart from the text, since a null address and an empty password would both leave Password
  // empty.
  static inline bool HadPassword = false;
  static inline std::u16string Password;

  // Fills the members the restore has no business with. A call here is not counted, so it shows up
  // as a missing call in Calls.
  static EFI_STATUS EFIAPI Unexpected(DEFAULTS_REQUEST *) { return EFI_UNSUPPORTED; }
  static EFI_STATUS EFIAPI RestoreSecurity(DEFAULTS_REQUEST *Request) {
    Calls++;
    RequestKind = Request->Kind;
    // The request carries addresses as 64-bit integers, so they go through UINTN before they
    // become pointers.
    const DEFAULTS_CREDENTIAL *Credential = (const DEFAULTS_CREDENTIAL *)(UINTN)Request->Credential;
    CredentialKind = Credential->Kind;
    HadPassword = Credential->Password != 0;
    // Copied during the call: the caller wipes and frees the buffer once the service has returned.
    Password = HadPassword ? std::u16string(emu::Ucs2View((const CHAR16 *)(UINTN)Credential->Password, 64)) : u"";
    return Result;
  }
  // The machine is given this table's address, so the object has to live as long as the calls that
  // go through it.
  SETUP_DEFAULTS_PROTOCOL Table{Unexpected, Unexpected, Unexpected, RestoreSecurity};

  // Construction sets Result back to EFI_SUCCESS, so a case that wants another answer assigns it
  // afterwards.
  DEFAULTS_DOUBLE() {
    Result = EFI_SUCCESS;
    Calls = 0;
    HadPassword = false;
    Password.clear();
  }
};

class AdminCheckTest : public ActionsTest {
 protected:
  // A signal needs both bytes at 1: {0, 1} and {1, 0} are silent in the cases below.
  void SetAudio(UINT8 Setting, UINT8 Offered) {
    Preset(u"KQ_AudioAlert", gSetupVariableGuid, {Setting, Offered});
  }
  std::vector<emu::AudioSignal> Audio() { return Machine->Vendor().Signals.AudioSignals(); }

  // The check, with the typed password given back, wiped and freed as a
  // caller must.
  BOOLEAN Check(UINT16 *LengthBytes = nullptr) {
    CHAR16 *Password = nullptr;
    UINT16 Length = 0;
    const BOOLEAN Passed = AdminPasswordCheck(&Password, &Length);
    if (Password != nullptr) {
      // Length counts bytes, not characters: 20 for the ten characters of kAdmin.
      std::memset(Password, 0, Length);
      gBS->FreePool(Password);
    }
    if (LengthBytes != nullptr) {
      *LengthBytes = Length;
    }
    return Passed;
  }
};

TEST_F(AdminCheckTest, TheVerificationDecidesAndSignalsWhenAudioAlertsAreOn) {
  using emu::AudioSignal;
  // Dialogs and Signals are compared whole and in order, so an extra box or sound fails a case
  // too. A wrong or empty password gives the box and the refusal signal, a failing dialog gives
  // the box alone, and escape gives neither.
  const struct {
    const char *Name;
    UINT8 Audio[2];
    DialogAnswer Typed;
    BOOLEAN Passed;
    std::vector<std::string> Dialogs;
    std::vector<AudioSignal> Signals;
  } Cases[] = {
      {"right, audio on", {1, 1}, DialogAnswer::Typed(kAdmin), TRUE, {kPrompt}, {AudioSignal::Accepted}},
      {"right, audio off", {0, 1}, DialogAnswer::Typed(kAdmin), TRUE, {kPrompt}, {}},
      {"wrong, audio on", {1, 1}, DialogAnswer::Typed(u"Wrong#2024"), FALSE, {kPrompt, kInvalid},
       {AudioSignal::Refused}},
      {"wrong, audio not offered", {1, 0}, DialogAnswer::Typed(u"Wrong#2024"), FALSE, {kPrompt, kInvalid}, {}},
      {"wrong, audio setting off", {0, 1}, DialogAnswer::Typed(u"Wrong#2024"), FALSE, {kPrompt, kInvalid}, {}},
      {"nothing typed", {1, 1}, DialogAnswer::Enter(), FALSE, {kPrompt, kInvalid}, {AudioSignal::Refused}},
      {"escape: no message, no signal", {1, 1}, DialogAnswer::Esc(), FALSE, {kPrompt}, {}},
      {"dialog failure", {1, 1}, DialogAnswer::Fail(EFI_DEVICE_ERROR), FALSE, {kPrompt, kInvalid}, {}},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    SetAudio(Case.Audio[0], Case.Audio[1]);
    BootWithAdminPassword(kAdmin);
    Answer({Case.Typed});
    UINT16 LengthBytes = 0;
    EXPECT_EQ(Case.Passed, Check(&LengthBytes));
    EXPECT_EQ(Case.Dialogs, ShownDialogs());
    EXPECT_EQ(Case.Signals, Audio());
    // The length comes back for a refused password as well: "Wrong#2024" gives 20, and an answer
    // without text gives 0.
    EXPECT_EQ(Case.Typed.Text.size() * 2, LengthBytes);
    // The recorded signals go with the machine, so the next case counts only its own.
    Machine.reset();
  }
}

TEST_F(AdminCheckTest, TheAudioSettingIsReadOnceForTheBoot) {
  SetAudio(1, 1);
  BootWithAdminPassword(kAdmin);
  // Each dialog takes one answer: the prompt, the box, the prompt again.
  Answer({DialogAnswer::Typed(u"Wrong#2024"), DialogAnswer::Enter(), DialogAnswer::Typed(u"Wrong#2024")});
  EXPECT_FALSE(Check());
  const BYTES Off = {0, 0};
  // Changes the stored setting behind the driver's back. If the second check read it again, its
  // refusal would be silent and the list below would hold one signal.
  ASSERT_EQ(EFI_SUCCESS, Machine->Variables().SetVariable(u"KQ_AudioAlert", &gSetupVariableGuid, kNonVolatile,
                                                          Off.size(), Off.data()));
  EXPECT_FALSE(Check());
  EXPECT_EQ((std::vector<emu::AudioSignal>{emu::AudioSignal::Refused, emu::AudioSignal::Refused}), Audio());
}

TEST_F(AdminCheckTest, PassesWithoutAPromptDuringSmcOrWithoutAnAdministratorPassword) {
  Preset(u"SmcInProgress", gSetupVariableGuid, {1});
  // A password is set, so only the SMC flag can explain the missing prompt.
  BootWithAdminPassword(kAdmin);
  EXPECT_TRUE(Check());
  EXPECT_TRUE(Dialogs().Shown().empty());
  Machine.reset();

  // The opposite half: the flag is 0 and no administrator password is set, which alone must let
  // the check pass.
  Preset(u"SmcInProgress", gSetupVariableGuid, {0});
  BootAndOpen(gSecurityFormSetGuid);
  EXPECT_TRUE(Check());
  EXPECT_TRUE(Dialogs().Shown().empty());
}

TEST_F(AdminCheckTest, FailsWithoutThePasswordServiceOrItsDialog) {
  for (const char *Omitted : {"password-service", "password-dialog"}) {
    SCOPED_TRACE(Omitted);
    // Notebook keeps its switches from one pass to the next, so both are turned on again before
    // one is turned off. Otherwise the second pass would lack both.
    Notebook.Protocols.Set("password-service", true);
    Notebook.Protocols.Set("password-dialog", true);
    Notebook.Protocols.Set(Omitted, false);
    BootAndOpen(gSecurityFormSetGuid);
    // No administrator password is set, which passes when both protocols are there. The failure
    // therefore comes from the omitted one, even though no prompt would have been shown.
    EXPECT_FALSE(Check());
    EXPECT_TRUE(Dialogs().Shown().empty());
    Machine.reset();
  }
}

// The restore: the typed password goes to the defaults service inside the
// credential, the credential holds no address of it afterwards, and the
// buffer is zero over its 2 x length bytes when freed.
TEST_F(AdminCheckTest, TheRestoreHandsTheTypedPasswordToTheServiceThenWipesIt) {
  const struct {
    const char *Name;
    bool DefaultsInstalled;
    EFI_STATUS Result;
    BOOLEAN Restored;
  } Cases[] = {
      {"restored", true, EFI_SUCCESS, TRUE},
      {"service refuses", true, EFI_ACCESS_DENIED, FALSE},
      {"no defaults service", false, EFI_SUCCESS, FALSE},
  };
  // Byte 0 is the minimum password length. With 4 the six-character password below is long enough,
  // which it would not be with the default of 8.
  Preset(u"KQ_SecurityOptions", gSetupVariableGuid, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0});
  const std::u16string Six = u"Ab#123";
  Notebook.Protocols.Set("setup-defaults", false);  // the notebook's own service: only the test's double
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    DEFAULTS_DOUBLE Defaults;
    // Has to follow the construction of Defaults, which resets it.
    DEFAULTS_DOUBLE::Result = Case.Result;
    Machine.reset();
    // Decides per case whether the service exists at all. Where it does, the double takes its
    // place after the boot.
    Notebook.Protocols.Set("setup-defaults", Case.DefaultsInstalled);
    BootWithAdminPassword(Six);
    if (Case.DefaultsInstalled) {
      ReplaceProtocol(*Machine, gSetupDefaultsProtocolGuid, &Defaults.Table);
    }
    // The count before the prompt. One more afterwards shows that the restore handed out exactly
    // one text buffer, and that the last entry is that buffer.
    const std::size_t HandedBefore = Machine->Vendor().Dialogs.TextBuffers().size();
    Answer({DialogAnswer::Typed(Six)});
    EXPECT_EQ(Case.Restored, AdminCheckedSecurityRestore());
    // Without the service the right password is typed and the restore still fails. The wipe checks
    // further down apply to that case as well.
    EXPECT_EQ(Case.DefaultsInstalled ? 1 : 0, DEFAULTS_DOUBLE::Calls);
    if (Case.DefaultsInstalled) {
      // The notebook's own service accepts just this pair, request kind 1 with credential kind 4,
      // and answers others with EFI_INVALID_PARAMETER.
      EXPECT_EQ(1, DEFAULTS_DOUBLE::RequestKind);
      EXPECT_EQ(4u, DEFAULTS_DOUBLE::CredentialKind);
      EXPECT_EQ(Six, DEFAULTS_DOUBLE::Password);
    }
    EXPECT_EQ(0u, DefaultsCredential.Password) << "no address of the freed password survives";
    const std::vector<const VOID *> &Handed = Machine->Vendor().Dialogs.TextBuffers();
    ASSERT_EQ(HandedBefore + 1, Handed.size());
    // The address serves as a key only. The contents compared are those the pool kept from the
    // moment of the free.
    const emu::FreedBlock *Freed = Machine->Pool().FindFreed(Handed.back());
    ASSERT_NE(nullptr, Freed);
    // Six characters of two bytes each make the 12 bytes.
    EXPECT_EQ(BYTES(12, 0), BYTES(Freed->Contents.begin(), Freed->Contents.begin() + 12));
  }
}

TEST_F(AdminCheckTest, TheRestoreDuringSmcCarriesNoPasswordAndDropsPendingChanges) {
  Preset(u"SmcInProgress", gSetupVariableGuid, {1});
  DEFAULTS_DOUBLE Defaults;
  BootAndOpen(gSecurityFormSetGuid,
              [&](emu::Machine &M) { ReplaceProtocol(M, gSetupDefaultsProtocolGuid, &Defaults.Table); });
  // A power-on password created in this visit and not saved yet.
  Answer({DialogAnswer::Typed(kAdmin), DialogAnswer::Typed(kAdmin)});
  ASSERT_EQ(EFI_SUCCESS, Press(0x2028));
  // Without this the final checks could pass just because no change had ever been pending.
  ASSERT_TRUE(Machine->Vendor().Passwords.IsSet(u"PowerOnPW"));
  // Forgets the dialogs of the password creation, so that the empty record below speaks for the
  // restore alone.
  Dialogs().ClearRecord();

  EXPECT_TRUE(AdminCheckedSecurityRestore());
  EXPECT_TRUE(Dialogs().Shown().empty());
  EXPECT_EQ(1, DEFAULTS_DOUBLE::Calls);
  // The credential itself is still passed, as the double reads its kind; only the password address
  // in it is 0.
  EXPECT_FALSE(DEFAULTS_DOUBLE::HadPassword);
  EXPECT_FALSE(Machine->Vendor().Passwords.IsSet(u"PowerOnPW")) << "the pending change was dropped";
  EXPECT_FALSE(Machine->Vendor().Passwords.IsPending());
}

}  // namespace
}  // namespace actions_test
