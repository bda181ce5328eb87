// Compiles with the image's flags: it reaches only project headers.
#include "platform/UefiBaseType.h"

UINTN CountUnits(const CHAR16 *Text) {
  UINTN Count = 0;
  while (Text[Count] != 0) {
    Count++;
  }
  return Count;
}
