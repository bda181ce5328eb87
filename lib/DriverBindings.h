// The driver-wide service bindings: the image handle, the system table, the
// boot and runtime services and the three HII protocols the driver works
// through. Start-up sets them once, in its entry point; everything else in
// the core only reads them.
#pragma once

#include "platform/HiiConfigRouting.h"
#include "platform/HiiDatabase.h"
#include "platform/HiiString.h"
#include "platform/UefiSpec.h"

extern EFI_HANDLE gImageHandle;
extern EFI_SYSTEM_TABLE *gST;
extern EFI_BOOT_SERVICES *gBS;
extern EFI_RUNTIME_SERVICES *gRT;
extern EFI_HII_STRING_PROTOCOL *gHiiString;
extern EFI_HII_DATABASE_PROTOCOL *gHiiDatabase;
extern EFI_HII_CONFIG_ROUTING_PROTOCOL *gHiiConfigRouting;
