/*
 * Builds upper-case hexadecimal text, with HexDigits making the digits for the other two
 * functions.
 */
#include "emulator/support/Hex.h"

namespace emu {

std::string HexDigits(uint64_t Value, unsigned MinDigits) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  unsigned Count = 1;
  // Zero still counts as one digit, and the limit of 16 keeps the shift below 64, where it would
  // be undefined. 0x2A counts two digits, so a MinDigits of 4 adds two zeros.
  while (Count < 16 && (Value >> (4 * Count)) != 0) {
    Count++;
  }
  std::string Text(MinDigits > Count ? MinDigits - Count : 0, '0');
  for (unsigned Index = Count; Index > 0; Index--) {
    Text += Digits[(Value >> (4 * (Index - 1))) & 0x0F];
  }
  return Text;
}

std::string HexNumber(uint64_t Value, unsigned MinDigits) {
  std::string Text = "0x";
  Text += HexDigits(Value, MinDigits);
  return Text;
}

std::string HexAddress(const void *Address) { return HexNumber(reinterpret_cast<uintptr_t>(Address)); }

}  // namespace emu
