// setup_publication_layout: prints, from the package blocks that the host
// build compiles, the five package lists that the Setup driver publishes,
// as the driver assembles them: list header, the blocks' packages in
// argument order, end package; in the order of publication. The firmware
// test compares these lines with what the real HII Database reports.
//
//   LIST <list GUID> <PackageLength>
//   PACKAGE <list GUID> <type> <length>     one per package, end package last
//   DEVICEPATH <list GUID> <hex bytes>      the device path on the handle
//                                           the list is registered with
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "content/SetupContent.h"
#include "emulator/support/Guids.h"
#include "platform/DevicePath.h"
#include "platform/HiiPackage.h"
#include "platform/SetupProtocols.h"

namespace {

struct PackageRecord {
  unsigned Type;
  uint32_t Length;
};

struct ListLayout {
  const EFI_GUID *Guid;
  std::vector<const UINT8 *> Blocks;
  bool HasDriverHandle;  // form sets: a handle with a vendor device path
};

#pragma pack(push, 1)
struct FormSetDevicePath {
  VENDOR_DEVICE_PATH Vendor;
  EFI_DEVICE_PATH_PROTOCOL End;
};
#pragma pack(pop)
static_assert(sizeof(FormSetDevicePath) == 24);

std::vector<PackageRecord> PackagesOf(const UINT8 *Block) {
  std::vector<PackageRecord> Packages;
  const uint32_t BlockLength = PackageBlockLength(Block);
  for (uint32_t Offset = 4; Offset + 4 <= BlockLength;) {
    const UINT8 *Header = Block + Offset;
    const uint32_t Length = Header[0] | (Header[1] << 8) | (Header[2] << 16);
    if (Length < 4 || Offset + Length > BlockLength) {
      std::fprintf(stderr, "malformed package block at offset %u\n", Offset);
      break;
    }
    Packages.push_back({Header[3], Length});
    Offset += Length;
  }
  return Packages;
}

void PrintGuid(const EFI_GUID &Guid) { std::printf("%s", emu::FormatGuid(Guid).c_str()); }

void PrintPackage(const EFI_GUID &Guid, unsigned Type, uint32_t Length) {
  std::printf("PACKAGE ");
  PrintGuid(Guid);
  std::printf(" 0x%X %u\n", Type, Length);
}

// The list's PackageLength: the 20-byte header, every block without its
// own Length field, and the 4-byte end package.
uint32_t ListLength(const ListLayout &List) {
  uint32_t Total = 0;
  for (const UINT8 *Block : List.Blocks) {
    Total += PackageBlockLength(Block) - 4;
  }
  return Total + sizeof(EFI_HII_PACKAGE_LIST_HEADER) + sizeof(EFI_HII_PACKAGE_HEADER);
}

// The form set's device path: a hardware vendor node whose GUID is the
// form-set GUID, then the end-of-entire-path node.
void PrintDevicePath(const EFI_GUID &Guid) {
  FormSetDevicePath Path = {};
  Path.Vendor.Header = {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}};
  Path.Vendor.Guid = Guid;
  Path.End = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {sizeof(EFI_DEVICE_PATH_PROTOCOL), 0}};
  UINT8 Bytes[sizeof(Path)];
  std::memcpy(Bytes, &Path, sizeof(Path));
  std::printf("DEVICEPATH ");
  PrintGuid(Guid);
  std::printf(" ");
  for (UINT8 Byte : Bytes) {
    std::printf("%02X", Byte);
  }
  std::printf("\n");
}

void PrintList(const ListLayout &List) {
  std::printf("LIST ");
  PrintGuid(*List.Guid);
  std::printf(" %u\n", ListLength(List));
  for (const UINT8 *Block : List.Blocks) {
    for (const PackageRecord &Package : PackagesOf(Block)) {
      PrintPackage(*List.Guid, Package.Type, Package.Length);
    }
  }
  PrintPackage(*List.Guid, EFI_HII_PACKAGE_END, sizeof(EFI_HII_PACKAGE_HEADER));
  if (List.HasDriverHandle) {
    PrintDevicePath(*List.Guid);
  }
}

}  // namespace

int main() {
  const ListLayout Lists[] = {
      {&gUefiDriversFormSetGuid, {SetupStringBlock, UefiDriversFormBlock}, true},
      {&gAdvancedFormSetGuid, {SetupStringBlock, AdvancedFormBlock}, true},
      {&gSecurityFormSetGuid, {SetupStringBlock, SecurityFormBlock}, true},
      {&gMainFormSetGuid, {SetupStringBlock, MainFormBlock}, true},
      {&gSetupStringsPackageListGuid, {SetupStringBlock}, false},
  };
  for (const ListLayout &List : Lists) {
    PrintList(List);
  }
  return 0;
}
