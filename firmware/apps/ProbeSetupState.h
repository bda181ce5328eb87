// What the probe reports of the Setup state that the driver and the
// companion leave: the stores of the four form sets and whether each has
// its variable, and information strings as the forms show them.
#pragma once

#include "platform/UefiSpec.h"

// One line per store of Main, Security, Advanced and UEFI Drivers:
//   STORE <name> <declared size> <variable size, or NONE>
// then STORES <count> <with a variable>; PROBE FAIL STORES <status> when
// they can't be read.
void ProbeStoreVariables(EFI_SYSTEM_TABLE *SystemTable);

// INFO <item id> <en-US text of the string that shows the item>, for the
// items the OVMF test compares with QEMU's SMBIOS table; NONE for a text
// that can't be read.
void ProbeInfoStrings(EFI_SYSTEM_TABLE *SystemTable);
