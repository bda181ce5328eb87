// Reading the Setup form sets' stores from the HII Database.
#include "firmware/companion/SetupFormStores.h"

#include "platform/HiiDatabase.h"
#include "platform/SetupProtocols.h"

namespace {

// This order decides the order of the stores in Defaults, and each index matches the same slot of
// SETUP_FORM_STORES::Lists.
const EFI_GUID *const FormSets[] = {&gMainFormSetGuid, &gSecurityFormSetGuid, &gAdvancedFormSetGuid,
                                    &gUefiDriversFormSetGuid};
constexpr UINTN FormSetCount = ARRAY_COUNT(FormSets);
static_assert(FormSetCount == SETUP_FORM_SET_COUNT);

struct EXPORTED_LIST {
  EFI_HII_PACKAGE_LIST_HEADER *List;
  UINTN Size;
};

VOID *Allocate(EFI_BOOT_SERVICES *BootServices, UINTN Size) {
  VOID *Buffer = NULL;
  return BootServices->AllocatePool(EfiBootServicesData, Size, &Buffer) == EFI_SUCCESS ? Buffer : NULL;
}

// The package list of Handle in a pool buffer, or none.
EXPORTED_LIST Export(EFI_BOOT_SERVICES *BootServices, EFI_HII_DATABASE_PROTOCOL *Database, EFI_HII_HANDLE Handle) {
  EXPORTED_LIST Out = {NULL, 0};
  // The first call passes a size of 0 to learn the needed size, so EFI_BUFFER_TOO_SMALL is the
  // good answer here. Any other status, or a NULL handle, gives an empty entry.
  if (Handle == NULL || Database->ExportPackageLists(Database, Handle, &Out.Size, NULL) != EFI_BUFFER_TOO_SMALL) {
    return Out;
  }
  Out.List = (EFI_HII_PACKAGE_LIST_HEADER *)Allocate(BootServices, Out.Size);
  if (Out.List != NULL && Database->ExportPackageLists(Database, Handle, &Out.Size, Out.List) != EFI_SUCCESS) {
    BootServices->FreePool(Out.List);
    Out.List = NULL;
  }
  return Out;
}

// Skips form sets whose export gave nothing, so one absent form set does not stop the others from
// being read. List is the test, because Size may be set even when the export failed.
VOID ReadAll(const EXPORTED_LIST *Lists, FORM_DEFAULTS *Out) {
  for (UINTN Index = 0; Index < FormSetCount; Index++) {
    if (Lists[Index].List != NULL) {
      ReadPackageListDefaults((const UINT8 *)Lists[Index].List, Lists[Index].Size, Out);
    }
  }
}

// Reads the stores of Lists into room of their own, counting it first.
EFI_STATUS ReadInto(EFI_BOOT_SERVICES *BootServices, const EXPORTED_LIST *Lists, SETUP_FORM_STORES *Out) {
  // The first pass has no room at all and serves to count the stores and bytes needed.
  InitFormDefaults(&Out->Defaults, NULL, 0, NULL, 0);
  ReadAll(Lists, &Out->Defaults);
  // The extra one keeps both requests above zero when no stores are found; with 5 stores needed,
  // room for 6 is allocated.
  const UINTN StoreCount = Out->Defaults.StoresNeeded + 1;
  const UINTN ByteCount = Out->Defaults.BytesNeeded + 1;
  Out->StoreRoom = Allocate(BootServices, StoreCount * sizeof(FORM_DEFAULTS_STORE));
  Out->ByteRoom = Allocate(BootServices, ByteCount);
  if (Out->StoreRoom == NULL || Out->ByteRoom == NULL) {
    // Releases whichever room was obtained and the exported lists too, so the caller has nothing
    // left to free after this error.
    FreeSetupFormStores(BootServices, Out);
    return EFI_OUT_OF_RESOURCES;
  }
  // Starts over with the real room. The second pass reads the same lists, so the counts from the
  // first pass still fit.
  InitFormDefaults(&Out->Defaults, (FORM_DEFAULTS_STORE *)Out->StoreRoom, StoreCount, (UINT8 *)Out->ByteRoom,
                   ByteCount);
  ReadAll(Lists, &Out->Defaults);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ReadSetupFormStores(EFI_BOOT_SERVICES *BootServices, SETUP_FORM_STORES *Out) {
  // Cleared before the first return, so that FreeSetupFormStores can be called on Out after a
  // failure as well.
  Out->StoreRoom = NULL;
  Out->ByteRoom = NULL;
  for (VOID *&List : Out->Lists) {
    List = NULL;
  }
  SETUP_FORMSET_HANDLE_PROTOCOL *FormSetHandles = NULL;
  EFI_HII_DATABASE_PROTOCOL *Database = NULL;
  if (BootServices->LocateProtocol((EFI_GUID *)&gSetupFormSetHandleProtocolGuid, NULL, (VOID **)&FormSetHandles) !=
          EFI_SUCCESS ||
      BootServices->LocateProtocol((EFI_GUID *)&gEfiHiiDatabaseProtocolGuid, NULL, (VOID **)&Database) !=
          EFI_SUCCESS) {
    return EFI_NOT_FOUND;
  }
  EXPORTED_LIST Lists[FormSetCount];
  for (UINTN Index = 0; Index < FormSetCount; Index++) {
    Lists[Index] = Export(BootServices, Database, FormSetHandles->GetFormSetHiiHandle(FormSets[Index]));
  }
  // Out takes ownership of the lists before ReadInto runs, because its error path frees them
  // through Out.
  for (UINTN Index = 0; Index < FormSetCount; Index++) {
    Out->Lists[Index] = Lists[Index].List;
  }
  return ReadInto(BootServices, Lists, Out);
}

VOID FreeSetupFormStores(EFI_BOOT_SERVICES *BootServices, SETUP_FORM_STORES *Stores) {
  if (Stores->StoreRoom != NULL) {
    BootServices->FreePool(Stores->StoreRoom);
  }
  if (Stores->ByteRoom != NULL) {
    BootServices->FreePool(Stores->ByteRoom);
  }
  // Clearing the pointers makes a second call harmless. Defaults is not reset, and its store names
  // must not be used once the lists are gone.
  Stores->StoreRoom = NULL;
  Stores->ByteRoom = NULL;
  for (VOID *&List : Stores->Lists) {
    if (List != NULL) {
      BootServices->FreePool(List);
    }
    List = NULL;
  }
}
