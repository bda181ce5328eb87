#include "firmware/apps/ProbeBrowserStandIn.h"

#include "firmware/apps/Console.h"
#include "firmware/apps/ProbeActionCalls.h"
#include "firmware/companion/SetupFormStores.h"
#include "platform/FormBrowser2.h"
#include "platform/SetupProtocols.h"

namespace {

EFI_SYSTEM_TABLE *System;
EFI_HANDLE OvmfHandle;
EFI_FORM_BROWSER2_PROTOCOL *Ovmf;
EFI_HANDLE StandInHandle;
SETUP_FORM_STORES Stores;
// Guards Stores: while FALSE, FindStore matches nothing and Remove has nothing to free.
BOOLEAN StoresRead;

// Compares a counted 8-bit name with a terminated wide one. For a two-character store name "Ab"
// and u"Abc" the loop passes, but Name[2] is 'c', so the result is FALSE.
BOOLEAN SameName(const FORM_DEFAULTS_STORE &Store, const CHAR16 *Name) {
  UINTN Index = 0;
  for (; Index < Store.NameLength; Index++) {
    if (Name[Index] != (CHAR16)(UINT8)Store.Name[Index]) {
      return FALSE;
    }
  }
  return Name[Index] == 0;
}

const FORM_DEFAULTS_STORE *FindStore(const EFI_GUID *Guid, const CHAR16 *Name) {
  for (UINTN Index = 0; StoresRead && Guid != NULL && Name != NULL && Index < Stores.Defaults.StoreCount; Index++) {
    const FORM_DEFAULTS_STORE &Store = Stores.Defaults.Stores[Index];
    if (GuidEquals(Store.Guid, *Guid) && SameName(Store, Name)) {
      // Points into Stores, so the result is valid only until Remove frees them.
      return &Store;
    }
  }
  return NULL;
}

EFI_STATUS EFIAPI StandInSendForm(const EFI_FORM_BROWSER2_PROTOCOL *This, EFI_HII_HANDLE *Handle, UINTN HandleCount,
                                  EFI_GUID *FormSetGuid, EFI_FORM_ID FormId,
                                  const EFI_SCREEN_DESCRIPTOR *ScreenDimensions,
                                  EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  return EFI_UNSUPPORTED;
}

// The "OFFSET=...&WIDTH=...&VALUE=..." part of a store's extracted values.
const CHAR16 *BodyOf(const CHAR16 *Results) {
  const CHAR16 Marker[] = u"&OFFSET=";
  for (UINTN At = 0; Results[At] != 0; At++) {
    UINTN Match = 0;
    // The terminator matches no marker character, so the comparison cannot run past the end of
    // Results.
    while (Marker[Match] != 0 && Results[At + Match] == Marker[Match]) {
      Match++;
    }
    if (Marker[Match] == 0) {
      return Results + At + 1;
    }
  }
  return NULL;
}

EFI_STATUS EFIAPI StandInBrowserCallback(const EFI_FORM_BROWSER2_PROTOCOL *This, UINTN *ResultsDataSize,
                                         EFI_STRING ResultsData, BOOLEAN RetrieveData, const EFI_GUID *VariableGuid,
                                         const CHAR16 *VariableName) {
  const FORM_DEFAULTS_STORE *Store = FindStore(VariableGuid, VariableName);
  if (Store == NULL || ResultsDataSize == NULL) {
    return EFI_NOT_FOUND;
  }
  if (!RetrieveData) {
    return EFI_SUCCESS;
  }
  CHAR16 *Results = ActionsExtractStore(Store->FormSetGuid, VariableName, Store->Guid, Store->Size);
  const CHAR16 *Body = Results != NULL ? BodyOf(Results) : NULL;
  EFI_STATUS Status = EFI_NOT_FOUND;
  if (Body != NULL) {
    UINTN Length = 0;
    while (Body[Length] != 0) {
      Length++;
    }
    // Sizes are in bytes and include the terminator: 20 characters need (20 + 1) * 2 = 42. The
    // caller gets this size back on success as well as when its buffer is too small.
    const UINTN Needed = (Length + 1) * sizeof(CHAR16);
    Status = EFI_BUFFER_TOO_SMALL;
    if (*ResultsDataSize >= Needed && ResultsData != NULL) {
      for (UINTN Index = 0; Index <= Length; Index++) {
        ResultsData[Index] = Body[Index];
      }
      Status = EFI_SUCCESS;
    }
    *ResultsDataSize = Needed;
  }
  // Body points into Results, so the pool string can go only after the copy.
  if (Results != NULL) {
    System->BootServices->FreePool(Results);
  }
  return Status;
}

EFI_FORM_BROWSER2_PROTOCOL StandIn = {StandInSendForm, StandInBrowserCallback};

void Report(const CHAR16 *Which, EFI_STATUS Status) {
  ConsolePrint(u"ACTIONS BROWSER ");
  ConsolePrint(Which);
  ConsolePrintHex(Status);
  ConsoleNewLine();
}

}  // namespace

EFI_STATUS ProbeBrowserStandInInstall(EFI_SYSTEM_TABLE *SystemTable) {
  System = SystemTable;
  EFI_BOOT_SERVICES *Boot = SystemTable->BootServices;
  // Room for exactly one handle: with several instances LocateHandle reports a too small buffer,
  // and nothing is swapped.
  UINTN Size = sizeof(OvmfHandle);
  EFI_STATUS Status = Boot->LocateHandle(ByProtocol, (EFI_GUID *)&gEfiFormBrowser2ProtocolGuid, NULL, &Size, &OvmfHandle);
  if (Status == EFI_SUCCESS) {
    Status = Boot->HandleProtocol(OvmfHandle, (EFI_GUID *)&gEfiFormBrowser2ProtocolGuid, (VOID **)&Ovmf);
  }
  if (Status == EFI_SUCCESS) {
    CHAR16 Empty[1] = {0};
    UINTN ResultsSize = 0;
    Report(u"OVMF ", Ovmf->BrowserCallback(Ovmf, &ResultsSize, Empty, TRUE, &gSetupVariableGuid,
                                            u"KQ_SecurityOptions"));
    Status = Boot->UninstallProtocolInterface(OvmfHandle, (EFI_GUID *)&gEfiFormBrowser2ProtocolGuid, Ovmf);
  }
  if (Status == EFI_SUCCESS) {
    StoresRead = ReadSetupFormStores(Boot, &Stores) == EFI_SUCCESS;
    Status = Boot->InstallProtocolInterface(&StandInHandle, (EFI_GUID *)&gEfiFormBrowser2ProtocolGuid,
                                            EFI_NATIVE_INTERFACE, &StandIn);
  }
  Report(u"STAND-IN ", Status);
  return Status;
}

VOID ProbeBrowserStandInRemove() {
  EFI_BOOT_SERVICES *Boot = System->BootServices;
  if (StandInHandle != NULL) {
    Boot->UninstallProtocolInterface(StandInHandle, (EFI_GUID *)&gEfiFormBrowser2ProtocolGuid, &StandIn);
    StandInHandle = NULL;
  }
  if (Ovmf != NULL) {
    Boot->InstallProtocolInterface(&OvmfHandle, (EFI_GUID *)&gEfiFormBrowser2ProtocolGuid, EFI_NATIVE_INTERFACE, Ovmf);
    Ovmf = NULL;
  }
  if (StoresRead) {
    FreeSetupFormStores(Boot, &Stores);
    StoresRead = FALSE;
  }
}
