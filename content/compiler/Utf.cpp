/*
 * Converts text between UTF-8 and 16-bit units. Decoding stops at the first sequence it cannot
 * represent and reports the kind of error with its byte offset; the text decoded up to there stays
 * in the result. Encoding has no failure path and handles each unit by itself.
 */
#include "content/compiler/Utf.h"

namespace setupcc {

namespace {

// Length of the sequence that a lead byte opens, and the payload bits of
// the lead byte; 0 for a byte that opens no sequence.
size_t SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

constexpr uint32_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
// Smallest code point each length may carry, indexed by length like the masks. It rejects overlong
// forms: C0 80 decodes to 0, below the 0x80 required of two bytes.
constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};

}  // namespace

Ucs2Result Utf8ToUcs2(std::string_view utf8) {
  Ucs2Result result;
  size_t i = 0;
  while (i < utf8.size()) {
    uint8_t lead = static_cast<uint8_t>(utf8[i]);
    size_t length = SequenceLength(lead);
    bool ok = length != 0 && i + length <= utf8.size();
    uint32_t code = ok ? (lead & kLeadMask[length]) : 0;
    for (size_t k = 1; ok && k < length; ++k) {
      uint8_t next = static_cast<uint8_t>(utf8[i + k]);
      ok = (next & 0xC0) == 0x80;
      // For C3 A9 the lead leaves 3, and 3 shifted by six bits joined with 0x29 gives 0xE9.
      code = (code << 6) | (next & 0x3F);
    }
    ok = ok && code >= kSmallest[length] && !(code >= 0xD800 && code <= 0xDFFF) && code <= 0x10FFFF;
    if (!ok) {
      result.error = Utf8Error::Malformed;
      result.errorOffset = i;
      return result;
    }
    if (code > 0xFFFF) {
      result.error = Utf8Error::OutsideUcs2;
      result.errorOffset = i;
      result.codePoint = code;
      return result;
    }
    result.text.push_back(static_cast<char16_t>(code));
    i += length;
  }
  return result;
}

// Surrogate units are not paired; each becomes a three-byte sequence, which Utf8ToUcs2 would
// refuse as malformed.
std::string Ucs2ToUtf8(std::u16string_view ucs2) {
  std::string out;
  for (char16_t unit : ucs2) {
    uint32_t c = unit;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace setupcc
