// Device paths as the emulator reads and builds them: byte vectors of UEFI
// nodes ending with the end-of-entire-path node.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/DevicePath.h"

namespace emu {

// Paths longer than this are taken as malformed.
inline constexpr std::size_t kMaxDevicePathSize = 64 * 1024;

// The size through the end-of-entire-path node; none for a null path, a
// node shorter than its header, an end node whose Length is not 4, or a
// path longer than kMaxDevicePathSize.
std::optional<std::size_t> DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL *Path);

// The bytes of a well-formed path, end node included; empty otherwise.
std::vector<UINT8> DevicePathBytes(const EFI_DEVICE_PATH_PROTOCOL *Path);

// The offset of the last node before the end node of a well-formed path
// that has one; none otherwise.
std::optional<std::size_t> LastNodeOffset(const std::vector<UINT8> &Path);

// One node followed by the end node.
std::vector<UINT8> FirmwareVolumePath(const EFI_GUID &VolumeName);  // MEDIA_PIWG_FW_VOL_DP
std::vector<UINT8> FirmwareFilePath(const EFI_GUID &FileName);      // MEDIA_PIWG_FW_FILE_DP

// The whole of First but its end node, then the whole of Second.
std::vector<UINT8> AppendDevicePath(const std::vector<UINT8> &First, const std::vector<UINT8> &Second);

inline const EFI_DEVICE_PATH_PROTOCOL *AsDevicePath(const std::vector<UINT8> &Bytes) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Bytes.data());
}

}  // namespace emu
