// BOOTX64.EFI of the firmware test disk. When the root of the file system
// that this loader was itself loaded from holds the firmware volume
// SetupVolume.fv, it hands that volume to the DXE dispatcher, which loads
// the drivers in it as it loads the platform's own; otherwise it loads and
// starts SetupDriver.efi from there. Then it runs, from the same root,
// SetupOpen.efi when the disk holds it (the firmware's browser on the
// Setup form sets, for a person at the console), else the probe
// application; it reports every step on the console and powers the
// machine off so that the emulator exits.
//
// Lines printed, one per step:
//   LOADER VOLUME <file> <status>        (with a volume)
//   LOADER DISPATCH <status>             (with a volume)
//   LOADER LOAD <file> <status>
//   LOADER START <file> <status>
//   LOADER DONE
#include "firmware/apps/Console.h"
#include "firmware/apps/VolumeDispatch.h"
#include "platform/FilePathDevicePath.h"
#include "platform/LoadedImage.h"

static EFI_BOOT_SERVICES *BootServices;

static const CHAR16 DriverFile[] = u"\\SetupDriver.efi";
static const CHAR16 ProbeFile[] = u"\\SetupProbe.efi";
static const CHAR16 OpenFile[] = u"\\SetupOpen.efi";
static const CHAR16 VolumeFile[] = u"\\SetupVolume.fv";

static UINTN StringSize(const CHAR16 *Text) {
  UINTN Length = 0;
  while (Text[Length] != 0) {
    Length++;
  }
  return (Length + 1) * sizeof(CHAR16);
}

// Size of a device path up to, not including, its end node.
static UINTN DevicePathBodySize(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const UINT8 *Start = (const UINT8 *)Path;
  const UINT8 *Node = Start;
  while (!IsDevicePathEndEntire((const EFI_DEVICE_PATH_PROTOCOL *)Node)) {
    Node += DevicePathNodeLength((const EFI_DEVICE_PATH_PROTOCOL *)Node);
  }
  return (UINTN)(Node - Start);
}

static void WriteEndNode(UINT8 *At) {
  EFI_DEVICE_PATH_PROTOCOL *End = (EFI_DEVICE_PATH_PROTOCOL *)At;
  End->Type = END_DEVICE_PATH_TYPE;
  End->SubType = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  SetDevicePathNodeLength(End, sizeof(EFI_DEVICE_PATH_PROTOCOL));
}

// A new pool device path: Device's nodes, a file-path node for FileName and
// the end node. None when the pool is exhausted.
static EFI_DEVICE_PATH_PROTOCOL *AppendFileNode(const EFI_DEVICE_PATH_PROTOCOL *Device,
                                                const CHAR16 *FileName) {
  const UINTN BodySize = DevicePathBodySize(Device);
  const UINTN NameSize = StringSize(FileName);
  const UINTN NodeSize = OFFSET_OF(FILEPATH_DEVICE_PATH, PathName) + NameSize;
  UINT8 *Path = NULL;
  if (BootServices->AllocatePool(EfiBootServicesData, BodySize + NodeSize + 4, (VOID **)&Path) != EFI_SUCCESS) {
    return NULL;
  }
  BootServices->CopyMem(Path, (VOID *)Device, BodySize);
  FILEPATH_DEVICE_PATH *Node = (FILEPATH_DEVICE_PATH *)(Path + BodySize);
  Node->Header.Type = MEDIA_DEVICE_PATH;
  Node->Header.SubType = MEDIA_FILEPATH_DP;
  SetDevicePathNodeLength(&Node->Header, (UINT16)NodeSize);
  BootServices->CopyMem(Node->PathName, (VOID *)FileName, NameSize);
  WriteEndNode(Path + BodySize + NodeSize);
  return (EFI_DEVICE_PATH_PROTOCOL *)Path;
}

// The handle of the device this loader came from, or none.
static EFI_HANDLE BootDeviceHandle(EFI_HANDLE ImageHandle) {
  EFI_LOADED_IMAGE_PROTOCOL *Self = NULL;
  if (BootServices->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&Self) != EFI_SUCCESS) {
    return NULL;
  }
  return Self->DeviceHandle;
}

// The device path of that device, or none.
static EFI_DEVICE_PATH_PROTOCOL *BootDevicePath(EFI_HANDLE DeviceHandle) {
  EFI_DEVICE_PATH_PROTOCOL *Device = NULL;
  if (DeviceHandle == NULL ||
      BootServices->HandleProtocol(DeviceHandle, &gEfiDevicePathProtocolGuid, (VOID **)&Device) != EFI_SUCCESS) {
    return NULL;
  }
  return Device;
}

static void Report(const CHAR16 *Step, const CHAR16 *FileName, EFI_STATUS Status) {
  ConsolePrint(u"LOADER ");
  ConsolePrint(Step);
  ConsolePrint(u" ");
  ConsolePrint(FileName + 1);
  ConsolePrint(u" ");
  ConsolePrintHex(Status);
  ConsoleNewLine();
}

// Loads FileName from the boot device into *Child.
static EFI_STATUS LoadFile(EFI_HANDLE ImageHandle, const EFI_DEVICE_PATH_PROTOCOL *Device, const CHAR16 *FileName,
                           EFI_HANDLE *Child) {
  EFI_DEVICE_PATH_PROTOCOL *Path = AppendFileNode(Device, FileName);
  if (Path == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  const EFI_STATUS Status = BootServices->LoadImage(FALSE, ImageHandle, Path, NULL, 0, Child);
  BootServices->FreePool(Path);
  return Status;
}

// Starts a loaded image; the image's entry point result.
static EFI_STATUS StartLoaded(EFI_HANDLE Child, const CHAR16 *FileName) {
  const EFI_STATUS Status = BootServices->StartImage(Child, NULL, NULL);
  Report(u"START", FileName, Status);
  return Status;
}

// Loads and starts FileName from the boot device; the status of the start
// (the image's entry point result), or of the failed load.
static EFI_STATUS RunImage(EFI_HANDLE ImageHandle, const EFI_DEVICE_PATH_PROTOCOL *Device,
                           const CHAR16 *FileName) {
  EFI_HANDLE Child = NULL;
  const EFI_STATUS Status = LoadFile(ImageHandle, Device, FileName, &Child);
  Report(u"LOAD", FileName, Status);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  return StartLoaded(Child, FileName);
}

// Runs SetupOpen.efi when the disk holds it, else the probe.
static void RunApplication(EFI_HANDLE ImageHandle, const EFI_DEVICE_PATH_PROTOCOL *Device) {
  EFI_HANDLE Child = NULL;
  const EFI_STATUS Status = LoadFile(ImageHandle, Device, OpenFile, &Child);
  if (Status == EFI_NOT_FOUND) {
    RunImage(ImageHandle, Device, ProbeFile);
    return;
  }
  Report(u"LOAD", OpenFile, Status);
  if (Status == EFI_SUCCESS) {
    StartLoaded(Child, OpenFile);
  }
}
extern "C" EFI_STATUS EFIAPI LoaderEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  BootServices = SystemTable->BootServices;
  ConsoleBind(SystemTable);
  ConsoleNewLine();
  const EFI_HANDLE DeviceHandle = BootDeviceHandle(ImageHandle);
  const EFI_DEVICE_PATH_PROTOCOL *Device = BootDevicePath(DeviceHandle);
  if (Device == NULL) {
    ConsolePrint(u"LOADER NO-BOOT-DEVICE");
    ConsoleNewLine();
  } else {
    if (!DispatchVolumeFile(SystemTable, DeviceHandle, VolumeFile)) {
      RunImage(ImageHandle, Device, DriverFile);
    }
    RunApplication(ImageHandle, Device);
  }
  ConsolePrint(u"LOADER DONE");
  ConsoleNewLine();
  SystemTable->RuntimeServices->ResetSystem(EfiResetShutdown, EFI_SUCCESS, 0, NULL);
  return EFI_SUCCESS;
}
