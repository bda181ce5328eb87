// The diagnostics application's path and launch.
#include "actions/DiagnosticsLaunch.h"

#include "lib/DevicePathLib.h"
#include "lib/DriverBindings.h"
#include "lib/Pool.h"
#include "platform/LoadedImage.h"
#include "platform/VendorProtocols.h"

// Starts the diagnostics application from the volume this driver came from. The loaded image gives
// the device handle, whose path is extended by a firmware-file node, and the result is loaded and
// started. The built path is pool memory owned here and is freed on each way out once it exists.
EFI_STATUS LaunchDiagnosticsApplication(VOID) {
  EFI_LOADED_IMAGE_PROTOCOL *Loaded = NULL;
  EFI_STATUS Status = gBS->HandleProtocol(gImageHandle, (EFI_GUID *)&gEfiLoadedImageProtocolGuid, (VOID **)&Loaded);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Loaded == NULL) {
    return EFI_NOT_FOUND;
  }
  MEDIA_FW_VOL_FILEPATH_DEVICE_PATH FileNode;
  FileNode.Header.Type = MEDIA_DEVICE_PATH;
  FileNode.Header.SubType = MEDIA_PIWG_FW_FILE_DP;
  SetDevicePathNodeLength(&FileNode.Header, sizeof(FileNode));
  FileNode.FvFileName = gDiagnosticsApplicationFileGuid;
  // A device handle without a path of its own stands for the empty path,
  // as DevicePathAppendNode takes it.
  EFI_DEVICE_PATH_PROTOCOL *Path = DevicePathAppendNode(DevicePathOfHandle(Loaded->DeviceHandle), &FileNode.Header);
  if (Path == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_HANDLE Image = NULL;
  // No source buffer is passed, so LoadImage has to find the file through Path.
  Status = gBS->LoadImage(TRUE, gImageHandle, Path, NULL, 0, &Image);
  if (EFI_ERROR(Status)) {
    PoolFreeAndClear(&Path);
    return Status;
  }
  Status = gBS->StartImage(Image, NULL, NULL);
  PoolFreeAndClear(&Path);
  return Status;
}
