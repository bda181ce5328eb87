/*
 * Turns a status code into its symbolic name by a linear search of a fixed table, or into
 * hexadecimal text when the table lacks it.
 */
#include "emulator/support/Status.h"

#include "emulator/support/Hex.h"

namespace emu {
namespace {

struct NamedStatus {
  EFI_STATUS Status;
  const char *Name;
};

// The # operator takes the argument as spelled, before macro expansion, so the text is
// "EFI_NOT_FOUND" and not the value behind it.
#define NAMED(Status) {Status, #Status}

const NamedStatus NamedStatuses[] = {
    NAMED(EFI_SUCCESS),
    NAMED(EFI_WARN_UNKNOWN_GLYPH),
    NAMED(EFI_WARN_DELETE_FAILURE),
    NAMED(EFI_WARN_WRITE_FAILURE),
    NAMED(EFI_WARN_BUFFER_TOO_SMALL),
    NAMED(EFI_WARN_STALE_DATA),
    NAMED(EFI_LOAD_ERROR),
    NAMED(EFI_INVALID_PARAMETER),
    NAMED(EFI_UNSUPPORTED),
    NAMED(EFI_BAD_BUFFER_SIZE),
    NAMED(EFI_BUFFER_TOO_SMALL),
    NAMED(EFI_NOT_READY),
    NAMED(EFI_DEVICE_ERROR),
    NAMED(EFI_WRITE_PROTECTED),
    NAMED(EFI_OUT_OF_RESOURCES),
    NAMED(EFI_VOLUME_CORRUPTED),
    NAMED(EFI_VOLUME_FULL),
    NAMED(EFI_NO_MEDIA),
    NAMED(EFI_MEDIA_CHANGED),
    NAMED(EFI_NOT_FOUND),
    NAMED(EFI_ACCESS_DENIED),
    NAMED(EFI_NO_RESPONSE),
    NAMED(EFI_NO_MAPPING),
    NAMED(EFI_TIMEOUT),
    NAMED(EFI_NOT_STARTED),
    NAMED(EFI_ALREADY_STARTED),
    NAMED(EFI_ABORTED),
    NAMED(EFI_ICMP_ERROR),
    NAMED(EFI_TFTP_ERROR),
    NAMED(EFI_PROTOCOL_ERROR),
    NAMED(EFI_INCOMPATIBLE_VERSION),
    NAMED(EFI_SECURITY_VIOLATION),
    NAMED(EFI_CRC_ERROR),
    NAMED(EFI_END_OF_MEDIA),
    NAMED(EFI_END_OF_FILE),
    NAMED(EFI_INVALID_LANGUAGE),
    NAMED(EFI_COMPROMISED_DATA),
};

#undef NAMED

}  // namespace

std::string StatusName(EFI_STATUS Status) {
  for (const NamedStatus &Entry : NamedStatuses) {
    if (Entry.Status == Status) {
      return Entry.Name;
    }
  }
  // Padded to 16 digits, the full width of a 64-bit value: 0x7F, which the table lacks, gives
  // "status 0x000000000000007F".
  return "status " + HexNumber(Status, 16);
}

}  // namespace emu
