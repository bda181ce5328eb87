#include "firmware/companion/CompanionPlatform.h"

#include "firmware/apps/Console.h"
#include "platform/VendorProtocols.h"

namespace {

// The default notebook's block (emulator/profiles/notebook.profile,
// [platform-info]).
const UINT8 NotebookInfoBlock[PLATFORM_INFO_BLOCK_SIZE] = {
    0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01};

UINT64 SecurityState MODULE_STATE;

void Report(const CHAR16 *What) {
  ConsolePrint(u"COMPANION ");
  ConsolePrint(What);
  ConsoleNewLine();
}

EFI_STATUS EFIAPI GetPlatformInfoBlock(UINT8 *Block) {
  if (Block == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  for (UINTN Index = 0; Index < PLATFORM_INFO_BLOCK_SIZE; Index++) {
    Block[Index] = NotebookInfoBlock[Index];
  }
  return EFI_SUCCESS;
}

UINTN EFIAPI GetSecurityState() { return (UINTN)SecurityState; }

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
  ConsolePrint(Name != NULL ? Name : u"-");
  ConsolePrint(Present ? u" 1" : u" 0");
  ConsoleNewLine();
  return EFI_SUCCESS;
}

PLATFORM_INFO_BLOCK_PROTOCOL InfoBlock MODULE_STATE = {GetPlatformInfoBlock};
SECURITY_STATE_PROTOCOL State MODULE_STATE = {GetSecurityState};
LOCAL_MEDIA_UPDATE_PROTOCOL LocalMedia MODULE_STATE = {StartLocalMediaUpdate};
AUDIO_ALERT_PROTOCOL Audio MODULE_STATE = {SignalRefused, SignalAccepted};
PASSWORD_PRESENCE_NOTIFY_PROTOCOL Presence MODULE_STATE = {NULL, PasswordPresenceChanged};

}  // namespace

UINT64 *CompanionSecurityStateWord() { return &SecurityState; }

EFI_STATUS InstallCompanionPlatform(EFI_BOOT_SERVICES *BootServices, EFI_HANDLE *Handle) {
  ExitAction.SaveAndExit = SaveAndExit;
  ExitAction.OptionRomManagement = OptionRomManagement;
  struct {
    const EFI_GUID *Guid;
    VOID *Interface;
  } const Rows[] = {
      {&gPlatformInfoBlockProtocolGuid, &InfoBlock}, {&gSecurityStateProtocolGuid, &State},
      {&gExitActionProtocolGuid, &ExitAction},       {&gLocalMediaUpdateProtocolGuid, &LocalMedia},
      {&gAudioAlertProtocolGuid, &Audio},            {&gPasswordPresenceNotifyProtocolGuid, &Presence},
  };
  for (const auto &Row : Rows) {
    const EFI_STATUS Status =
        BootServices->InstallProtocolInterface(Handle, (EFI_GUID *)Row.Guid, EFI_NATIVE_INTERFACE, Row.Interface);
    if (Status != EFI_SUCCESS) {
      return Status;
    }
  }
  return EFI_SUCCESS;
}
