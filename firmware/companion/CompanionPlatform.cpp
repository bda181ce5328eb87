/*
 * Installs four small protocols whose functions print a line on the console and return a fixed
 * answer, except that SaveAndExit's answer depends on its argument. Separately, it finds the
 * security state word that the password service works on, either inside the early driver's record
 * or in this module. The protocol objects are module state, since the firmware keeps pointers to
 * them after installation.
 */
#include "firmware/companion/CompanionPlatform.h"

#include "firmware/apps/Console.h"
#include "firmware/companion/PlatformEarly.h"
#include "platform/VendorProtocols.h"

namespace {

void Report(const CHAR16 *What) {
  ConsolePrint(u"COMPANION ");
  ConsolePrint(What);
  ConsoleNewLine();
}

EXIT_ACTION_PROTOCOL ExitAction MODULE_STATE;

BOOLEAN EFIAPI SaveAndExit(EXIT_ACTION_PROTOCOL *This) {
  Report(u"EXIT SAVE-AND-EXIT");
  return This == &ExitAction ? TRUE : FALSE;
}

BOOLEAN EFIAPI OptionRomManagement() {
  Report(u"EXIT OPTION-ROM-MANAGEMENT");
  return TRUE;
}

EFI_STATUS EFIAPI StartLocalMediaUpdate() {
  Report(u"LOCAL-MEDIA-UPDATE");
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SignalRefused() {
  Report(u"AUDIO REFUSED");
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SignalAccepted() {
  Report(u"AUDIO ACCEPTED");
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PasswordPresenceChanged(const CHAR16 *Name, BOOLEAN Present) {
  ConsolePrint(u"COMPANION PRESENCE ");
  // A missing name prints as "-", so the line keeps its three fields.
  ConsolePrint(Name != NULL ? Name : u"-");
  ConsolePrint(Present ? u" 1" : u" 0");
  ConsoleNewLine();
  return EFI_SUCCESS;
}

// The word the password service lowers when no early part installed
// SecurityStateProtocol (then nothing else reads it).
UINT64 OwnSecurityState MODULE_STATE;
LOCAL_MEDIA_UPDATE_PROTOCOL LocalMedia MODULE_STATE = {StartLocalMediaUpdate};
AUDIO_ALERT_PROTOCOL Audio MODULE_STATE = {SignalRefused, SignalAccepted};
PASSWORD_PRESENCE_NOTIFY_PROTOCOL Presence MODULE_STATE = {NULL, PasswordPresenceChanged};

}  // namespace

UINT64 *CompanionSecurityStateWord(EFI_BOOT_SERVICES *BootServices) {
  EARLY_SECURITY_STATE *Early = NULL;
  // The located interface pointer is also the record's address, because Protocol lies at offset 0.
  // The signature tells the early driver's record from another provider's interface, which has no
  // State word behind it.
  if (BootServices->LocateProtocol((EFI_GUID *)&gSecurityStateProtocolGuid, NULL, (VOID **)&Early) == EFI_SUCCESS &&
      Early != NULL && Early->Signature == EARLY_SECURITY_STATE_SIGNATURE) {
    // This is the live word, not a copy: a change made through it shows in the early driver's next
    // GetSecurityState answer.
    return &Early->State;
  }
  return &OwnSecurityState;
}

EFI_STATUS InstallCompanionPlatform(EFI_BOOT_SERVICES *BootServices, EFI_HANDLE *Handle) {
  // The members are set before the loop, because another driver can call the protocol as soon as
  // it is installed.
  ExitAction.SaveAndExit = SaveAndExit;
  ExitAction.OptionRomManagement = OptionRomManagement;
  struct {
    const EFI_GUID *Guid;
    VOID *Interface;
  } const Rows[] = {
      {&gExitActionProtocolGuid, &ExitAction},
      {&gLocalMediaUpdateProtocolGuid, &LocalMedia},
      {&gAudioAlertProtocolGuid, &Audio},
      {&gPasswordPresenceNotifyProtocolGuid, &Presence},
  };
  // If *Handle is NULL, the first install creates a handle and writes it back, so the later rows
  // land on the same one.
  for (const auto &Row : Rows) {
    const EFI_STATUS Status =
        BootServices->InstallProtocolInterface(Handle, (EFI_GUID *)Row.Guid, EFI_NATIVE_INTERFACE, Row.Interface);
    if (Status != EFI_SUCCESS) {
      return Status;
    }
  }
  return EFI_SUCCESS;
}
