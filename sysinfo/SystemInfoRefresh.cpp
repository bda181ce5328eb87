// The system information refresh.
//
// Not filled yet: the SMBIOS readers are not built, so the refresh leaves
// every information line as the string packages hold it.
#include "sysinfo/SystemInfo.h"

VOID EFIAPI SystemInfoRefresh(EFI_EVENT Event, VOID *Context) {}
