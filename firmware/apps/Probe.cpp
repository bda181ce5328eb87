// SetupProbe.efi: reports what the HII Database of the running firmware
// holds and what the Setup driver's SetupFormSetHandleProtocol answers, in
// lines that a test reads from the console:
//   PROBE LISTS <count>                         package lists in the database
//   PKGLIST <list GUID> <PackageLength>         one per exported list
//   PKG <list GUID> <type> <length>             one per package of that list
//   PKGDATA <list GUID> <hex bytes>             contents of a device-path package
//   FORMSET-HANDLE <name> <handle> <verdict>    GetFormSetHiiHandle answers
//   STORE ..., STORES ..., INFO ...             the Setup stores and information
//                                               strings (ProbeSetupState.h)
//   REQ ..., VAR ..., EXTRACT ..., ROUTE ...,   every store's ExtractConfig and
//   CALLBACK ...                                RouteConfig, the Main form set's
//                                               Callback (ProbeConfigAccess.h)
//   SMM-... , PLATFORM-SUPPORT ...              the SMM channel (ProbeSmm.h)
//   SMBIOS-..., SYSINFO ...                     the SMBIOS table, the processor,
//                                               the start-up variables and every
//                                               information string (ProbeSmbios.h)
//   PROBE DONE
// A failed firmware call prints PROBE FAIL <step> <status> instead.
#include "firmware/apps/Console.h"
#include "firmware/apps/ProbeConfigAccess.h"
#include "firmware/apps/ProbeSetupState.h"
#include "firmware/apps/ProbeSmbios.h"
#include "firmware/apps/ProbeSmm.h"
#include "platform/HiiDatabase.h"
#include "platform/SetupProtocols.h"

static EFI_BOOT_SERVICES *BootServices;
static EFI_HII_DATABASE_PROTOCOL *HiiDatabase;

static void ReportFailure(const CHAR16 *Step, EFI_STATUS Status) {
  ConsolePrint(u"PROBE FAIL ");
  ConsolePrint(Step);
  ConsolePrint(u" ");
  ConsolePrintHex(Status);
  ConsoleNewLine();
}

static VOID *AllocatePool(UINTN Size) {
  VOID *Buffer = NULL;
  return BootServices->AllocatePool(EfiBootServicesData, Size, &Buffer) == EFI_SUCCESS ? Buffer : NULL;
}

// Every package-list handle of the database in a pool buffer; none on
// failure. Count receives the number of handles.
static EFI_HII_HANDLE *ListAllHandles(UINTN *Count) {
  UINTN Size = 0;
  EFI_STATUS Status = HiiDatabase->ListPackageLists(HiiDatabase, EFI_HII_PACKAGE_TYPE_ALL, NULL, &Size, NULL);
  EFI_HII_HANDLE *Handles = Status == EFI_BUFFER_TOO_SMALL ? (EFI_HII_HANDLE *)AllocatePool(Size) : NULL;
  if (Handles != NULL) {
    Status = HiiDatabase->ListPackageLists(HiiDatabase, EFI_HII_PACKAGE_TYPE_ALL, NULL, &Size, Handles);
  }
  if (Handles == NULL || Status != EFI_SUCCESS) {
    ReportFailure(u"ListPackageLists", Status);
    return NULL;
  }
  *Count = Size / sizeof(EFI_HII_HANDLE);
  return Handles;
}

// The exported package list of Handle in a pool buffer, or none.
static EFI_HII_PACKAGE_LIST_HEADER *ExportList(EFI_HII_HANDLE Handle) {
  UINTN Size = 0;
  EFI_STATUS Status = HiiDatabase->ExportPackageLists(HiiDatabase, Handle, &Size, NULL);
  EFI_HII_PACKAGE_LIST_HEADER *List =
      Status == EFI_BUFFER_TOO_SMALL ? (EFI_HII_PACKAGE_LIST_HEADER *)AllocatePool(Size) : NULL;
  if (List != NULL) {
    Status = HiiDatabase->ExportPackageLists(HiiDatabase, Handle, &Size, List);
  }
  if (List == NULL || Status != EFI_SUCCESS) {
    ReportFailure(u"ExportPackageLists", Status);
    return NULL;
  }
  return List;
}

static void PrintBytes(const UINT8 *Bytes, UINTN Count) {
  static const CHAR16 HexDigits[] = u"0123456789ABCDEF";
  for (UINTN Index = 0; Index < Count; Index++) {
    const CHAR16 Pair[3] = {HexDigits[Bytes[Index] >> 4], HexDigits[Bytes[Index] & 0xF], 0};
    ConsolePrint(Pair);
  }
}

static void PrintPackage(const EFI_GUID &ListGuid, const EFI_HII_PACKAGE_HEADER *Package) {
  ConsolePrint(u"PKG ");
  ConsolePrintGuid(ListGuid);
  ConsolePrint(u" ");
  ConsolePrintHex(Package->Type);
  ConsolePrint(u" ");
  ConsolePrintDecimal(Package->Length);
  ConsoleNewLine();
  if (Package->Type == EFI_HII_PACKAGE_DEVICE_PATH) {
    ConsolePrint(u"PKGDATA ");
    ConsolePrintGuid(ListGuid);
    ConsolePrint(u" ");
    PrintBytes((const UINT8 *)(Package + 1), Package->Length - sizeof(EFI_HII_PACKAGE_HEADER));
    ConsoleNewLine();
  }
}

// Prints the list's header and every package up to the end package, or up
// to a package whose length would leave the list.
static void PrintList(const EFI_HII_PACKAGE_LIST_HEADER *List) {
  ConsolePrint(u"PKGLIST ");
  ConsolePrintGuid(List->PackageListGuid);
  ConsolePrint(u" ");
  ConsolePrintDecimal(List->PackageLength);
  ConsoleNewLine();
  const UINT8 *Start = (const UINT8 *)List;
  UINTN Offset = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  while (Offset + sizeof(EFI_HII_PACKAGE_HEADER) <= List->PackageLength) {
    const EFI_HII_PACKAGE_HEADER *Package = (const EFI_HII_PACKAGE_HEADER *)(Start + Offset);
    if (Package->Length < sizeof(EFI_HII_PACKAGE_HEADER) || Offset + Package->Length > List->PackageLength) {
      ReportFailure(u"PackageLength", Offset);
      return;
    }
    PrintPackage(List->PackageListGuid, Package);
    if (Package->Type == EFI_HII_PACKAGE_END) {
      return;
    }
    Offset += Package->Length;
  }
}

// Prints every list and returns the handle of the one whose GUID is
// gMainFormSetGuid (none when there is none; the last one when several).
static EFI_HII_HANDLE PrintAllLists() {
  UINTN Count = 0;
  EFI_HII_HANDLE *Handles = ListAllHandles(&Count);
  if (Handles == NULL) {
    return NULL;
  }
  ConsolePrint(u"PROBE LISTS ");
  ConsolePrintDecimal(Count);
  ConsoleNewLine();
  EFI_HII_HANDLE MainList = NULL;
  for (UINTN Index = 0; Index < Count; Index++) {
    EFI_HII_PACKAGE_LIST_HEADER *List = ExportList(Handles[Index]);
    if (List != NULL) {
      PrintList(List);
      MainList = GuidEquals(List->PackageListGuid, gMainFormSetGuid) ? Handles[Index] : MainList;
      BootServices->FreePool(List);
    }
  }
  BootServices->FreePool(Handles);
  return MainList;
}

// One FORMSET-HANDLE line: the handle given for FormSetGuid and whether it
// is none (NONE), Expected (MATCH) or another handle (MISMATCH).
static void CheckFormSetHandle(SETUP_FORMSET_HANDLE_PROTOCOL *Lookup, const CHAR16 *Name,
                               const EFI_GUID &FormSetGuid, EFI_HII_HANDLE Expected) {
  const EFI_HII_HANDLE Given = Lookup->GetFormSetHiiHandle(&FormSetGuid);
  ConsolePrint(u"FORMSET-HANDLE ");
  ConsolePrint(Name);
  ConsolePrint(u" ");
  ConsolePrintHex((UINTN)Given);
  ConsolePrint(Given == NULL ? u" NONE" : Given == Expected ? u" MATCH" : u" MISMATCH");
  ConsoleNewLine();
}

static void ProbeFormSetHandles(EFI_HII_HANDLE MainList) {
  SETUP_FORMSET_HANDLE_PROTOCOL *Lookup = NULL;
  const EFI_STATUS Status = BootServices->LocateProtocol(&gSetupFormSetHandleProtocolGuid, NULL, (VOID **)&Lookup);
  if (Status != EFI_SUCCESS) {
    ReportFailure(u"SetupFormSetHandleProtocol", Status);
    return;
  }
  // Main must give the handle of the exported Main list; the strings-only
  // list is no form set, so its GUID must give none.
  CheckFormSetHandle(Lookup, u"MAIN", gMainFormSetGuid, MainList);
  CheckFormSetHandle(Lookup, u"STRINGS", gSetupStringsPackageListGuid, NULL);
}

extern "C" EFI_STATUS EFIAPI ProbeEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  BootServices = SystemTable->BootServices;
  ConsoleBind(SystemTable);
  EFI_STATUS Status = BootServices->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, NULL, (VOID **)&HiiDatabase);
  if (Status != EFI_SUCCESS) {
    ReportFailure(u"HiiDatabaseProtocol", Status);
    return Status;
  }
  const EFI_HII_HANDLE MainList = PrintAllLists();
  ProbeFormSetHandles(MainList);
  ProbeStoreVariables(SystemTable);
  ProbeInfoStrings(SystemTable);
  ProbeSmbios(SystemTable);
  ProbeSmmChannel(SystemTable);
  // Every SMM request of the calls below is printed: only the changed
  // identity records may reach SMM.
  SmmLogBegin(SystemTable);
  ProbeConfigAccess(SystemTable);
  ProbeCallbacks(SystemTable);
  ProbeIdentitySave(SystemTable);
  SmmLogEnd(SystemTable);
  ConsolePrint(u"PROBE DONE");
  ConsoleNewLine();
  return EFI_SUCCESS;
}
