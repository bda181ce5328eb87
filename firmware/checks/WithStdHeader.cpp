// Must not compile with the image's flags: a standard library header is
// out of reach of the driver core. <stddef.h> is the hard case: clang ships
// it in its own resource directory, which only -nostdinc takes away.
#include <stddef.h>

#include "platform/UefiBaseType.h"

UINTN CountBytes(const char *Text) { return (UINTN)offsetof(EFI_GUID, Data4) + (Text != NULL); }
