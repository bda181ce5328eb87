// The names by which %r prints a status.
#include "lib/Print.h"

// The names one after the other, each ended by a NUL, in the order of their
// index: one string rather than a table of pointers to them.
static constexpr CHAR8 StatusNames[] =
    "Success\0"
    // Warnings 1-5
    "Warning Unknown Glyph\0"
    "Warning Delete Failure\0"
    "Warning Write Failure\0"
    "Warning Buffer Too Small\0"
    "Warning Stale Data\0"
    // Errors 1-33
    "Load Error\0"
    "Invalid Parameter\0"
    "Unsupported\0"
    "Bad Buffer Size\0"
    "Buffer Too Small\0"
    "Not Ready\0"
    "Device Error\0"
    "Write Protected\0"
    "Out of Resources\0"
    "Volume Corrupt\0"
    "Volume Full\0"
    "No Media\0"
    "Media changed\0"
    "Not Found\0"
    "Access Denied\0"
    "No Response\0"
    "No mapping\0"
    "Time out\0"
    "Not started\0"
    "Already started\0"
    "Aborted\0"
    "ICMP Error\0"
    "TFTP Error\0"
    "Protocol Error\0"
    "Incompatible Version\0"
    "Security Violation\0"
    "CRC Error\0"
    "End of Media\0"
    "Reserved (29)\0"
    "Reserved (30)\0"
    "End of File\0"
    "Invalid Language\0"
    "Compromised Data\0";

static constexpr UINTN CountNames(const CHAR8 *Names, UINTN Size) {
  UINTN Count = 0;
  for (UINTN Index = 0; Index + 1 < Size; Index++) {
    Count += Names[Index] == '\0';
  }
  return Count;
}
static_assert(CountNames(StatusNames, sizeof(StatusNames)) == STATUS_NAME_COUNT);

// The Index-th name: skips the Index names before it.
static const CHAR8 *StatusNameAt(UINTN Index) {
  const CHAR8 *Name = StatusNames;
  for (; Index > 0; Index--) {
    while (*Name++ != '\0') {
    }
  }
  return Name;
}

const CHAR8 *StatusNameOf(EFI_STATUS Status) {
  if (!EFI_ERROR(Status)) {
    return Status <= STATUS_NAME_WARNINGS ? StatusNameAt(Status) : NULL;
  }
  EFI_STATUS Code = Status & ~EFI_ERROR_BIT;
  if (Code < 1 || Code > STATUS_NAME_ERRORS) {
    return NULL;
  }
  return StatusNameAt(STATUS_NAME_WARNINGS + Code);
}
