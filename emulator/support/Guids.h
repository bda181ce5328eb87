// GUIDs as the emulator handles them: ordering for maps, text form, and
// the names of the GUIDs that the platform headers define.
#pragma once

#include <cstring>
#include <string>

#include "platform/UefiBaseType.h"

namespace emu {

struct GuidLess {
  bool operator()(const EFI_GUID &A, const EFI_GUID &B) const {
    return std::memcmp(&A, &B, sizeof(EFI_GUID)) < 0;
  }
};

// "09576E91-6D3F-11D2-8E39-00A0C969723B": the registry form, upper case.
std::string FormatGuid(const EFI_GUID &Guid);

// The name of a GUID that a platform header defines, without its "g" prefix
// and "Guid" suffix ("EfiDevicePathProtocol"), or null for any other GUID.
const char *KnownGuidName(const EFI_GUID &Guid);

// The name when known, else the registry form.
std::string DescribeGuid(const EFI_GUID &Guid);

}  // namespace emu
