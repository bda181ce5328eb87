// SetupCompanion.efi: the notebook's other firmware components, as far as
// the Setup driver needs them in OVMF. A DXE driver that the dispatcher
// starts once the Setup driver has published its form sets (its
// dependency expression names SetupFormSetHandleProtocol). It
//   - writes KQ_IsTextModeUefiDriver = 1, as the notebook's text-mode
//     component does when Setup runs in a text-mode browser such as
//     OVMF's: the driver's Callback then answers EFI_UNSUPPORTED to the
//     browser's calls, which that browser's actions don't match;
//   - creates, at a first boot, every Setup store's variable with the
//     forms' defaults, so the browser can read and save every form;
//   - installs QuestionHandlerRegistryProtocol (the driver's Callback
//     registers its handlers there at its first call);
//   - installs the notebook's other vendor services that the Setup
//     actions call (the platform information block and the security state
//     come before the Setup driver, from SetupPlatformEarly.efi): the
//     password service (PBKDF2 hashes), the password dialog and the
//     popup service (drawn on the console, CompanionDialogs.h), the
//     defaults service, the exit action, the local media update, the audio
//     alert and the password presence notification;
//   - installs InfoStringProtocol and then SystemInfoTriggerProtocol, whose
//     installation has the Setup driver fill its information lines.
// Each step is reported on the console:
//   COMPANION TEXT-MODE <status>
//   COMPANION STORES <created> <status>
//   COMPANION REGISTRY <status>
//   COMPANION SERVICES <status>
//   COMPANION TRIGGER <status>
#include "emulator/services/InfoStrings.h"
#include "firmware/apps/Console.h"
#include "firmware/companion/CompanionDefaults.h"
#include "firmware/companion/CompanionDialogs.h"
#include "firmware/companion/CompanionPasswords.h"
#include "firmware/companion/CompanionPlatform.h"
#include "firmware/companion/CompanionRegistry.h"
#include "firmware/companion/CompanionStores.h"
#include "platform/SetupProtocols.h"
#include "platform/VendorProtocols.h"

static EFI_BOOT_SERVICES *BootServices;

static EFI_STATUS EFIAPI CompanionSetInfoString(UINT32 ItemId, const CHAR16 *Text) {
  SETUP_STRING_LOOKUP_PROTOCOL *Lookup = NULL;
  EFI_HII_STRING_PROTOCOL *Strings = NULL;
  if (BootServices->LocateProtocol((EFI_GUID *)&gEfiHiiStringProtocolGuid, NULL, (VOID **)&Strings) != EFI_SUCCESS) {
    return EFI_NOT_READY;
  }
  BootServices->LocateProtocol((EFI_GUID *)&gSetupStringLookupProtocolGuid, NULL, (VOID **)&Lookup);
  return StoreInfoString(Lookup, Strings, ItemId, Text);
}

static INFO_STRING_PROTOCOL InfoString = {CompanionSetInfoString};
static SYSTEM_INFO_TRIGGER_PROTOCOL Trigger = {1};

static void Report(const CHAR16 *Step, EFI_STATUS Status) {
  ConsolePrint(u"COMPANION ");
  ConsolePrint(Step);
  ConsolePrintHex(Status);
  ConsoleNewLine();
}

static EFI_STATUS WriteTextMode(EFI_SYSTEM_TABLE *SystemTable) {
  UINT8 On = 1;
  return SystemTable->RuntimeServices->SetVariable(u"KQ_IsTextModeUefiDriver", &gSetupVariableGuid,
                                                   EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                                                   sizeof(On), &On);
}

// The vendor services of the Setup actions, on one new handle; the first
// failure.
static EFI_STATUS InstallServices(EFI_SYSTEM_TABLE *SystemTable) {
  CompanionPasswordsInit(SystemTable, CompanionSecurityStateWord(BootServices));
  CompanionDialogsInit(SystemTable);
  CompanionDefaultsInit(SystemTable, CompanionPasswordService());
  EFI_HANDLE Handle = NULL;
  EFI_STATUS Status = InstallCompanionPlatform(BootServices, &Handle);
  const struct {
    const EFI_GUID *Guid;
    VOID *Interface;
  } Rows[] = {
      {&gPasswordServiceProtocolGuid, CompanionPasswordService()},
      {&gPasswordDialogProtocolGuid, CompanionPasswordDialog()},
      {&gSetupPopupProtocolGuid, CompanionSetupPopup()},
      {&gSetupDefaultsProtocolGuid, CompanionSetupDefaults()},
  };
  for (UINTN Index = 0; Index < ARRAY_COUNT(Rows) && Status == EFI_SUCCESS; Index++) {
    Status = BootServices->InstallProtocolInterface(&Handle, (EFI_GUID *)Rows[Index].Guid, EFI_NATIVE_INTERFACE,
                                                    Rows[Index].Interface);
  }
  return Status;
}

extern "C" EFI_STATUS EFIAPI CompanionEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  BootServices = SystemTable->BootServices;
  ConsoleBind(SystemTable);
  Report(u"TEXT-MODE ", WriteTextMode(SystemTable));

  UINTN Created = 0;
  const EFI_STATUS Stores = CreateSetupStoreVariables(SystemTable, &Created);
  ConsolePrint(u"COMPANION STORES ");
  ConsolePrintDecimal(Created);
  ConsolePrint(u" ");
  ConsolePrintHex(Stores);
  ConsoleNewLine();

  Report(u"REGISTRY ", InstallQuestionHandlerRegistry(BootServices));
  Report(u"SERVICES ", InstallServices(SystemTable));

  // InfoStringProtocol first: the trigger's install runs the refresh.
  EFI_HANDLE Handle = NULL;
  EFI_STATUS Status = BootServices->InstallProtocolInterface(&Handle, &gInfoStringProtocolGuid, EFI_NATIVE_INTERFACE,
                                                             &InfoString);
  if (Status == EFI_SUCCESS) {
    Status = BootServices->InstallProtocolInterface(&Handle, &gSystemInfoTriggerProtocolGuid, EFI_NATIVE_INTERFACE,
                                                    &Trigger);
  }
  Report(u"TRIGGER ", Status);
  return EFI_SUCCESS;
}
