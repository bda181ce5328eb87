// Finding a protocol's interface through the Boot Services.
#pragma once

#include "platform/UefiBaseType.h"

// The interface installed under Guid, or null when LocateProtocol fails
// or hands back no interface.
VOID *LocateInterface(const EFI_GUID *Guid);
