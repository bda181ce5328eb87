// The driver-wide service bindings. They live in a file of their own so
// that a program linking a single library routine does not pull in the
// whole start-up.
#include "lib/DriverBindings.h"

MODULE_STATE EFI_HANDLE gImageHandle;
MODULE_STATE EFI_SYSTEM_TABLE *gST;
MODULE_STATE EFI_BOOT_SERVICES *gBS;
MODULE_STATE EFI_RUNTIME_SERVICES *gRT;
MODULE_STATE EFI_HII_STRING_PROTOCOL *gHiiString;
MODULE_STATE EFI_HII_DATABASE_PROTOCOL *gHiiDatabase;
MODULE_STATE EFI_HII_CONFIG_ROUTING_PROTOCOL *gHiiConfigRouting;
