// Number formatting: the digits that the print engine and ValueToUcs2 share,
// and ValueToUcs2 itself.
#include "lib/Print.h"

static const CHAR8 DigitTable[] = "0123456789ABCDEF";

// ValueToUcs2 takes at most this many characters; a width of 0 means it.
#define VALUE_MAX_WIDTH (PRINT_VALUE_BUFFER_SIZE - 1)
// ValueToUcs2 accepts buffers of up to this many bytes.
#define VALUE_MAX_BUFFER_BYTES (2 * PRINT_MAX_CHARACTERS + 1)
#define VALUE_KNOWN_FLAGS (VALUE_LEFT | VALUE_COMMA | VALUE_ZERO | VALUE_HEX)

UINTN PrintDigits(CHAR8 *Buffer, UINT64 Value, BOOLEAN Hex, BOOLEAN Separators) {
  UINT64 Radix = Hex ? 16 : 10;
  UINTN Length = 0;

  // Least significant first: every fourth character before a further digit
  // is a separator, so none trails the last digit.
  do {
    if (Separators && Length % 4 == 3) {
      Buffer[Length++] = ',';
    }
    Buffer[Length++] = DigitTable[Value % Radix];
    Value /= Radix;
  } while (Value != 0);

  for (UINTN Low = 0, High = Length - 1; Low < High; Low++, High--) {
    CHAR8 Swap = Buffer[Low];
    Buffer[Low] = Buffer[High];
    Buffer[High] = Swap;
  }
  Buffer[Length] = '\0';
  return Length;
}

static EFI_STATUS CheckValueArguments(const CHAR16 *Buffer, UINTN BufferSize, UINTN Flags, UINTN Width) {
  if (Buffer == NULL || BufferSize > VALUE_MAX_BUFFER_BYTES) {
    return EFI_INVALID_PARAMETER;
  }
  if ((Flags & ~(UINTN)VALUE_KNOWN_FLAGS) != 0 ||
      (Flags & (VALUE_COMMA | VALUE_HEX)) == (VALUE_COMMA | VALUE_HEX)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Width > VALUE_MAX_WIDTH) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

// A negative value in hexadecimal is written as its 64-bit two's-complement
// pattern (-1 gives sixteen F), as %lx does; only decimal carries a '-'.
EFI_STATUS ValueToUcs2(CHAR16 *Buffer, UINTN BufferSize, UINTN Flags, INT64 Value, UINTN Width) {
  EFI_STATUS Status = CheckValueArguments(Buffer, BufferSize, Flags, Width);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Width == 0 || (Flags & VALUE_COMMA) != 0) {
    Flags &= ~(UINTN)VALUE_ZERO;
  }
  if (Width == 0) {
    Width = VALUE_MAX_WIDTH;
  }

  BOOLEAN Negative = (Flags & VALUE_HEX) == 0 && Value < 0;
  UINT64 Magnitude = Negative ? 0 - (UINT64)Value : (UINT64)Value;
  CHAR8 Digits[PRINT_VALUE_BUFFER_SIZE];
  UINTN DigitCount = PrintDigits(Digits, Magnitude, (Flags & VALUE_HEX) != 0, (Flags & VALUE_COMMA) != 0);

  UINTN Count = (Flags & VALUE_ZERO) != 0 ? Width : DigitCount + Negative;
  if (Count < Width) {
    Width = Count;
  }
  if (BufferSize < 2 * (Width + 1)) {
    return EFI_BUFFER_TOO_SMALL;
  }

  // Sign, zero fill, then digits; whatever does not fit in Width is cut
  // from the right.
  UINTN Position = 0;
  if (Negative) {
    Buffer[Position++] = u'-';
  }
  if ((Flags & VALUE_ZERO) != 0) {
    while (Position + DigitCount < Width) {
      Buffer[Position++] = u'0';
    }
  }
  for (UINTN Index = 0; Index < DigitCount && Position < Width; Index++) {
    Buffer[Position++] = (CHAR16)Digits[Index];
  }
  Buffer[Position] = u'\0';
  return EFI_SUCCESS;
}
