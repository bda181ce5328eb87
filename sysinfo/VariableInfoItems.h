// The information lines that come from variables and the clock rather than
// from SMBIOS.
#pragma once

#include "platform/VendorProtocols.h"

inline constexpr EFI_GUID gBornOnDateVariableGuid = {
    0x8C372886, 0xD814, 0x4E20, {0xA7, 0xC9, 0x88, 0xF1, 0xA7, 0x62, 0x95, 0xFA}};

VOID RefreshFeatureByte(INFO_STRING_PROTOCOL *InfoString);
VOID RefreshBuildId(INFO_STRING_PROTOCOL *InfoString);
VOID RefreshBornOnDate(INFO_STRING_PROTOCOL *InfoString);
VOID RefreshInstallDate(INFO_STRING_PROTOCOL *InfoString);
