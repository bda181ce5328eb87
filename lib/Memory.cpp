// Raw memory operations. Bulk work goes eight bytes at a time through an
// unaligned 64-bit type, so callers may pass ranges of any alignment.
#include "lib/Memory.h"

namespace {

typedef UINT64 __attribute__((aligned(1), may_alias)) UNALIGNED_UINT64;
constexpr UINTN WordBytes = sizeof(UINT64);

// Forward copy: whole words first, then the remaining bytes. Each word is
// read completely before it is stored, so a source that starts at or after
// the destination is never overwritten before it is read.
VOID CopyForward(UINT8 *Destination, const UINT8 *Source, UINTN Length) {
  UINTN Index = 0;
  for (; Length - Index >= WordBytes; Index += WordBytes) {
    UINT64 Word = *reinterpret_cast<const UNALIGNED_UINT64 *>(Source + Index);
    *reinterpret_cast<UNALIGNED_UINT64 *>(Destination + Index) = Word;
  }
  for (; Index < Length; Index++) {
    Destination[Index] = Source[Index];
  }
}

// Backward copy, byte by byte from the last byte, for a destination that
// starts inside the source.
VOID CopyBackward(UINT8 *Destination, const UINT8 *Source, UINTN Length) {
  for (UINTN Index = Length; Index > 0; Index--) {
    Destination[Index - 1] = Source[Index - 1];
  }
}

}  // namespace

VOID *MemZero(VOID *Buffer, UINTN Length) {
  UINT8 *Bytes = static_cast<UINT8 *>(Buffer);
  UINTN Index = 0;
  for (; Length - Index >= WordBytes; Index += WordBytes) {
    *reinterpret_cast<UNALIGNED_UINT64 *>(Bytes + Index) = 0;
  }
  for (; Index < Length; Index++) {
    Bytes[Index] = 0;
  }
  return Buffer;
}

INT64 MemCompare(const VOID *First, const VOID *Second, UINTN Length) {
  if (Length == 0 || First == Second) {
    return 0;
  }
  const UINT8 *A = static_cast<const UINT8 *>(First);
  const UINT8 *B = static_cast<const UINT8 *>(Second);
  for (UINTN Index = 0; Index < Length; Index++) {
    if (A[Index] != B[Index]) {
      return (INT64)A[Index] - (INT64)B[Index];
    }
  }
  return 0;
}

VOID *MemMove(VOID *Destination, const VOID *Source, UINTN Length) {
  if (Length == 0 || Destination == Source) {
    return Destination;
  }
  UINTN Dest = (UINTN)Destination;
  UINTN Src = (UINTN)Source;
  UINT8 *To = static_cast<UINT8 *>(Destination);
  const UINT8 *From = static_cast<const UINT8 *>(Source);
  if (Src >= Dest || Src + Length - 1 < Dest) {
    CopyForward(To, From, Length);
  } else {
    CopyBackward(To, From, Length);
  }
  return Destination;
}

VOID *MemFill(VOID *Buffer, UINTN Length, UINTN Value) {
  UINT8 *Bytes = static_cast<UINT8 *>(Buffer);
  const UINT8 Byte = (UINT8)(Value & 0xFF);
  for (UINTN Index = 0; Index < Length; Index++) {
    Bytes[Index] = Byte;
  }
  return Buffer;
}

UINT32 ReadLittleEndian(const VOID *Bytes, UINTN Size) {
  const UINT8 *At = static_cast<const UINT8 *>(Bytes);
  UINT32 Value = 0;
  for (UINTN Index = Size; Index > 0; Index--) {
    Value = (Value << 8) | At[Index - 1];
  }
  return Value;
}
