#include "emulator/services/PasswordPolicy.h"

namespace {

enum CHARACTER_CLASS { ClassOther, ClassSymbol, ClassNumber, ClassUpper, ClassLower, ClassSpace, ClassControl };

CHARACTER_CLASS ClassOf(CHAR16 Character) {
  if (Character < 0x20 || Character == 0x7F) {
    return ClassControl;
  }
  if (Character == u' ') {
    return ClassSpace;
  }
  if (Character >= u'0' && Character <= u'9') {
    return ClassNumber;
  }
  if (Character >= u'A' && Character <= u'Z') {
    return ClassUpper;
  }
  if (Character >= u'a' && Character <= u'z') {
    return ClassLower;
  }
  return Character < 0x7F ? ClassSymbol : ClassOther;
}

// A requirement: the class that meets it and the breach when none does.
struct REQUIREMENT {
  BOOLEAN PASSWORD_POLICY::*Required;
  CHARACTER_CLASS Class;
  UINT32 Breach;
};

const REQUIREMENT Requirements[] = {
    {&PASSWORD_POLICY::SymbolRequired, ClassSymbol, PASSWORD_BREACH_NO_SYMBOL},
    {&PASSWORD_POLICY::NumberRequired, ClassNumber, PASSWORD_BREACH_NO_NUMBER},
    {&PASSWORD_POLICY::UpperRequired, ClassUpper, PASSWORD_BREACH_NO_UPPER},
    {&PASSWORD_POLICY::LowerRequired, ClassLower, PASSWORD_BREACH_NO_LOWER},
};

}  // namespace

VOID ReadPasswordPolicy(const UINT8 *Options, UINTN Size, PASSWORD_POLICY *Policy) {
  UINT8 Bytes[SECURITY_OPTIONS_SIZE] = {};
  for (UINTN Index = 0; Options != NULL && Index < Size && Index < SECURITY_OPTIONS_SIZE; Index++) {
    Bytes[Index] = Options[Index];
  }
  UINT16 Minimum = (UINT16)(Bytes[0] | (Bytes[1] << 8));
  if (Minimum < PASSWORD_MIN_LENGTH_LOW) {
    Minimum = PASSWORD_MIN_LENGTH_LOW;
  } else if (Minimum > PASSWORD_MIN_LENGTH_HIGH) {
    Minimum = PASSWORD_MIN_LENGTH_HIGH;
  }
  Policy->MinimumLength = Minimum;
  Policy->SymbolRequired = Bytes[2] != 0;
  Policy->NumberRequired = Bytes[3] != 0;
  Policy->UpperRequired = Bytes[4] != 0;
  Policy->LowerRequired = Bytes[5] != 0;
  Policy->SpacesAllowed = Bytes[6] != 0;
}

UINT32 PasswordPolicyBreaches(const CHAR16 *Password, UINTN Length, const PASSWORD_POLICY *Policy) {
  UINT32 Breaches = 0;
  BOOLEAN Seen[ClassControl + 1] = {};
  for (UINTN Index = 0; Password != NULL && Index < Length; Index++) {
    Seen[ClassOf(Password[Index])] = TRUE;
  }
  if (Length < Policy->MinimumLength) {
    Breaches |= PASSWORD_BREACH_TOO_SHORT;
  }
  if (Length > PASSWORD_MAX_CHARS) {
    Breaches |= PASSWORD_BREACH_TOO_LONG;
  }
  for (const REQUIREMENT &Rule : Requirements) {
    if (Policy->*Rule.Required && !Seen[Rule.Class]) {
      Breaches |= Rule.Breach;
    }
  }
  if (Seen[ClassSpace] && !Policy->SpacesAllowed) {
    Breaches |= PASSWORD_BREACH_SPACE;
  }
  if (Seen[ClassControl]) {
    Breaches |= PASSWORD_BREACH_NOT_PRINTABLE;
  }
  return Breaches;
}
