/*
 * Measures, copies and builds device paths held as packed bytes. DevicePathSize does the
 * validating walk, and DevicePathBytes and LastNodeOffset rely on its result before they touch the
 * nodes. The builders return self-contained vectors that AppendDevicePath can join.
 */
#include "emulator/uefi/DevicePaths.h"

#include <cstring>

namespace emu {
namespace {

const UINT8 EndNode[4] = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};

std::vector<UINT8> GuidNodePath(UINT8 SubType, const EFI_GUID &Guid) {
  // The node length is the 4-byte header plus the 16-byte GUID, stored low byte first as 20, 0.
  // With the end node the path takes 24 bytes.
  std::vector<UINT8> Path = {MEDIA_DEVICE_PATH, SubType, 20, 0};
  const UINT8 *GuidBytes = reinterpret_cast<const UINT8 *>(&Guid);
  Path.insert(Path.end(), GuidBytes, GuidBytes + sizeof(EFI_GUID));
  Path.insert(Path.end(), EndNode, EndNode + sizeof(EndNode));
  return Path;
}

}  // namespace

std::optional<std::size_t> DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (Path == nullptr) {
    return std::nullopt;
  }
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(Path);
  std::size_t Offset = 0;
  while (Offset + sizeof(EFI_DEVICE_PATH_PROTOCOL) <= kMaxDevicePathSize) {
    const auto *Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Bytes + Offset);
    UINT16 Length = DevicePathNodeLength(Node);
    if (IsDevicePathEndEntire(Node)) {
      return Length == sizeof(EFI_DEVICE_PATH_PROTOCOL) ? std::optional(Offset + Length) : std::nullopt;
    }
    // A Length below 4, zero included, would let the walk stall or land inside a header.
    if (Length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
      return std::nullopt;
    }
    Offset += Length;
  }
  return std::nullopt;
}

std::vector<UINT8> DevicePathBytes(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  std::optional<std::size_t> Size = DevicePathSize(Path);
  if (!Size) {
    return {};
  }
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(Path);
  return std::vector<UINT8>(Bytes, Bytes + *Size);
}

std::optional<std::size_t> LastNodeOffset(const std::vector<UINT8> &Path) {
  if (Path.empty() || DevicePathSize(AsDevicePath(Path)) != Path.size() || Path.size() == sizeof(EndNode)) {
    return std::nullopt;
  }
  std::size_t Offset = 0;
  for (;;) {
    const auto *Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Path.data() + Offset);
    std::size_t Next = Offset + DevicePathNodeLength(Node);
    // The last node is the one whose end leaves room for just the end node. In a 44-byte path of
    // two 20-byte nodes, Next is 20 and then 40, so the result is 20.
    if (Next + sizeof(EndNode) == Path.size()) {
      return Offset;
    }
    Offset = Next;
  }
}

std::vector<UINT8> FirmwareVolumePath(const EFI_GUID &VolumeName) {
  return GuidNodePath(MEDIA_PIWG_FW_VOL_DP, VolumeName);
}

std::vector<UINT8> FirmwareFilePath(const EFI_GUID &FileName) {
  return GuidNodePath(MEDIA_PIWG_FW_FILE_DP, FileName);
}

std::vector<UINT8> AppendDevicePath(const std::vector<UINT8> &First, const std::vector<UINT8> &Second) {
  // A First shorter than four bytes, such as an empty one, has no end node to drop and is kept
  // whole.
  std::vector<UINT8> Path(First.begin(), First.end() - (First.size() >= sizeof(EndNode) ? sizeof(EndNode) : 0));
  Path.insert(Path.end(), Second.begin(), Second.end());
  return Path;
}

}  // namespace emu
