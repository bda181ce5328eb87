// Bounded string routines. Strings are UCS-2 (16-bit units ending in a 0
// unit) unless a routine says ASCII; a length counts the units before the
// terminator; a capacity (DestMax) counts characters of the destination,
// the terminator's room included.
//
// The routines that write report failure as a status and leave the
// destination untouched on every failure.
#pragma once

#include "platform/UefiBaseType.h"

// No routine accepts a capacity above this many characters, and
// Ucs2Length stops counting here.
#define UCS2_STRING_MAX_LENGTH 1000000u

// Copies Source with its terminator into Destination.
//   EFI_INVALID_PARAMETER  a null pointer, DestMax 0 or above the limit
//   EFI_BUFFER_TOO_SMALL   Source has no terminator within DestMax units
//   EFI_ACCESS_DENIED      Source overlaps Destination's whole capacity
EFI_STATUS Ucs2Copy(CHAR16 *Destination, UINTN DestMax, const CHAR16 *Source);

// Appends Source with its terminator to the string in Destination.
//   EFI_INVALID_PARAMETER  a null pointer, DestMax 0 or above the limit
//   EFI_BAD_BUFFER_SIZE    Destination has no terminator within DestMax units
//   EFI_BUFFER_TOO_SMALL   Source does not fit in the room that is left
//   EFI_ACCESS_DENIED      Source overlaps Destination's whole capacity
EFI_STATUS Ucs2Append(CHAR16 *Destination, UINTN DestMax, const CHAR16 *Source);

// Widens the ASCII string Source into Destination, one unit per byte.
// Note the order: source first, destination second, capacity last.
//   EFI_INVALID_PARAMETER  a null pointer, DestMax 0 or above the limit
//   EFI_BUFFER_TOO_SMALL   Source has no terminator within DestMax bytes
//   EFI_ACCESS_DENIED      Source overlaps Destination's whole capacity
EFI_STATUS AsciiToUcs2(const CHAR8 *Source, CHAR16 *Destination, UINTN DestMax);

// The number of units before the terminator, at most the limit; 0 for null.
UINT64 Ucs2Length(const CHAR16 *String);

// TRUE when the two strings are equal unit by unit, terminators included;
// FALSE when either is null. The walk ends at the first difference or at
// the shorter string's terminator, so a constant Expected bounds it.
BOOLEAN Ucs2Equal(const CHAR16 *Name, const CHAR16 *Expected);

// The first occurrence of "OFFSET" (exact case) in String, or null.
const CHAR16 *FindOffsetKeyword(const CHAR16 *String);

inline CHAR16 *FindOffsetKeyword(CHAR16 *String) {
  return const_cast<CHAR16 *>(FindOffsetKeyword(const_cast<const CHAR16 *>(String)));
}
