// Formatted print: one printf-style engine behind a UCS-2 and an ASCII entry
// point, and a routine that turns a number into UCS-2 digits.
//
// Directives: %[flags][width][.precision]conversion, where the flags are
// '-' (left-justify), '+' (sign), ' ' (blank sign), ',' (thousands
// separators), 'l' or 'L' (64-bit argument) and '0' (zero fill); '*' takes
// the width or precision from the next argument (a UINTN). Conversions:
//   d u x X p   signed, unsigned, hexadecimal (upper case), pointer
//   c           one character (the low 16 bits of its argument)
//   a  s S      ASCII string; UCS-2 string
//   g  t  r     EFI_GUID *, EFI_TIME *, EFI_STATUS (by name when it has one)
// Every argument takes one 8-byte slot; without 'l' an integer is read as a
// 32-bit int from the low half of its slot.
//
// Line feeds in the format (and in a directive) are written as CR LF.
#pragma once

#include "platform/UefiBaseType.h"

// Mode flags of the engine.
#define FORMAT_UCS2_OUTPUT 0x40   // the output is UCS-2, otherwise ASCII
#define FORMAT_UCS2_FORMAT 0x100  // the format is UCS-2, otherwise ASCII

// The largest buffer and the longest format the engine accepts, counted in
// characters; also the most characters read from one string argument.
#define PRINT_MAX_CHARACTERS 1000000

// Numbers, GUIDs, times and unnamed statuses are rendered into an ASCII work
// buffer of this many characters, terminator included.
#define PRINT_VALUE_BUFFER_SIZE 38

// Flags of ValueToUcs2.
#define VALUE_LEFT 0x01   // accepted, no effect
#define VALUE_COMMA 0x08  // thousands separators (decimal only)
#define VALUE_ZERO 0x20   // fill with zeros up to the width
#define VALUE_HEX 0x80    // radix 16, otherwise 10

// Formats into Buffer, BufferSize bytes long (an odd count rounds down), a
// UCS-2 text from a UCS-2 format. Returns the characters written, the
// terminator not counted; a text longer than the buffer is cut short.
UINTN FormatUcs2(CHAR16 *Buffer, UINTN BufferSize, const CHAR16 *Format, ...);

// As FormatUcs2 for an ASCII text from an ASCII format.
UINTN FormatAscii(CHAR8 *Buffer, UINTN BufferSize, const CHAR8 *Format, ...);

// Formats with the given mode flags; BufferSize counts characters.
UINTN FormatWithFlags(VOID *Buffer, UINTN BufferSize, UINTN Flags, const VOID *Format, ...);

// The engine. Refuses (returns 0, writes nothing) a BufferSize of 0 or above
// PRINT_MAX_CHARACTERS, a null Buffer or Format, and a format with no
// terminator within its first PRINT_MAX_CHARACTERS characters.
UINTN FormatEngine(VOID *Buffer, UINTN BufferSize, UINTN Flags, const VOID *Format, VA_LIST Marker);

// Writes Character Count times, one or two bytes each (low byte first), and
// stops before any character would reach End. Returns the position after
// the last character written.
UINT8 *FillChars(UINT8 *Buffer, UINT8 *End, INTN Count, UINTN Character, UINTN BytesPerCharacter);

// Writes Value as UCS-2 digits into Buffer (BufferSize in bytes), in at most
// Width characters (0 means 37). EFI_INVALID_PARAMETER or
// EFI_BUFFER_TOO_SMALL leave the buffer untouched.
EFI_STATUS ValueToUcs2(CHAR16 *Buffer, UINTN BufferSize, UINTN Flags, INT64 Value, UINTN Width);

// ---------------------------------------------------------------------------
// Status names, as %r prints them: index 0 success, 1-5 the warnings 1-5,
// 6-38 the error codes 1-33.
#define STATUS_NAME_WARNINGS 5
#define STATUS_NAME_ERRORS 33
#define STATUS_NAME_COUNT (1 + STATUS_NAME_WARNINGS + STATUS_NAME_ERRORS)

// The name of Status, or NULL when it has none.
const CHAR8 *StatusNameOf(EFI_STATUS Status);

// ---------------------------------------------------------------------------
// Shared by the print routines: writes the digits of Value, most significant
// first, with a ',' between groups of three when Separators is set, and a
// terminator into Buffer (PRINT_VALUE_BUFFER_SIZE characters). Returns the
// characters written before the terminator.
UINTN PrintDigits(CHAR8 *Buffer, UINT64 Value, BOOLEAN Hex, BOOLEAN Separators);
