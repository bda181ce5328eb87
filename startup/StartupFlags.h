// The volatile flag variables that the driver writes at every start and
// refreshes at the end of the DXE phase. The forms read them as hidden
// questions that decide what is suppressed or grayed out.
#pragma once

#include "platform/UefiSpec.h"

// Every flag variable is volatile: boot-service and runtime access only.
#define STARTUP_FLAG_ATTRIBUTES (EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)
static_assert(STARTUP_FLAG_ATTRIBUTES == 6);

// Sizes of the flag variables, in bytes.
#define PLATFORM_SUPPORT_SIZE 39
#define SETUP_MISC_MEM_FLAGS_SIZE 5
#define SETUP_MEM_FLAGS_SIZE 4
#define SECURITY_MEM_FLAGS_SIZE 10
#define MUD_AND_SYS_IDS_DISPLAY_SIZE 2
#define RESTORE_APPLY_DISPLAY_SIZE 4
#define PW_DISPLAY_SIZE 2

// Bytes of the flag variables that the driver sets.
#define PLATFORM_SUPPORT_JUMPER_BYTE 27       // the Answer of the platform query
#define PLATFORM_SUPPORT_USB_BOOT_BYTE 32     // from block byte 24 at the end of DXE
#define PLATFORM_SUPPORT_CD_BOOT_BYTE 37      // from block byte 30 at the end of DXE
#define SETUP_MEM_FLAGS_RAID_BYTE 3           // 1 when HddOptions[0] selects RAID
#define SECURITY_MEM_FLAGS_STATE_BYTE 7       // the platform's security state byte
#define SECURITY_MEM_FLAGS_KEYS_BYTE 9        // 1: the secure boot keys may be managed
#define HDD_OPTIONS_MODE_RAID 2

// Writes every start-up flag variable, PlatformSupport first. The
// SetVariable statuses are not examined.
VOID StartupFlagVariables();

// Fills PlatformSupport from the platform information block and the
// platform query and writes it; all zeros when the block cannot be read.
// Returns the status of the SetVariable.
EFI_STATUS BuildPlatformSupport();

// Notify function of the END_OF_DXE group: refreshes PlatformSupport bytes
// 32 and 37 from a freshly read information block, then closes Event.
VOID EFIAPI EndOfDxeUpdate(EFI_EVENT Event, VOID *Context);

// Fills the 32 bytes of Block through PlatformInfoBlockProtocol, located
// once and kept. EFI_NOT_FOUND when the protocol is absent.
EFI_STATUS ReadPlatformInfoBlock(UINT8 *Block);

// The low 8 bits of SecurityStateProtocol's state, located anew at every
// call; 0 when the protocol is absent.
UINT8 ReadSecurityStateByte();
