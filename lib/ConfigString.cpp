// Reading configuration headers: the hex digit runs and the GUID and NAME
// elements taken by position.
#include "lib/ConfigString.h"

#include "lib/Memory.h"
#include "lib/Pool.h"
#include "lib/Ucs2String.h"

namespace {

// The value of a hex digit, or -1 for any other character.
INTN HexDigitValue(CHAR16 Character) {
  if (Character >= u'0' && Character <= u'9') {
    return Character - u'0';
  }
  if (Character >= u'A' && Character <= u'F') {
    return Character - u'A' + 10;
  }
  if (Character >= u'a' && Character <= u'f') {
    return Character - u'a' + 10;
  }
  return -1;
}

// The number of hex digits at the start of Digits. Like every string
// routine, no more than the string limit is looked at.
UINTN LeadingHexDigits(const CHAR16 *Digits) {
  UINTN Count = 0;
  while (Count < UCS2_STRING_MAX_LENGTH && HexDigitValue(Digits[Count]) >= 0) {
    Count++;
  }
  return Count;
}

// One character of a name from its group of four digits. The group is
// copied out and terminated so that the digits after it are not taken
// along. A group with a character that is not a hex digit is refused: it
// would leave the character half made.
EFI_STATUS DecodeNameCharacter(const CHAR16 *Group, CHAR16 *Character) {
  CHAR16 Digits[CONFIG_NAME_DIGITS_PER_CHARACTER + 1] = {Group[0], Group[1], Group[2], Group[3], 0};
  UINT8 Bytes[2] = {0, 0};
  UINTN Size = sizeof(Bytes);
  UINTN Count = 0;
  EFI_STATUS Status = HexToBytes(Bytes, &Size, Digits, &Count);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Count != CONFIG_NAME_DIGITS_PER_CHARACTER) {
    return EFI_INVALID_PARAMETER;
  }
  // The digits give the value most significant byte first; the character
  // holds it little-endian.
  *Character = (CHAR16)((Bytes[0] << 8) | Bytes[1]);
  return EFI_SUCCESS;
}

// DecodeConfigName over the first DigitCount characters of Digits, so that
// a run inside a longer string can be decoded without ending it there.
EFI_STATUS DecodeNameDigits(CHAR16 *Buffer, UINTN *Size, const CHAR16 *Digits, UINTN DigitCount) {
  const UINTN Characters = DigitCount / CONFIG_NAME_DIGITS_PER_CHARACTER;
  const UINTN Need = (Characters + 1) * sizeof(CHAR16);
  const UINTN Given = *Size;
  *Size = Need;
  if (Given < Need) {
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Buffer == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  // Without one whole character there is no name: the status stays
  // EFI_BUFFER_TOO_SMALL.
  EFI_STATUS Status = EFI_BUFFER_TOO_SMALL;
  UINTN Written = 0;
  while (Written < Characters) {
    Status = DecodeNameCharacter(Digits + Written * CONFIG_NAME_DIGITS_PER_CHARACTER, &Buffer[Written]);
    if (EFI_ERROR(Status)) {
      break;
    }
    Written++;
  }
  Buffer[Written] = 0;
  return Status;
}

// The 16 GUID bytes from the 32 digits at CONFIG_HEADER_GUID_DIGITS. Fewer
// digits (a character that is not a hex digit among them) leave the GUID
// incomplete and are refused; the caller's GUID is written only on success.
EFI_STATUS DecodeHeaderGuid(const CHAR16 *ConfigString, EFI_GUID *Guid) {
  EFI_GUID Decoded;
  UINTN Size = sizeof(Decoded);
  UINTN Count = 0;
  EFI_STATUS Status = HexToBytes(&Decoded, &Size, ConfigString + CONFIG_HEADER_GUID_DIGITS, &Count);
  if (EFI_ERROR(Status) || Count != CONFIG_HEADER_GUID_DIGIT_COUNT) {
    return EFI_INVALID_PARAMETER;
  }
  MemMove(Guid, &Decoded, sizeof(Decoded));
  return EFI_SUCCESS;
}

// The position of the first '&' at or after Start, or Length when there is
// none before the end.
UINTN FindAmpersand(const CHAR16 *String, UINTN Start, UINTN Length) {
  UINTN Position = Start;
  while (Position < Length && String[Position] != u'&') {
    Position++;
  }
  return Position;
}

}  // namespace

EFI_STATUS HexToBytes(VOID *Buffer, UINTN *Size, const CHAR16 *Digits, UINTN *Count) {
  if (Size == NULL || Digits == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  const UINTN DigitCount = LeadingHexDigits(Digits);
  const UINTN Need = (DigitCount + 1) / 2;
  if (Need <= *Size && Need != 0 && Buffer == NULL) {
    return EFI_INVALID_PARAMETER;
  }

  EFI_STATUS Status = EFI_BUFFER_TOO_SMALL;
  if (Need <= *Size) {
    UINT8 *Bytes = static_cast<UINT8 *>(Buffer);
    for (UINTN Index = 0; Index < DigitCount; Index++) {
      const UINT8 Digit = (UINT8)HexDigitValue(Digits[Index]);
      if (Index % 2 == 0) {
        Bytes[Index / 2] = (UINT8)(Digit << 4);
      } else {
        Bytes[Index / 2] |= Digit;
      }
    }
    Status = EFI_SUCCESS;
  }
  *Size = Need;
  if (Count != NULL) {
    *Count = DigitCount;
  }
  return Status;
}

EFI_STATUS DecodeConfigName(CHAR16 *Buffer, UINTN *Size, const CHAR16 *Digits) {
  if (Size == NULL || Digits == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  return DecodeNameDigits(Buffer, Size, Digits, Ucs2Length(Digits));
}

// The name's digits are decoded in place from the string, which is never
// written.
EFI_STATUS ParseConfigHeader(const CHAR16 *ConfigString, EFI_GUID *Guid, CHAR16 **Name) {
  if (Name != NULL) {
    *Name = NULL;
  }
  if (Guid == NULL || Name == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  const UINTN Length = Ucs2Length(ConfigString);
  if (Length <= CONFIG_HEADER_NAME_DIGITS || ConfigString[CONFIG_HEADER_GUID_END] != u'&') {
    return EFI_INVALID_PARAMETER;
  }
  if (EFI_ERROR(DecodeHeaderGuid(ConfigString, Guid))) {
    return EFI_INVALID_PARAMETER;
  }
  const UINTN NameEnd = FindAmpersand(ConfigString, CONFIG_HEADER_NAME_DIGITS, Length);
  if (NameEnd == Length) {
    return EFI_INVALID_PARAMETER;
  }

  const UINTN DigitCount = NameEnd - CONFIG_HEADER_NAME_DIGITS;
  UINTN Size = (DigitCount + 1) * sizeof(CHAR16);
  CHAR16 *Buffer = static_cast<CHAR16 *>(PoolAlloc(Size));
  if (Buffer == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Status = DecodeNameDigits(Buffer, &Size, ConfigString + CONFIG_HEADER_NAME_DIGITS, DigitCount);
  *Name = Buffer;
  return EFI_ERROR(Status) ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}
