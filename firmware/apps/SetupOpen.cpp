// SetupOpen.efi: opens the Setup driver's four form sets in the firmware's
// own form browser (Form Browser2 SendForm), one after the other: leaving
// one (Esc) opens the next. The order is Main, Advanced, Security, UEFI
// Drivers: right after Security, OVMF's browser (2022.11) opens Advanced
// and waits for a key without drawing it (the processor sits halted in
// the firmware's wait for input; the first key draws the form, already
// acted upon), while Advanced before Security is drawn at once. When the
// browser asks for a reset (a saved setting that needs one), the machine
// restarts; otherwise the application returns to the loader.
//
// Before the first form set it sets the console's tallest text mode and
// prints it and the stores' variables (SetupOpenState.h). Then one line per
// form set:
//   SETUP-OPEN SENDFORM <form set GUID> <status> <action request>
// or SETUP-OPEN FAIL <step> <status>.
#include "firmware/apps/Console.h"
#include "firmware/apps/SetupOpenState.h"
#include "platform/FormBrowser2.h"
#include "platform/SetupProtocols.h"

static const EFI_GUID *const FormSets[] = {&gMainFormSetGuid, &gAdvancedFormSetGuid, &gSecurityFormSetGuid,
                                           &gUefiDriversFormSetGuid};

static void ReportFailure(const CHAR16 *Step, EFI_STATUS Status) {
  ConsolePrint(u"SETUP-OPEN FAIL ");
  ConsolePrint(Step);
  ConsolePrint(u" ");
  ConsolePrintHex(Status);
  ConsoleNewLine();
}

// Shows one form set; the browser's status, and its action request in
// *Request. The form set's GUID is named: with none, the browser looks for
// the platform-setup class GUID, which these form sets don't carry.
static EFI_STATUS ShowFormSet(EFI_FORM_BROWSER2_PROTOCOL *Browser, EFI_HII_HANDLE Handle, const EFI_GUID *FormSet,
                              EFI_BROWSER_ACTION_REQUEST *Request) {
  EFI_GUID Guid = *FormSet;
  *Request = EFI_BROWSER_ACTION_REQUEST_NONE;
  const EFI_STATUS Status = Browser->SendForm(Browser, &Handle, 1, &Guid, 0, NULL, Request);
  ConsolePrint(u"SETUP-OPEN SENDFORM ");
  ConsolePrintGuid(Guid);
  ConsolePrint(u" ");
  ConsolePrintHex(Status);
  ConsolePrint(u" ");
  ConsolePrintHex(*Request);
  ConsoleNewLine();
  return Status;
}

extern "C" EFI_STATUS EFIAPI SetupOpenEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_BOOT_SERVICES *BootServices = SystemTable->BootServices;
  ConsoleBind(SystemTable);
  SETUP_FORMSET_HANDLE_PROTOCOL *Lookup = NULL;
  EFI_STATUS Status = BootServices->LocateProtocol(&gSetupFormSetHandleProtocolGuid, NULL, (VOID **)&Lookup);
  if (Status != EFI_SUCCESS) {
    ReportFailure(u"SetupFormSetHandleProtocol", Status);
    return Status;
  }
  EFI_FORM_BROWSER2_PROTOCOL *Browser = NULL;
  Status = BootServices->LocateProtocol(&gEfiFormBrowser2ProtocolGuid, NULL, (VOID **)&Browser);
  if (Status != EFI_SUCCESS) {
    ReportFailure(u"FormBrowser2Protocol", Status);
    return Status;
  }
  ChooseTallestConsoleMode(SystemTable);
  PrintStoreVariables(SystemTable);
  EFI_STATUS Result = EFI_SUCCESS;
  for (const EFI_GUID *FormSet : FormSets) {
    const EFI_HII_HANDLE Handle = Lookup->GetFormSetHiiHandle(FormSet);
    if (Handle == NULL) {
      ReportFailure(u"GetFormSetHiiHandle", EFI_NOT_FOUND);
      Result = EFI_NOT_FOUND;
      continue;
    }
    EFI_BROWSER_ACTION_REQUEST Request;
    Status = ShowFormSet(Browser, Handle, FormSet, &Request);
    Result = EFI_ERROR(Status) ? Status : Result;
    if (Request == EFI_BROWSER_ACTION_REQUEST_RESET) {
      SystemTable->RuntimeServices->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, NULL);
    }
  }
  return Result;
}
