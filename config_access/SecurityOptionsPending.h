// The security options update that a password change leaves for the next
// save: 0 when nothing is pending. The password actions set it; RouteConfig
// passes it to UpdateSecurityOptions after a successful save and clears it.
#pragma once

#include "platform/UefiBaseType.h"

extern UINT8 SecurityOptionsPending;
