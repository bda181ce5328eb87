// The check that the notebook's SMM makes on a feature byte string, the
// factory's list of the features built into this unit.
//
// A feature byte string is a run of two-character feature codes, spaces
// allowed between them, closed by a period and a check of two upper-case
// hexadecimal digits:
//
//   text  = "" | body "." check
//   body  = characters 0-9, A-Z, a-z and space, at least one not a space
//   check = the sum of the UCS-2 code units of the body's characters,
//           spaces left out, modulo 256, as two digits 0-9 A-F
//
// "3X.8B" passes: '3' (0x33) + 'X' (0x58) = 0x8B. So does "3X 47.F6":
// 0x33 + 0x58 + 0x34 + 0x37 = 0xF6. A sum past 0xFF keeps its low byte.
// The empty text, a cleared field, passes too; anything else fails.
#pragma once

#include "platform/UefiBaseType.h"

// Length code units from Text; no terminator is read.
BOOLEAN FeatureByteIsValid(const CHAR16 *Text, UINTN Length);
