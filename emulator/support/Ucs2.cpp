/*
 * Converts text between UCS-2 and UTF-8. Towards UTF-8, surrogate pairs are joined first and
 * AppendUtf8 then encodes one character at a time. From UTF-8, DecodeSequence checks and decodes
 * one sequence at a time, and the first fault ends the conversion. QuotedUtf8 escapes the result
 * of the first direction for listings.
 */
#include "emulator/support/Ucs2.h"

#include "emulator/support/Hex.h"

namespace emu {
namespace {

void AppendUtf8(std::string &Out, char32_t Code) {
  if (Code < 0x80) {
    Out += (char)Code;
  } else if (Code < 0x800) {
    // The lead byte carries the high bits and the next byte the low six: U+00E9 becomes 0xC0 | 3 =
    // 0xC3, then 0x80 | 0x29 = 0xA9.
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

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The length of the sequence that a lead byte opens, 0 for a byte that
// opens none; the lead byte's payload bits; the smallest character of each
// length (anything below is an overlong form).
std::size_t SequenceLength(unsigned char Lead) {
  if (Lead < 0x80) {
    return 1;
  }
  if ((Lead & 0xE0) == 0xC0) {
    return 2;
  }
  if ((Lead & 0xF0) == 0xE0) {
    return 3;
  }
  return (Lead & 0xF8) == 0xF0 ? 4 : 0;
}
// Both tables are indexed by sequence length; entry 0 is a filler, as DecodeSequence returns
// before it looks up a length of 0.
constexpr char32_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};

// The character of the sequence at Utf8[At] and its length; length 0 for
// a malformed sequence.
std::size_t DecodeSequence(std::string_view Utf8, std::size_t At, char32_t *Code) {
  const std::size_t Length = SequenceLength((unsigned char)Utf8[At]);
  // The second test refuses a sequence cut off by the end of the text, so the loop below stays
  // within Utf8.
  if (Length == 0 || At + Length > Utf8.size()) {
    return 0;
  }
  char32_t Value = (unsigned char)Utf8[At] & kLeadMask[Length];
  for (std::size_t Index = 1; Index < Length; Index++) {
    const unsigned char Next = (unsigned char)Utf8[At + Index];
    if ((Next & 0xC0) != 0x80) {
      return 0;
    }
    Value = Value << 6 | (Next & 0x3F);
  }
  // The bytes C0 80 decode to 0, below the 0x80 that two bytes must reach, and are refused as
  // overlong. Four bytes can hold values past 0x10FFFF, hence the last test.
  if (Value < kSmallest[Length] || (Value >= 0xD800 && Value <= 0xDFFF) || Value > 0x10FFFF) {
    return 0;
  }
  *Code = Value;
  return Length;
}

}  // namespace

std::string Utf8FromUcs2(std::u16string_view Text) {
  std::string Out;
  for (std::size_t Index = 0; Index < Text.size(); Index++) {
    char16_t Unit = Text[Index];
    if (IsHighSurrogate(Unit) && Index + 1 < Text.size() && IsLowSurrogate(Text[Index + 1])) {
      // Each surrogate holds ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      char32_t Code = 0x10000 + (((char32_t)Unit - 0xD800) << 10) + (Text[Index + 1] - 0xDC00);
      AppendUtf8(Out, Code);
      // Skips the low surrogate, which would otherwise be taken for an unpaired one on the next
      // pass.
      Index++;
    } else if (IsHighSurrogate(Unit) || IsLowSurrogate(Unit)) {
      AppendUtf8(Out, kReplacementCharacter);
    } else {
      AppendUtf8(Out, Unit);
    }
  }
  return Out;
}

Ucs2FromUtf8Result Ucs2FromUtf8(std::string_view Utf8) {
  Ucs2FromUtf8Result Result;
  std::size_t At = 0;
  while (At < Utf8.size()) {
    char32_t Code = 0;
    const std::size_t Length = DecodeSequence(Utf8, At, &Code);
    if (Length == 0 || Code > 0xFFFF) {
      Result.Fault = Length == 0 ? Utf8Fault::Malformed : Utf8Fault::OutsideUcs2;
      Result.FaultOffset = At;
      Result.CodePoint = Length == 0 ? 0 : Code;
      // Drops what was converted so far, so that a caller never gets part of a text along with a
      // fault.
      Result.Text.clear();
      return Result;
    }
    Result.Text.push_back((char16_t)Code);
    At += Length;
  }
  return Result;
}

// The view points into the caller's text and must not outlive it. Null gives an empty view.
std::u16string_view Ucs2View(const CHAR16 *Text, std::size_t MaxUnits) {
  if (Text == nullptr) {
    return {};
  }
  std::size_t Length = 0;
  // The limit is tested before the unit is read, so Text[MaxUnits] is never touched.
  while (Length < MaxUnits && Text[Length] != 0) {
    Length++;
  }
  return std::u16string_view(Text, Length);
}

std::string QuotedUtf8(std::u16string_view Text) {
  std::string Out = "\"";
  // Going byte by byte is enough, as the bytes of a longer UTF-8 sequence are all 0x80 or above
  // and match neither a quote nor a backslash.
  for (char C : Utf8FromUcs2(Text)) {
    if (C == '"' || C == '\\') {
      Out += '\\';
      // Where char is signed, bytes from 0x80 up are negative; the cast keeps them from passing as
      // control characters. A tab becomes \x09.
      Out += C;
    } else if (static_cast<unsigned char>(C) < 0x20) {
      Out += "\\x" + HexDigits(static_cast<unsigned char>(C), 2);
    } else {
      Out += C;
    }
  }
  return Out + "\"";
}

}  // namespace emu
