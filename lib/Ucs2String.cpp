// Bounded UCS-2 and ASCII string routines. Each writing routine makes all
// of its checks before it writes a single unit, so a failure leaves the
// destination exactly as it was.
#include "lib/Ucs2String.h"

namespace {

constexpr CHAR16 OffsetKeyword[] = u"OFFSET";
constexpr UINTN OffsetKeywordLength = ARRAY_COUNT(OffsetKeyword) - 1;

// The number of units before the terminator, looking at no more than Max
// units; Max when there is no terminator among them.
template <typename CHAR>
UINTN BoundedLength(const CHAR *String, UINTN Max) {
  UINTN Length = 0;
  while (Length < Max && String[Length] != 0) {
    Length++;
  }
  return Length;
}

// The common first check of the writing routines.
bool ArgumentsValid(const VOID *Destination, const VOID *Source, UINTN DestMax) {
  return Destination != NULL && Source != NULL && DestMax != 0 && DestMax <= UCS2_STRING_MAX_LENGTH;
}

// Whether the byte ranges [A, A + ABytes) and [B, B + BBytes) share a byte.
bool RangesOverlap(const VOID *A, UINTN ABytes, const VOID *B, UINTN BBytes) {
  UINTN StartA = (UINTN)A;
  UINTN StartB = (UINTN)B;
  return StartA < StartB + BBytes && StartB < StartA + ABytes;
}

// Writes Length units of Source and then a terminator at Destination.
VOID CopyWithTerminator(CHAR16 *Destination, const CHAR16 *Source, UINTN Length) {
  for (UINTN Index = 0; Index < Length; Index++) {
    Destination[Index] = Source[Index];
  }
  Destination[Length] = 0;
}

}  // namespace

EFI_STATUS Ucs2Copy(CHAR16 *Destination, UINTN DestMax, const CHAR16 *Source) {
  if (!ArgumentsValid(Destination, Source, DestMax)) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN SourceLength = BoundedLength(Source, DestMax);
  if (SourceLength >= DestMax) {
    return EFI_BUFFER_TOO_SMALL;
  }
  if (RangesOverlap(Destination, DestMax * sizeof(CHAR16), Source,
                    (SourceLength + 1) * sizeof(CHAR16))) {
    return EFI_ACCESS_DENIED;
  }
  CopyWithTerminator(Destination, Source, SourceLength);
  return EFI_SUCCESS;
}

EFI_STATUS Ucs2Append(CHAR16 *Destination, UINTN DestMax, const CHAR16 *Source) {
  if (!ArgumentsValid(Destination, Source, DestMax)) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN DestLength = BoundedLength(Destination, DestMax);
  if (DestLength == DestMax) {
    return EFI_BAD_BUFFER_SIZE;
  }
  UINTN Room = DestMax - DestLength;
  UINTN SourceLength = BoundedLength(Source, Room);
  if (SourceLength >= Room) {
    return EFI_BUFFER_TOO_SMALL;
  }
  if (RangesOverlap(Destination, DestMax * sizeof(CHAR16), Source,
                    (SourceLength + 1) * sizeof(CHAR16))) {
    return EFI_ACCESS_DENIED;
  }
  CopyWithTerminator(Destination + DestLength, Source, SourceLength);
  return EFI_SUCCESS;
}

// Bytes 0x80-0xFF are widened as signed 8-bit values (0xE9 becomes 0xFFE9),
// which is what the texts shown by the menus have always been converted
// with; the texts from firmware tables are expected to be 7-bit.
EFI_STATUS AsciiToUcs2(const CHAR8 *Source, CHAR16 *Destination, UINTN DestMax) {
  if (!ArgumentsValid(Destination, Source, DestMax)) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN SourceLength = BoundedLength(Source, DestMax);
  if (SourceLength >= DestMax) {
    return EFI_BUFFER_TOO_SMALL;
  }
  if (RangesOverlap(Destination, DestMax * sizeof(CHAR16), Source, SourceLength + 1)) {
    return EFI_ACCESS_DENIED;
  }
  const INT8 *Signed = reinterpret_cast<const INT8 *>(Source);
  for (UINTN Index = 0; Index < SourceLength; Index++) {
    Destination[Index] = (CHAR16)(INT16)Signed[Index];
  }
  Destination[SourceLength] = 0;
  return EFI_SUCCESS;
}

UINT64 Ucs2Length(const CHAR16 *String) {
  if (String == NULL) {
    return 0;
  }
  return BoundedLength(String, UCS2_STRING_MAX_LENGTH);
}

BOOLEAN Ucs2Equal(const CHAR16 *Name, const CHAR16 *Expected) {
  if (Name == NULL || Expected == NULL) {
    return FALSE;
  }
  UINTN Index = 0;
  while (Expected[Index] != 0 && Name[Index] == Expected[Index]) {
    Index++;
  }
  return Name[Index] == Expected[Index];
}

// A null String yields null like an empty one. Only the first
// UCS2_STRING_MAX_LENGTH units are searched, as for every string routine.
const CHAR16 *FindOffsetKeyword(const CHAR16 *String) {
  UINT64 Length = Ucs2Length(String);
  for (UINT64 Start = 0; Start + OffsetKeywordLength <= Length; Start++) {
    UINTN Matched = 0;
    while (Matched < OffsetKeywordLength && String[Start + Matched] == OffsetKeyword[Matched]) {
      Matched++;
    }
    if (Matched == OffsetKeywordLength) {
      return String + Start;
    }
  }
  return NULL;
}
