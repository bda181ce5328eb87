#include "emulator/smm/SmmFeatureByte.h"

namespace emu {
namespace {

bool IsCodeCharacter(char16_t Unit) {
  return (Unit >= u'0' && Unit <= u'9') || (Unit >= u'A' && Unit <= u'Z') || (Unit >= u'a' && Unit <= u'z');
}

int HexDigit(char16_t Unit) {
  if (Unit >= u'0' && Unit <= u'9') {
    return Unit - u'0';
  }
  if (Unit >= u'A' && Unit <= u'F') {
    return Unit - u'A' + 10;
  }
  return -1;
}

// The check of Body, or -1 when Body has a character outside the codes or
// no code at all.
int BodyCheck(std::u16string_view Body) {
  unsigned Sum = 0;
  bool AnyCode = false;
  for (char16_t Unit : Body) {
    if (IsCodeCharacter(Unit)) {
      Sum += Unit;
      AnyCode = true;
    } else if (Unit != u' ') {
      return -1;
    }
  }
  return AnyCode ? (int)(Sum % 256) : -1;
}

}  // namespace

bool FeatureByteIsValid(std::u16string_view Text) {
  if (Text.empty()) {
    return true;
  }
  if (Text.size() < 4 || Text[Text.size() - 3] != u'.') {
    return false;
  }
  const int High = HexDigit(Text[Text.size() - 2]);
  const int Low = HexDigit(Text[Text.size() - 1]);
  const int Check = BodyCheck(Text.substr(0, Text.size() - 3));
  return High >= 0 && Low >= 0 && Check >= 0 && Check == High * 16 + Low;
}

}  // namespace emu
