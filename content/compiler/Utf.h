// UTF-8 source text to the UCS-2 units that string packages hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace setupcc {

enum class Utf8Error { None, Malformed, OutsideUcs2 };

struct Ucs2Result {
  std::u16string text;
  Utf8Error error = Utf8Error::None;
  size_t errorOffset = 0;     // byte offset of the offending sequence
  uint32_t codePoint = 0;     // for OutsideUcs2
};

Ucs2Result Utf8ToUcs2(std::string_view utf8);
std::string Ucs2ToUtf8(std::u16string_view ucs2);

}  // namespace setupcc
