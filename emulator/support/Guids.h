// GUIDs as the emulator and the content compiler handle them: ordering for
// maps, the registry form in both directions, and the names of the GUIDs
// that the platform headers define.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/UefiBaseType.h"

namespace emu {

struct GuidLess {
  bool operator()(const EFI_GUID &A, const EFI_GUID &B) const {
    return std::memcmp(&A, &B, sizeof(EFI_GUID)) < 0;
  }
};

// The registry form: 8-4-4-4-12 hex digits, "09576E91-6D3F-11D2-8E39-00A0C969723B".
inline constexpr std::size_t kGuidTextLength = 36;

// The registry form, upper case.
std::string FormatGuid(const EFI_GUID &Guid);

// Reads exactly a GUID in registry form, digits in either case; false (and
// *Guid untouched) for any other text.
bool ParseGuid(std::string_view Text, EFI_GUID *Guid);

// True when Text starts with a GUID in registry form (what follows is not
// looked at).
bool StartsWithGuid(std::string_view Text);

// The name of a GUID that a platform header defines, without its "g" prefix
// and "Guid" suffix ("EfiDevicePathProtocol"), or null for any other GUID.
const char *KnownGuidName(const EFI_GUID &Guid);

// The name when known, else the registry form.
std::string DescribeGuid(const EFI_GUID &Guid);

}  // namespace emu
