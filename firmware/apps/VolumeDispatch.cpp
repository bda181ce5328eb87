// Reading a volume file and handing it to the DXE dispatcher.
#include "firmware/apps/VolumeDispatch.h"

#include "firmware/apps/Console.h"
#include "platform/DxeServices.h"
#include "platform/SimpleFileSystem.h"

#define PAGE_SIZE 4096

// Compares all 16 bytes in memory order, so no field of the GUID needs separate treatment.
static bool SameGuid(const EFI_GUID &A, const EFI_GUID &B) {
  const UINT8 *Left = (const UINT8 *)&A;
  const UINT8 *Right = (const UINT8 *)&B;
  for (UINTN Index = 0; Index < sizeof(EFI_GUID); Index++) {
    if (Left[Index] != Right[Index]) {
      return false;
    }
  }
  return true;
}

// The DXE Services table is reached through the system's configuration tables. The first entry
// with its GUID settles the search: if the signature there is wrong, the result is NULL and later
// entries aren't tried.
static DXE_SERVICES *FindDxeServices(EFI_SYSTEM_TABLE *SystemTable) {
  for (UINTN Index = 0; Index < SystemTable->NumberOfTableEntries; Index++) {
    const EFI_CONFIGURATION_TABLE &Entry = SystemTable->ConfigurationTable[Index];
    if (SameGuid(Entry.VendorGuid, gEfiDxeServicesTableGuid)) {
      DXE_SERVICES *Services = (DXE_SERVICES *)Entry.VendorTable;
      return Services->Hdr.Signature == DXE_SERVICES_SIGNATURE ? Services : NULL;
    }
  }
  return NULL;
}

// The whole of File in pages of its own; its size in *Size.
static EFI_STATUS ReadWholeFile(EFI_BOOT_SERVICES *BootServices, EFI_FILE_PROTOCOL *File, VOID **Buffer,
                                UINTN *Size) {
  UINT64 End = 0;
  // For a file, UEFI takes the all-ones position as the end, so GetPosition then gives the length
  // in bytes. The position must go back to 0 afterwards, or Read would start at the end and
  // deliver nothing.
  EFI_STATUS Status = File->SetPosition(File, ~(UINT64)0);
  if (Status == EFI_SUCCESS) {
    Status = File->GetPosition(File, &End);
  }
  if (Status == EFI_SUCCESS) {
    Status = File->SetPosition(File, 0);
  }
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  EFI_PHYSICAL_ADDRESS Memory = 0;
  // Rounds up to whole pages: 4096 bytes give 8191 / 4096 = 1 page, 4097 bytes give 8192 / 4096 =
  // 2.
  Status = BootServices->AllocatePages(AllocateAnyPages, EfiBootServicesData, (UINTN)(End + PAGE_SIZE - 1) / PAGE_SIZE,
                                       &Memory);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  UINTN Read = (UINTN)End;
  Status = File->Read(File, &Read, (VOID *)(UINTN)Memory);
  // Read lowers its count when the file ends early and still succeeds. A short read is made an
  // error here so that a truncated volume never reaches the dispatcher.
  if (Status == EFI_SUCCESS && Read != End) {
    Status = EFI_END_OF_FILE;
  }
  *Buffer = (VOID *)(UINTN)Memory;
  *Size = (UINTN)End;
  return Status;
}

static void Report(const CHAR16 *Step, const CHAR16 *FileName, EFI_STATUS Status) {
  ConsolePrint(u"LOADER ");
  ConsolePrint(Step);
  ConsolePrint(u" ");
  if (FileName != NULL) {
    // Skips the path's leading separator, so FileName needs at least one character before the name
    // to print: "\A.fv" is shown as "A.fv".
    ConsolePrint(FileName + 1);
    ConsolePrint(u" ");
  }
  ConsolePrintHex(Status);
  ConsoleNewLine();
}

BOOLEAN DispatchVolumeFile(EFI_SYSTEM_TABLE *SystemTable, EFI_HANDLE Device, const CHAR16 *FileName) {
  EFI_BOOT_SERVICES *BootServices = SystemTable->BootServices;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *FileSystem = NULL;
  EFI_FILE_PROTOCOL *Root = NULL;
  EFI_FILE_PROTOCOL *File = NULL;
  if (BootServices->HandleProtocol(Device, (EFI_GUID *)&gEfiSimpleFileSystemProtocolGuid, (VOID **)&FileSystem) !=
          EFI_SUCCESS ||
      FileSystem->OpenVolume(FileSystem, &Root) != EFI_SUCCESS) {
    return FALSE;
  }
  EFI_STATUS Status = Root->Open(Root, &File, FileName, EFI_FILE_MODE_READ, 0);
  if (Status != EFI_SUCCESS) {
    Root->Close(Root);
    return FALSE;
  }
  VOID *Volume = NULL;
  UINTN Size = 0;
  Status = ReadWholeFile(BootServices, File, &Volume, &Size);
  File->Close(File);
  Root->Close(Root);
  DXE_SERVICES *Dxe = FindDxeServices(SystemTable);
  // A missing table replaces only a success, so an earlier read error is the one reported. It also
  // keeps Dxe from being used below while it is NULL.
  if (Status == EFI_SUCCESS && Dxe == NULL) {
    Status = EFI_UNSUPPORTED;
  }
  EFI_HANDLE VolumeHandle = NULL;
  if (Status == EFI_SUCCESS) {
    Status = Dxe->ProcessFirmwareVolume(Volume, Size, &VolumeHandle);
  }
  Report(u"VOLUME", FileName, Status);
  if (Status == EFI_SUCCESS) {
    // Runs only after the volume was accepted. The dispatcher's status is printed but doesn't
    // change the return value, which tells only that the file was there.
    Report(u"DISPATCH", NULL, Dxe->Dispatch());
  }
  return TRUE;
}
