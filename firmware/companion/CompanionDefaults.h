// The companion's SetupDefaultsProtocol: the notebook's defaults service
// (emulator/services/SetupDefaultsService, the same work as the emulated
// notebook's) over the firmware's variables and the Setup driver's four
// form sets as the HII Database holds them. The emulated notebook reads
// every forms package of its database, which holds only the Setup
// driver's; in real firmware the other drivers' forms are theirs to
// default, so the companion reads the Setup form sets alone.
//   1 ApplyFactoryDefaults     the forms' defaults over the stores' variables
//   2 ApplyCustomDefaults      the saved set written back; EFI_NOT_FOUND
//                              when none was saved
//   3 SaveCustomDefaults       this boot's "_CUSTOM_BS" copies kept as the
//                              non-volatile SetupCustomDefaults; EFI_NOT_FOUND,
//                              the old set kept, without a copy
//   4 RestoreSecurityDefaults  the administrator password checked, then the
//                              Security stores' defaults and the passwords
//                              cleared for good
// Each call is reported: COMPANION DEFAULTS <member> <status> <written>.
#pragma once

#include "platform/UefiSpec.h"
#include "platform/VendorProtocols.h"

// The saved set: the emulated notebook's name and GUID.
inline constexpr CHAR16 CustomDefaultsVariableName[] = u"SetupCustomDefaults";
inline constexpr EFI_GUID gCustomDefaultsVariableGuid = {
    0x5E1C7A52, 0x8D3B, 0x4F0E, {0x9A, 0x61, 0x2C, 0x7D, 0x4B, 0x8E, 0x9F, 0x13}};

VOID CompanionDefaultsInit(EFI_SYSTEM_TABLE *SystemTable, PASSWORD_SERVICE_PROTOCOL *Passwords);
SETUP_DEFAULTS_PROTOCOL *CompanionSetupDefaults();
