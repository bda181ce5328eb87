// The memory slot lines: one prompt (the slot's name) and one value (size
// and maker, or "Empty") per memory device, and the number of devices of
// each of the first two memory arrays in KqCpuFlags.
#pragma once

#include "platform/VendorProtocols.h"

#define MEMORY_SLOT_COUNT 8  // lines per memory array on the forms
#define MEMORY_ARRAY_COUNT 2

VOID RefreshMemoryModuleInfo(INFO_STRING_PROTOCOL *InfoString);
