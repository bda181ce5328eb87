// The companion's small platform services, answering as the default
// emulated notebook (emulator/profiles/notebook.profile) does (the
// platform information block and the security state come earlier, from
// PlatformEarly.h):
//   ExitActionProtocol          "Save Changes and Exit": TRUE (restart) for
//                               the protocol's own This, else FALSE; the
//                               option-ROM choice: TRUE. Outside the
//                               browser there is nothing open to save.
//   LocalMediaUpdateProtocol    EFI_SUCCESS (no media to update from)
//   AudioAlertProtocol          both signals EFI_SUCCESS
//   PasswordPresenceNotifyProtocol  EFI_SUCCESS
// Each call is reported on the console (COMPANION EXIT ..., COMPANION
// AUDIO ..., COMPANION PRESENCE <name> <0|1>, ...), where the tests read it.
#pragma once

#include "platform/UefiSpec.h"

// The security state word behind the early part's SecurityStateProtocol,
// or one of the companion's own when that part is absent.
UINT64 *CompanionSecurityStateWord(EFI_BOOT_SERVICES *BootServices);
// Installs the four protocols on Handle; the first failure.
EFI_STATUS InstallCompanionPlatform(EFI_BOOT_SERVICES *BootServices, EFI_HANDLE *Handle);
