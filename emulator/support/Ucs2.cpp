#include "emulator/support/Ucs2.h"

#include <cstdio>

namespace emu {
namespace {

void AppendUtf8(std::string &Out, char32_t Code) {
  if (Code < 0x80) {
    Out += (char)Code;
  } else if (Code < 0x800) {
    Out += (char)(0xC0 | (Code >> 6));
    Out += (char)(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += (char)(0xE0 | (Code >> 12));
    Out += (char)(0x80 | ((Code >> 6) & 0x3F));
    Out += (char)(0x80 | (Code & 0x3F));
  } else {
    Out += (char)(0xF0 | (Code >> 18));
    Out += (char)(0x80 | ((Code >> 12) & 0x3F));
    Out += (char)(0x80 | ((Code >> 6) & 0x3F));
    Out += (char)(0x80 | (Code & 0x3F));
  }
}

bool IsHighSurrogate(char16_t Unit) { return Unit >= 0xD800 && Unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t Unit) { return Unit >= 0xDC00 && Unit <= 0xDFFF; }

}  // namespace

std::string Utf8FromUcs2(std::u16string_view Text) {
  std::string Out;
  for (std::size_t Index = 0; Index < Text.size(); Index++) {
    char16_t Unit = Text[Index];
    if (IsHighSurrogate(Unit) && Index + 1 < Text.size() && IsLowSurrogate(Text[Index + 1])) {
      char32_t Code = 0x10000 + (((char32_t)Unit - 0xD800) << 10) + (Text[Index + 1] - 0xDC00);
      AppendUtf8(Out, Code);
      Index++;
    } else if (IsHighSurrogate(Unit) || IsLowSurrogate(Unit)) {
      AppendUtf8(Out, 0xFFFD);
    } else {
      AppendUtf8(Out, Unit);
    }
  }
  return Out;
}

std::u16string_view Ucs2View(const CHAR16 *Text, std::size_t MaxUnits) {
  if (Text == nullptr) {
    return {};
  }
  std::size_t Length = 0;
  while (Length < MaxUnits && Text[Length] != 0) {
    Length++;
  }
  return std::u16string_view(Text, Length);
}

std::string QuotedUtf8(std::u16string_view Text) {
  std::string Out = "\"";
  for (char C : Utf8FromUcs2(Text)) {
    if (C == '"' || C == '\\') {
      Out += '\\';
      Out += C;
    } else if (static_cast<unsigned char>(C) < 0x20) {
      char Escape[8];
      std::snprintf(Escape, sizeof(Escape), "\\x%02X", static_cast<unsigned char>(C));
      Out += Escape;
    } else {
      Out += C;
    }
  }
  return Out + "\"";
}

}  // namespace emu
