// UCS-2 text of the firmware interfaces, seen from the host.
#pragma once

#include <string>
#include <string_view>

#include "platform/UefiBaseType.h"

namespace emu {

// UTF-8 of UCS-2 units; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromUcs2(std::u16string_view Text);

// The text in double quotes as UTF-8, with quotes and backslashes escaped
// and control characters written as \xNN, for listings a script reads.
std::string QuotedUtf8(std::u16string_view Text);

// The units of a NUL-terminated string, reading at most MaxUnits of them.
std::u16string_view Ucs2View(const CHAR16 *Text, std::size_t MaxUnits = 1000000);

}  // namespace emu
