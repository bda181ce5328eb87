#include "emulator/support/Hex.h"

namespace emu {

std::string HexDigits(uint64_t Value, unsigned MinDigits) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string Text;
  do {
    Text.insert(Text.begin(), Digits[Value & 0x0F]);
    Value >>= 4;
  } while (Value != 0);
  if (Text.size() < MinDigits) {
    Text.insert(0, MinDigits - Text.size(), '0');
  }
  return Text;
}

std::string HexNumber(uint64_t Value, unsigned MinDigits) { return "0x" + HexDigits(Value, MinDigits); }

std::string HexAddress(const void *Address) { return HexNumber(reinterpret_cast<uintptr_t>(Address)); }

}  // namespace emu
