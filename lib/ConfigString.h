// Configuration strings of the HII routing model, as the driver reads them:
// the header of a request (GUID and NAME by position) and the hex digit runs
// inside it.
//
// A header is "GUID=" and 32 hex digits that give the 16 bytes of the GUID
// in memory order, "&NAME=" and four hex digits per UCS-2 character of the
// variable name (its 16-bit value, most significant digit first), then "&"
// and the rest of the string. The words "GUID=" and "NAME=" are not
// compared; only the positions count.
#pragma once

#include "platform/UefiBaseType.h"

// A header that names no store. It goes in front of the browser's results
// so that ConfigToBlock accepts them, and is cut off again from what
// BlockToConfig produces.
inline constexpr CHAR16 ConfigHeaderTemplate[] = u"GUID=00000000000000000000000000000000&NAME=0000&PATH=00";
#define CONFIG_HEADER_TEMPLATE_LENGTH 55
static_assert(ARRAY_COUNT(ConfigHeaderTemplate) == CONFIG_HEADER_TEMPLATE_LENGTH + 1);

// Character positions in a header, counted from 0.
#define CONFIG_HEADER_GUID_DIGITS 5       // the first of the 32 GUID digits
#define CONFIG_HEADER_GUID_DIGIT_COUNT 32
#define CONFIG_HEADER_GUID_END 37         // must hold '&'
#define CONFIG_HEADER_NAME_DIGITS 43      // the first digit of the name
#define CONFIG_NAME_DIGITS_PER_CHARACTER 4
static_assert(CONFIG_HEADER_GUID_DIGITS + CONFIG_HEADER_GUID_DIGIT_COUNT == CONFIG_HEADER_GUID_END);
static_assert(ConfigHeaderTemplate[CONFIG_HEADER_GUID_END] == u'&');
static_assert(ConfigHeaderTemplate[CONFIG_HEADER_NAME_DIGITS - 1] == u'=');

// Turns the leading hex digits of Digits (0-9, A-F, a-f) into bytes, two
// digits per byte, high nibble first; an odd digit count leaves the last
// byte's low nibble 0. *Size gives the buffer's size in bytes and receives
// the bytes needed; *Count, when given, receives the number of digits.
//   EFI_INVALID_PARAMETER  Size or Digits null, or Buffer null while digits
//                          would be written
//   EFI_BUFFER_TOO_SMALL   the bytes do not fit; Buffer is untouched
EFI_STATUS HexToBytes(VOID *Buffer, UINTN *Size, const CHAR16 *Digits, UINTN *Count = NULL);

// Decodes a run of hex digits, four per character, into a NUL-terminated
// UCS-2 name. Digits beyond the last whole group of four are ignored.
// *Size gives the buffer's size in bytes and always receives the size the
// name needs (two bytes per character and two for the terminator).
//   EFI_INVALID_PARAMETER  Size or Digits null, Buffer null, or a group
//                          holding a character that is not a hex digit
//   EFI_BUFFER_TOO_SMALL   the name does not fit, or the digits hold no
//                          whole character
EFI_STATUS DecodeConfigName(CHAR16 *Buffer, UINTN *Size, const CHAR16 *Digits);

// Takes the vendor GUID and the variable name out of the header of
// ConfigString. *Name receives a new pool string that the caller frees,
// also when the status is an error (it is null when nothing was
// allocated). The string is only read. Every malformed header, and a name
// that cannot be allocated, gives EFI_INVALID_PARAMETER; a header must be
// followed by at least one more element after NAME.
EFI_STATUS ParseConfigHeader(const CHAR16 *ConfigString, EFI_GUID *Guid, CHAR16 **Name);
