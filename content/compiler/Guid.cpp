/*
 * Converts GUIDs between their 36-character text and the sixteen stored bytes. Parsing checks the
 * shape of the whole text first and then reads fields at fixed positions, so the field reader can
 * do without checks of its own. Formatting applies the same byte order in reverse.
 */
#include "content/compiler/Guid.h"

#include <cstdio>

namespace setupcc {

namespace {

constexpr size_t kGuidTextLength = 36;
constexpr size_t kDashes[] = {8, 13, 18, 23};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDash(size_t index) {
  for (size_t dash : kDashes) {
    if (index == dash) return true;
  }
  return false;
}

// The caller must have checked the digits: the -1 that HexValue gives for another character would
// wrap to a huge number here.
uint64_t HexField(std::string_view text, size_t first, size_t count) {
  uint64_t value = 0;
  for (size_t i = first; i < first + count; ++i) {
    value = value * 16 + static_cast<uint64_t>(HexValue(text[i]));
  }
  return value;
}

}  // namespace

// Looks at the first 36 characters only; whatever follows them is accepted, which is why ParseGuid
// also tests the length.
bool StartsWithGuid(std::string_view text) {
  if (text.size() < kGuidTextLength) return false;
  for (size_t i = 0; i < kGuidTextLength; ++i) {
    bool ok = IsDash(i) ? text[i] == '-' : HexValue(text[i]) >= 0;
    if (!ok) return false;
  }
  return true;
}

std::optional<Guid> ParseGuid(std::string_view text) {
  if (text.size() != kGuidTextLength || !StartsWithGuid(text)) {
    return std::nullopt;
  }
  Guid guid;
  uint64_t data1 = HexField(text, 0, 8);
  uint64_t data2 = HexField(text, 9, 4);
  uint64_t data3 = HexField(text, 14, 4);
  // Lowest byte first: 4D2B0B66 is stored as 66 0B 2B 4D.
  for (int i = 0; i < 4; ++i) guid.bytes[i] = static_cast<uint8_t>(data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) guid.bytes[4 + i] = static_cast<uint8_t>(data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) guid.bytes[6 + i] = static_cast<uint8_t>(data3 >> (8 * i));
  guid.bytes[8] = static_cast<uint8_t>(HexField(text, 19, 2));
  guid.bytes[9] = static_cast<uint8_t>(HexField(text, 21, 2));
  for (int i = 0; i < 6; ++i) {
    guid.bytes[10 + i] = static_cast<uint8_t>(HexField(text, 24 + 2 * static_cast<size_t>(i), 2));
  }
  return guid;
}

std::string FormatGuid(const Guid &guid) {
  const auto &b = guid.bytes;
  char text[kGuidTextLength + 1];
  // The indexes of the first three fields run backwards to undo the little-endian order.
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[3],
                b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

}  // namespace setupcc
