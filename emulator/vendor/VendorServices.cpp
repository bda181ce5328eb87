/*
 * Holds the table that links each optional vendor protocol to its profile key, GUID, interface and
 * setup step, and gives protocol members their way to the current boot's state. An entry's
 * functions take the VendorServices to work on as a parameter, so the constant table serves any
 * boot.
 */
#include "emulator/vendor/VendorServices.h"

#include "emulator/machine/Machine.h"
#include "emulator/profile/Profile.h"

namespace emu {

// Asks the machine anew at each call, so a member called after a new power-on reaches that boot's
// state and not an older one.
VendorServices &CurrentVendorServices() { return Machine::Current().Vendor(); }

namespace {

// The lambdas capture nothing, which lets them convert to the plain function pointers of
// VendorProtocol. The interface pointers lead into the given VendorServices, so it must outlive
// their installation. Entry order matters: were password-service configured before security-state,
// the profile's plain state would overwrite whatever the password service had set. A null last
// field must be tested for before calling it.
constexpr VendorProtocol kVendorProtocols[] = {
    {"platform-info-block", &gPlatformInfoBlockProtocolGuid,
     [](VendorServices &S) -> VOID * { return &S.PlatformInfoBlock.Protocol; },
     [](const Profile &P, VendorServices &S) { S.PlatformInfoBlock.Block = P.PlatformInfoBlock; }},
    {"security-state", &gSecurityStateProtocolGuid,
     [](VendorServices &S) -> VOID * { return &S.SecurityState.Protocol; },
     [](const Profile &P, VendorServices &S) { S.SecurityState.State = P.SecurityState; }},
    {"question-handler-registry", &gQuestionHandlerRegistryProtocolGuid,
     [](VendorServices &S) -> VOID * { return &S.QuestionHandlers.Protocol; }, nullptr},
    // After security-state, whose state the password service may move.
    {"password-service", &gPasswordServiceProtocolGuid,
     [](VendorServices &S) -> VOID * { return S.Passwords.Protocol(); },
     [](const Profile &P, VendorServices &S) { S.Passwords.Configure(P); }},
    {"password-dialog", &gPasswordDialogProtocolGuid,
     [](VendorServices &S) -> VOID * { return S.Dialogs.PasswordDialog(); }, nullptr},
    {"setup-popup", &gSetupPopupProtocolGuid, [](VendorServices &S) -> VOID * { return S.Dialogs.SetupPopup(); },
     nullptr},
    {"password-presence-notify", &gPasswordPresenceNotifyProtocolGuid,
     [](VendorServices &S) -> VOID * { return S.Signals.PresenceNotify(); }, nullptr},
    {"audio-alert", &gAudioAlertProtocolGuid, [](VendorServices &S) -> VOID * { return S.Signals.AudioAlert(); },
     nullptr},
    {"exit-action", &gExitActionProtocolGuid, [](VendorServices &S) -> VOID * { return &S.ExitAction.Protocol; },
     [](const Profile &P, VendorServices &S) {
       // Copied at power-on, so the exit action needs no access to the profile later.
       S.ExitAction.SaveAndExitRestarts = P.SaveAndExitRestarts;
       S.ExitAction.OptionRomManagementRestarts = P.OptionRomManagementRestarts;
     }},
    {"local-media-update", &gLocalMediaUpdateProtocolGuid,
     [](VendorServices &S) -> VOID * { return &S.LocalMediaUpdate.Protocol; },
     [](const Profile &P, VendorServices &S) { S.LocalMediaUpdate.Answer = P.LocalMediaUpdateStatus; }},
    {"setup-defaults", &gSetupDefaultsProtocolGuid,
     [](VendorServices &S) -> VOID * { return &S.SetupDefaults.Protocol; }, nullptr},
};

}  // namespace

std::span<const VendorProtocol> VendorProtocols() { return kVendorProtocols; }

}  // namespace emu
