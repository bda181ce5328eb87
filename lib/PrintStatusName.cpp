// The names by which %r prints a status.
#include "lib/Print.h"

const CHAR8 *const StatusNameTable[STATUS_NAME_COUNT] = {
    "Success",
    // Warnings 1-5
    "Warning Unknown Glyph",
    "Warning Delete Failure",
    "Warning Write Failure",
    "Warning Buffer Too Small",
    "Warning Stale Data",
    // Errors 1-33
    "Load Error",
    "Invalid Parameter",
    "Unsupported",
    "Bad Buffer Size",
    "Buffer Too Small",
    "Not Ready",
    "Device Error",
    "Write Protected",
    "Out of Resources",
    "Volume Corrupt",
    "Volume Full",
    "No Media",
    "Media changed",
    "Not Found",
    "Access Denied",
    "No Response",
    "No mapping",
    "Time out",
    "Not started",
    "Already started",
    "Aborted",
    "ICMP Error",
    "TFTP Error",
    "Protocol Error",
    "Incompatible Version",
    "Security Violation",
    "CRC Error",
    "End of Media",
    "Reserved (29)",
    "Reserved (30)",
    "End of File",
    "Invalid Language",
    "Compromised Data",
};

const CHAR8 *StatusNameOf(EFI_STATUS Status) {
  if (!EFI_ERROR(Status)) {
    return Status <= STATUS_NAME_WARNINGS ? StatusNameTable[Status] : NULL;
  }
  EFI_STATUS Code = Status & ~EFI_ERROR_BIT;
  if (Code < 1 || Code > STATUS_NAME_ERRORS) {
    return NULL;
  }
  return StatusNameTable[STATUS_NAME_WARNINGS + Code];
}
