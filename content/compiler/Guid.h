// GUIDs as the packages store them: sixteen bytes in EFI_GUID memory order
// (the first three fields little-endian, the last eight bytes as written).
// The text forms are the host support library's; this is the compiler's
// byte record of them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "emulator/support/Guids.h"

namespace setupcc {

struct Guid {
  std::array<uint8_t, 16> bytes{};

  bool operator==(const Guid &) const = default;
};
static_assert(sizeof(Guid) == sizeof(EFI_GUID));

inline EFI_GUID ToEfiGuid(const Guid &guid) {
  EFI_GUID efi;
  std::memcpy(&efi, guid.bytes.data(), sizeof efi);
  return efi;
}

inline Guid FromEfiGuid(const EFI_GUID &efi) {
  Guid guid;
  std::memcpy(guid.bytes.data(), &efi, sizeof efi);
  return guid;
}

// Reads exactly a GUID in registry form, 4D2B0B66-3C1E-4115-B810-30EF8669EB08.
inline std::optional<Guid> ParseGuid(std::string_view text) {
  EFI_GUID efi;
  if (!emu::ParseGuid(text, &efi)) return std::nullopt;
  return FromEfiGuid(efi);
}

// The registry form, upper case.
inline std::string FormatGuid(const Guid &guid) { return emu::FormatGuid(ToEfiGuid(guid)); }

}  // namespace setupcc
