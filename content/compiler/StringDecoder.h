// Reads a string package back into its strings, keeping the header fields
// and the sequence of block types for checks of the layout.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "content/compiler/Bytes.h"
#include "content/compiler/StringModel.h"

namespace setupcc {

struct DecodedStringPackage {
  StringPackage package;
  uint32_t headerSize = 0;
  uint32_t stringInfoOffset = 0;
  std::array<uint16_t, 16> languageWindow{};
  std::vector<uint8_t> blockTypes;  // in order, the END block last
};

struct StringDecodeResult {
  std::optional<DecodedStringPackage> decoded;
  std::string error;  // empty on success
  size_t errorOffset = 0;
};

// Accepts the blocks UCS2 string, SKIP1, SKIP2 and END; the END block must
// be the package's last byte.
StringDecodeResult DecodeStringPackage(ByteView package);

}  // namespace setupcc
