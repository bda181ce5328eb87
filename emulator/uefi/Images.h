// Images that the emulated machine can load: the files of its firmware
// volume, each a file GUID with a host function as its entry point.
//
// LoadImage finds the file in one of two ways:
//   - by device path: the path of the volume's handle followed by one
//     MEDIA_PIWG_FW_FILE_DP node naming the file and the end node (the
//     path a driver builds from its own Loaded Image DeviceHandle); a path
//     below any other device gives EFI_NOT_FOUND;
//   - by source buffer: an emulated image file, ImageFileBytes(FileGuid)
//     (the 8 bytes "EMUIMAGE" then the file GUID); anything else in the
//     buffer gives EFI_LOAD_ERROR.
// A file the volume does not hold gives EFI_NOT_FOUND. The new image handle
// carries EFI_LOADED_IMAGE_PROTOCOL (DeviceHandle the volume's handle,
// FilePath the file node). StartImage runs the entry point once and
// returns its status; a second StartImage gives EFI_INVALID_PARAMETER.
// Exit is not supported: an emulated image ends by returning.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emulator/uefi/FaultLog.h"
#include "emulator/support/Guids.h"
#include "emulator/uefi/ProtocolDatabase.h"
#include "platform/LoadedImage.h"

namespace emu {

using ImageEntryPoint = std::function<EFI_STATUS(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable)>;

struct ImageFile {
  EFI_GUID FileGuid{};
  std::string Name;
  ImageEntryPoint Entry;
  EFI_STATUS LoadStatus = EFI_SUCCESS;  // an error: LoadImage refuses the file with it
};

// The volume's contents; they outlive every boot.
class FirmwareVolume {
 public:
  explicit FirmwareVolume(const EFI_GUID &VolumeGuid);
  void Add(const EFI_GUID &FileGuid, std::string Name, ImageEntryPoint Entry);
  // A file that is there but does not load (a damaged image): LoadImage
  // gives Status.
  void SetLoadStatus(const EFI_GUID &FileGuid, EFI_STATUS Status);
  const ImageFile *Find(const EFI_GUID &FileGuid) const;
  const EFI_GUID &VolumeGuid() const { return VolumeGuid_; }
  // The device path of the volume's handle: one MEDIA_PIWG_FW_VOL_DP node.
  const std::vector<UINT8> &DevicePath() const { return DevicePath_; }

 private:
  EFI_GUID VolumeGuid_;
  std::vector<UINT8> DevicePath_;
  std::map<EFI_GUID, ImageFile, GuidLess> Files_;
};

std::vector<UINT8> ImageFileBytes(const EFI_GUID &FileGuid);

struct LoadedImage {
  EFI_HANDLE Handle = nullptr;
  EFI_GUID FileGuid{};
  EFI_HANDLE Parent = nullptr;
  std::vector<UINT8> FilePath;
  EFI_LOADED_IMAGE_PROTOCOL Protocol{};
  bool Started = false;
  EFI_STATUS ExitStatus = EFI_NOT_STARTED;
};

// The images of one boot.
class ImageLoader {
 public:
  ImageLoader(ProtocolDatabase &Protocols, const FirmwareVolume &Volume, FaultLog &Faults);
  ~ImageLoader();
  ImageLoader(const ImageLoader &) = delete;
  ImageLoader &operator=(const ImageLoader &) = delete;

  // The system table that images receive; set once the machine has one.
  void SetSystemTable(EFI_SYSTEM_TABLE *SystemTable) { SystemTable_ = SystemTable; }
  // The handle of the volume, carrying its device path.
  EFI_STATUS InstallVolumeHandle();
  EFI_HANDLE VolumeHandle() const { return VolumeHandle_; }
  // An image handle for a file of the volume that the platform started
  // itself (the Setup driver): Loaded Image only, not startable here.
  EFI_HANDLE AddDispatchedImage(const EFI_GUID &FileGuid);

  EFI_STATUS LoadImage(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle,
                       const EFI_DEVICE_PATH_PROTOCOL *DevicePath, const VOID *SourceBuffer,
                       UINTN SourceSize, EFI_HANDLE *ImageHandle);
  EFI_STATUS StartImage(EFI_HANDLE ImageHandle, UINTN *ExitDataSize, CHAR16 **ExitData);
  EFI_STATUS UnloadImage(EFI_HANDLE ImageHandle);

  const std::vector<std::unique_ptr<LoadedImage>> &Images() const { return Images_; }
  const LoadedImage *Find(EFI_HANDLE ImageHandle) const;

 private:
  EFI_STATUS FileFromPath(const EFI_DEVICE_PATH_PROTOCOL *DevicePath, EFI_GUID *FileGuid) const;
  LoadedImage *NewImage(const EFI_GUID &FileGuid, EFI_HANDLE Parent);
  LoadedImage *FindMutable(EFI_HANDLE ImageHandle) const;

  ProtocolDatabase &Protocols_;
  const FirmwareVolume &Volume_;
  FaultLog &Faults_;
  EFI_SYSTEM_TABLE *SystemTable_ = nullptr;
  EFI_HANDLE VolumeHandle_ = nullptr;
  std::vector<UINT8> VolumePath_;  // installed on VolumeHandle_
  std::vector<std::unique_ptr<LoadedImage>> Images_;
};

}  // namespace emu
