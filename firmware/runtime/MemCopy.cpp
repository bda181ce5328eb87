// memcpy and memmove of the freestanding images: the compiler calls them to
// copy aggregates. Both copy through volatile pointers so that the optimiser
// can't turn the loops back into calls to themselves. memcpy is memmove:
// the overlap check costs nothing worth saving.
#include "platform/UefiBaseType.h"

static void CopyForward(volatile UINT8 *To, const volatile UINT8 *From, UINTN Count) {
  if ((((UINTN)To | (UINTN)From) & 7) == 0) {
    for (; Count >= 8; Count -= 8, To += 8, From += 8) {
      *(volatile UINT64 *)To = *(const volatile UINT64 *)From;
    }
  }
  while (Count-- > 0) {
    *To++ = *From++;
  }
}

static void CopyBackward(volatile UINT8 *To, const volatile UINT8 *From, UINTN Count) {
  while (Count-- > 0) {
    To[Count] = From[Count];
  }
}

extern "C" void *memmove(void *Destination, const void *Source, __SIZE_TYPE__ Count) {
  volatile UINT8 *To = (volatile UINT8 *)Destination;
  const volatile UINT8 *From = (const volatile UINT8 *)Source;
  if (To > From && To < From + Count) {
    CopyBackward(To, From, Count);
  } else {
    CopyForward(To, From, Count);
  }
  return Destination;
}

extern "C" void *memcpy(void *Destination, const void *Source, __SIZE_TYPE__ Count) {
  return memmove(Destination, Source, Count);
}
