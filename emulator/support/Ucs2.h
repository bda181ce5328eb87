// UCS-2 text of the firmware interfaces and string packages, seen from the
// host, where text is UTF-8.
//
// Towards UTF-8 every unit becomes its character. A high surrogate followed
// by a low one stands for the character beyond U+FFFF that the pair
// encodes (some firmware text is UTF-16 in practice); a surrogate without
// its partner is no character at all and is shown as U+FFFD, the
// replacement character, so that the result is always valid UTF-8.
//
// From UTF-8 only characters of the Basic Multilingual Plane are taken,
// as that is all one UCS-2 unit holds; anything else is refused with the
// place of the fault, never replaced.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/UefiBaseType.h"

namespace emu {

// UTF-8 of UCS-2 units, by the rule above.
std::string Utf8FromUcs2(std::u16string_view Text);

enum class Utf8Fault {
  None,
  Malformed,    // not UTF-8: a stray or missing continuation byte, an overlong form, an encoded surrogate
  OutsideUcs2,  // valid UTF-8 of a character beyond U+FFFF
};

struct Ucs2FromUtf8Result {
  std::u16string Text;          // the whole text when Fault is None
  Utf8Fault Fault = Utf8Fault::None;
  std::size_t FaultOffset = 0;  // byte offset of the offending sequence
  char32_t CodePoint = 0;       // the character, for OutsideUcs2
};

Ucs2FromUtf8Result Ucs2FromUtf8(std::string_view Utf8);

// The text in double quotes as UTF-8, with quotes and backslashes escaped
// and control characters written as \xNN, for listings a script reads.
std::string QuotedUtf8(std::u16string_view Text);

// The units of a NUL-terminated string, reading at most MaxUnits of them.
std::u16string_view Ucs2View(const CHAR16 *Text, std::size_t MaxUnits = 1000000);

}  // namespace emu
