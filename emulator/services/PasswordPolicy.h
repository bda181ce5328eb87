// The password policy of the notebook's password service, as the stored
// KQ_SecurityOptions sets it: bytes 0-1 the minimum length (UINT16), bytes
// 2-5 a symbol, a number, an upper case and a lower case character
// required (non-zero: required), byte 6 spaces allowed (0: not allowed).
#pragma once

#include "platform/UefiBaseType.h"

#define SECURITY_OPTIONS_SIZE 16
// The lengths the form offers for the minimum; a stored value outside
// them counts as the nearest one.
#define PASSWORD_MIN_LENGTH_LOW 4
#define PASSWORD_MIN_LENGTH_HIGH 32
// The longest password the service takes, in characters.
#define PASSWORD_MAX_CHARS 32

struct PASSWORD_POLICY {
  UINT16 MinimumLength;
  BOOLEAN SymbolRequired;
  BOOLEAN NumberRequired;
  BOOLEAN UpperRequired;
  BOOLEAN LowerRequired;
  BOOLEAN SpacesAllowed;
};

// Rules a password breaks, as bits of PasswordPolicyBreaches' result.
#define PASSWORD_BREACH_TOO_SHORT 0x01
#define PASSWORD_BREACH_NO_SYMBOL 0x02
#define PASSWORD_BREACH_NO_NUMBER 0x04
#define PASSWORD_BREACH_NO_UPPER 0x08
#define PASSWORD_BREACH_NO_LOWER 0x10
#define PASSWORD_BREACH_SPACE 0x20
#define PASSWORD_BREACH_TOO_LONG 0x40
#define PASSWORD_BREACH_NOT_PRINTABLE 0x80

// The policy of the Size bytes of a stored KQ_SecurityOptions; a missing
// or short record reads as zeros where it has no bytes (minimum 4,
// nothing required, no spaces).
VOID ReadPasswordPolicy(const UINT8 *Options, UINTN Size, PASSWORD_POLICY *Policy);

// The rules that the Length characters of Password break, 0 when it meets
// the policy. Symbols are the printable ASCII characters other than
// letters, digits and the space; control characters are never taken.
UINT32 PasswordPolicyBreaches(const CHAR16 *Password, UINTN Length, const PASSWORD_POLICY *Policy);
