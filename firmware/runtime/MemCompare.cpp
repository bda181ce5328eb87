// memcmp of the freestanding images: the compiler calls it for comparisons
// of byte ranges that it recognises.
#include "platform/UefiBaseType.h"

extern "C" int memcmp(const void *Left, const void *Right, __SIZE_TYPE__ Count) {
  const volatile UINT8 *A = (const volatile UINT8 *)Left;
  const volatile UINT8 *B = (const volatile UINT8 *)Right;
  for (__SIZE_TYPE__ Index = 0; Index < Count; Index++) {
    if (A[Index] != B[Index]) {
      return A[Index] < B[Index] ? -1 : 1;
    }
  }
  return 0;
}
