// Hexadecimal digits and numbers in the text of listings, faults and
// configuration strings.
#pragma once

#include <cstdint>
#include <string>

namespace emu {

// The value of one hex digit (0-9, a-f, A-F), or -1 for any other
// character. Takes char, char16_t and char32_t alike.
constexpr int HexDigitValue(char32_t Character) {
  if (Character >= U'0' && Character <= U'9') {
    return (int)(Character - U'0');
  }
  if (Character >= U'a' && Character <= U'f') {
    return (int)(Character - U'a') + 10;
  }
  if (Character >= U'A' && Character <= U'F') {
    return (int)(Character - U'A') + 10;
  }
  return -1;
}

// Upper-case digits of Value, at least MinDigits of them (zeros in front):
// HexDigits(0x2A, 4) is "002A".
std::string HexDigits(uint64_t Value, unsigned MinDigits = 1);

// The same after "0x": HexNumber(0x2A, 4) is "0x002A".
std::string HexNumber(uint64_t Value, unsigned MinDigits = 1);

// An address as a number: "0x7F3A2C001000".
std::string HexAddress(const void *Address);

}  // namespace emu
