#include "emulator/services/FeatureByte.h"

namespace {

BOOLEAN IsCodeCharacter(CHAR16 Unit) {
  return (Unit >= u'0' && Unit <= u'9') || (Unit >= u'A' && Unit <= u'Z') || (Unit >= u'a' && Unit <= u'z');
}

// The value of an upper-case hex digit, or -1.
INTN HexDigit(CHAR16 Unit) {
  if (Unit >= u'0' && Unit <= u'9') {
    return Unit - u'0';
  }
  if (Unit >= u'A' && Unit <= u'F') {
    return Unit - u'A' + 10;
  }
  return -1;
}

// The check of the Length units of Body, or -1 when Body has a character
// outside the codes or no code at all.
INTN BodyCheck(const CHAR16 *Body, UINTN Length) {
  UINTN Sum = 0;
  BOOLEAN AnyCode = FALSE;
  for (UINTN Index = 0; Index < Length; Index++) {
    if (IsCodeCharacter(Body[Index])) {
      Sum += Body[Index];
      AnyCode = TRUE;
    } else if (Body[Index] != u' ') {
      return -1;
    }
  }
  return AnyCode ? (INTN)(Sum % 256) : -1;
}

}  // namespace

BOOLEAN FeatureByteIsValid(const CHAR16 *Text, UINTN Length) {
  if (Length == 0) {
    return TRUE;
  }
  if (Text == NULL || Length < 4 || Text[Length - 3] != u'.') {
    return FALSE;
  }
  const INTN High = HexDigit(Text[Length - 2]);
  const INTN Low = HexDigit(Text[Length - 1]);
  const INTN Check = BodyCheck(Text, Length - 3);
  return High >= 0 && Low >= 0 && Check >= 0 && Check == High * 16 + Low;
}
