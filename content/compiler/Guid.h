// GUIDs as the packages store them: sixteen bytes in EFI_GUID memory order
// (the first three fields little-endian, the last eight bytes as written).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace setupcc {

struct Guid {
  std::array<uint8_t, 16> bytes{};

  bool operator==(const Guid &) const = default;
};

// Parses the registry form 4D2B0B66-3C1E-4115-B810-30EF8669EB08.
std::optional<Guid> ParseGuid(std::string_view text);
// True when text starts with a GUID in registry form.
bool StartsWithGuid(std::string_view text);
// The registry form, upper case.
std::string FormatGuid(const Guid &guid);

}  // namespace setupcc
