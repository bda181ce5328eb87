// Security options: finishing the password changes of a Setup visit at
// the platform's password service.
#pragma once

#include "platform/UefiBaseType.h"

// Ends the password changes made since the last save at the password
// service, keeping them when Keep is TRUE and dropping them when it is
// FALSE. When that turns the platform's security state byte from 1 to 0,
// the form browser's copy of KQ_SecurityOptions is reloaded from the
// variable store. Does nothing without the password service.
VOID UpdateSecurityOptions(BOOLEAN Keep);
