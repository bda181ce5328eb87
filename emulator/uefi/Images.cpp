/*
 * Emulates image loading with callable entry points in place of executable files. A FirmwareVolume
 * maps file GUIDs to entries; LoadImage works out a GUID from a buffer or a device path, and
 * NewImage creates the record and installs its loaded-image protocol. StartImage then calls the
 * entry. NewImage copies the volume handle and system table as they are at that moment, so
 * InstallVolumeHandle has to run before images are created.
 */
#include "emulator/uefi/Images.h"

#include <algorithm>
#include <cstring>

#include "emulator/uefi/DevicePaths.h"

namespace emu {
namespace {

const char ImageMagic[8] = {'E', 'M', 'U', 'I', 'M', 'A', 'G', 'E'};

}  // namespace

FirmwareVolume::FirmwareVolume(const EFI_GUID &VolumeGuid)
    : VolumeGuid_(VolumeGuid), DevicePath_(FirmwareVolumePath(VolumeGuid)) {}

// A second Add for the same GUID replaces the entry, and a load status set on the old one goes
// with it.
void FirmwareVolume::Add(const EFI_GUID &FileGuid, std::string Name, ImageEntryPoint Entry) {
  Files_[FileGuid] = ImageFile{FileGuid, std::move(Name), std::move(Entry)};
}

// Does nothing for a GUID not yet added, so Add comes first.
void FirmwareVolume::SetLoadStatus(const EFI_GUID &FileGuid, EFI_STATUS Status) {
  auto Found = Files_.find(FileGuid);
  if (Found != Files_.end()) {
    Found->second.LoadStatus = Status;
  }
}

const ImageFile *FirmwareVolume::Find(const EFI_GUID &FileGuid) const {
  auto Found = Files_.find(FileGuid);
  return Found == Files_.end() ? nullptr : &Found->second;
}

// Builds the 24 bytes, an 8-byte mark and a 16-byte GUID, that LoadImage accepts as a source
// buffer.
std::vector<UINT8> ImageFileBytes(const EFI_GUID &FileGuid) {
  std::vector<UINT8> Bytes(ImageMagic, ImageMagic + sizeof(ImageMagic));
  const UINT8 *GuidBytes = reinterpret_cast<const UINT8 *>(&FileGuid);
  Bytes.insert(Bytes.end(), GuidBytes, GuidBytes + sizeof(EFI_GUID));
  return Bytes;
}

// ---------------------------------------------------------------------------

ImageLoader::ImageLoader(ProtocolDatabase &Protocols, const FirmwareVolume &Volume, FaultLog &Faults)
    : Protocols_(Protocols), Volume_(Volume), Faults_(Faults) {}
ImageLoader::~ImageLoader() = default;

EFI_STATUS ImageLoader::InstallVolumeHandle() {
  // The installed interface points into this vector, so its bytes must stay in place while the
  // protocol is installed.
  VolumePath_ = Volume_.DevicePath();
  return Protocols_.InstallProtocolInterface(&VolumeHandle_, &gEfiDevicePathProtocolGuid,
                                             EFI_NATIVE_INTERFACE, VolumePath_.data());
}

LoadedImage *ImageLoader::NewImage(const EFI_GUID &FileGuid, EFI_HANDLE Parent) {
  // Held on the heap because the protocol database and the protocol's own fields keep addresses
  // inside the record. Moving the pointer into Images_ leaves them valid.
  auto Image = std::make_unique<LoadedImage>();
  Image->FileGuid = FileGuid;
  Image->Parent = Parent;
  Image->FilePath = FirmwareFilePath(FileGuid);
  EFI_LOADED_IMAGE_PROTOCOL &Protocol = Image->Protocol;
  Protocol.Revision = 0x1000;
  Protocol.ParentHandle = Parent;
  Protocol.SystemTable = SystemTable_;
  Protocol.DeviceHandle = VolumeHandle_;
  Protocol.FilePath = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Image->FilePath.data());
  // There is no code in memory to describe, so base and size are those of the record itself.
  Protocol.ImageBase = Image.get();
  Protocol.ImageSize = sizeof(LoadedImage);
  Protocol.ImageCodeType = EfiBootServicesCode;
  Protocol.ImageDataType = EfiBootServicesData;
  if (EFI_ERROR(Protocols_.InstallProtocolInterface(&Image->Handle, &gEfiLoadedImageProtocolGuid,
                                                    EFI_NATIVE_INTERFACE, &Protocol))) {
    // The record is freed on return and does not enter Images_.
    return nullptr;
  }
  Images_.push_back(std::move(Image));
  return Images_.back().get();
}

EFI_HANDLE ImageLoader::AddDispatchedImage(const EFI_GUID &FileGuid) {
  LoadedImage *Image = NewImage(FileGuid, nullptr);
  if (Image == nullptr) {
    return nullptr;
  }
  // Counts as already running although no entry is called here: StartImage refuses the handle,
  // while LoadImage accepts it as a parent.
  Image->Started = true;
  return Image->Handle;
}

LoadedImage *ImageLoader::FindMutable(EFI_HANDLE ImageHandle) const {
  for (const auto &Image : Images_) {
    // A null handle matches no image. Unloaded images stay in the list, which is why StartImage
    // and UnloadImage also ask IsHandle.
    if (Image->Handle == ImageHandle && ImageHandle != nullptr) {
      return Image.get();
    }
  }
  return nullptr;
}

const LoadedImage *ImageLoader::Find(EFI_HANDLE ImageHandle) const { return FindMutable(ImageHandle); }

// The file GUID of a path "<volume path> <firmware file node> <end>".
EFI_STATUS ImageLoader::FileFromPath(const EFI_DEVICE_PATH_PROTOCOL *DevicePath, EFI_GUID *FileGuid) const {
  std::vector<UINT8> Path = DevicePathBytes(DevicePath);
  if (Path.empty()) {
    Faults_.Record(FaultArea::Images, "LoadImage of a malformed device path");
    return EFI_INVALID_PARAMETER;
  }
  std::optional<std::size_t> Last = LastNodeOffset(Path);
  if (!Last) {
    // The path is well formed but holds nothing except its end node, so no fault is recorded.
    return EFI_NOT_FOUND;
  }
  const auto *Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Path.data() + *Last);
  const std::vector<UINT8> &Volume = Volume_.DevicePath();
  // The volume path without its end node: 24 - 4 = 20 bytes. The file node must therefore start at
  // offset 20, right behind an exact copy of the volume's node. Testing the offset first also
  // ensures that Path has the 20 bytes std::equal reads.
  std::size_t VolumeBody = Volume.size() - sizeof(EFI_DEVICE_PATH_PROTOCOL);
  bool BelowVolume = *Last == VolumeBody && std::equal(Volume.begin(), Volume.begin() + VolumeBody, Path.begin());
  if (!BelowVolume || Node->Type != MEDIA_DEVICE_PATH || Node->SubType != MEDIA_PIWG_FW_FILE_DP ||
      DevicePathNodeLength(Node) != sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH)) {
    return EFI_NOT_FOUND;
  }
  // Copied bytewise, since the GUID's place in a packed path need not be aligned.
  std::memcpy(FileGuid, Path.data() + *Last + sizeof(EFI_DEVICE_PATH_PROTOCOL), sizeof(EFI_GUID));
  return EFI_SUCCESS;
}

EFI_STATUS ImageLoader::LoadImage(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle,
                                  const EFI_DEVICE_PATH_PROTOCOL *DevicePath, const VOID *SourceBuffer,
                                  UINTN SourceSize, EFI_HANDLE *ImageHandle) {
  // The parent has to be an image of this loader, so the first one comes from AddDispatchedImage.
  if (ImageHandle == nullptr || FindMutable(ParentImageHandle) == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_GUID FileGuid{};
  // A source buffer takes precedence, and DevicePath is then not looked at. Its size must be
  // exactly 24 bytes.
  if (SourceBuffer != nullptr) {
    if (SourceSize != sizeof(ImageMagic) + sizeof(EFI_GUID) ||
        std::memcmp(SourceBuffer, ImageMagic, sizeof(ImageMagic)) != 0) {
      return EFI_LOAD_ERROR;
    }
    std::memcpy(&FileGuid, static_cast<const UINT8 *>(SourceBuffer) + sizeof(ImageMagic), sizeof(EFI_GUID));
  } else if (DevicePath != nullptr) {
    EFI_STATUS Status = FileFromPath(DevicePath, &FileGuid);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  } else {
    return EFI_NOT_FOUND;
  }
  const ImageFile *File = Volume_.Find(FileGuid);
  if (File == nullptr) {
    return EFI_NOT_FOUND;
  }
  // Checked before NewImage, so a file set to fail leaves no handle behind.
  if (EFI_ERROR(File->LoadStatus)) {
    return File->LoadStatus;
  }
  LoadedImage *Image = NewImage(FileGuid, ParentImageHandle);
  if (Image == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  *ImageHandle = Image->Handle;
  return EFI_SUCCESS;
}

EFI_STATUS ImageLoader::StartImage(EFI_HANDLE ImageHandle, UINTN *ExitDataSize, CHAR16 **ExitData) {
  LoadedImage *Image = FindMutable(ImageHandle);
  if (Image == nullptr || Image->Started || !Protocols_.IsHandle(ImageHandle)) {
    return EFI_INVALID_PARAMETER;
  }
  const ImageFile *File = Volume_.Find(Image->FileGuid);
  // Set before the entry runs, so an entry that tries to start or unload its own handle is
  // refused. It is not reset afterwards: an image starts once, even if its entry fails.
  Image->Started = true;
  if (ExitDataSize != nullptr) {
    *ExitDataSize = 0;
  }
  if (ExitData != nullptr) {
    *ExitData = nullptr;
  }
  // The entry may load further images and make Images_ grow; Image stays valid because the vector
  // holds pointers to the records.
  Image->ExitStatus = File->Entry(ImageHandle, SystemTable_);
  return Image->ExitStatus;
}

EFI_STATUS ImageLoader::UnloadImage(EFI_HANDLE ImageHandle) {
  LoadedImage *Image = FindMutable(ImageHandle);
  if (Image == nullptr || !Protocols_.IsHandle(ImageHandle)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Image->Started) {
    return EFI_UNSUPPORTED;  // no emulated image has an unload function
  }
  // Removes the protocol but keeps the record, so Find can still return it for this handle.
  return Protocols_.UninstallProtocolInterface(ImageHandle, &gEfiLoadedImageProtocolGuid, &Image->Protocol);
}

}  // namespace emu
