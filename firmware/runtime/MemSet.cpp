// memset of the freestanding images: the compiler calls it to clear
// aggregates and large locals. The stores go through volatile pointers so
// that the optimiser can't turn the loop back into a call to memset.
#include "platform/UefiBaseType.h"

extern "C" void *memset(void *Destination, int Value, __SIZE_TYPE__ Count) {
  volatile UINT8 *Bytes = (volatile UINT8 *)Destination;
  const UINT8 Byte = (UINT8)Value;
  while (Count > 0 && ((UINTN)Bytes & 7) != 0) {
    *Bytes++ = Byte;
    Count--;
  }
  volatile UINT64 *Words = (volatile UINT64 *)Bytes;
  const UINT64 Pattern = Byte * 0x0101010101010101ull;
  for (; Count >= 8; Count -= 8) {
    *Words++ = Pattern;
  }
  Bytes = (volatile UINT8 *)Words;
  while (Count-- > 0) {
    *Bytes++ = Byte;
  }
  return Destination;
}
