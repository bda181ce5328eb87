// The walk over every SMBIOS record that the protocol holds.
#include "sysinfo/SmbiosReader.h"

VOID WalkSmbiosRecords(EFI_SMBIOS_PROTOCOL *Smbios, SMBIOS_RECORD_VISITOR Visit, VOID *Context) {
  SMBIOS_TABLE_BOUNDS Bounds = FindSmbiosTableBounds();
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  for (UINTN Count = 0; Count < SMBIOS_WALK_MAX_RECORDS; Count++) {
    EFI_SMBIOS_TABLE_HEADER *Header = NULL;
    if (EFI_ERROR(Smbios->GetNext(Smbios, &Handle, NULL, &Header, NULL))) {
      return;
    }
    SMBIOS_RECORD Record;
    if (SmbiosRecordOpen(Header, &Bounds, &Record)) {
      Visit(Context, &Record);
    }
    // A record holding the reserved start handle ends the walk: going on
    // from it would begin again at the first record.
    if (Handle == SMBIOS_HANDLE_PI_RESERVED) {
      return;
    }
  }
}
