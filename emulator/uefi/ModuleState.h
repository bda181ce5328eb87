// The mutable module-wide state of the driver core: every variable marked
// MODULE_STATE sits in the section "setup_module_state". Its bytes are
// taken when the process starts, before any driver code has run, and put
// back before each emulated boot, so that every boot meets a freshly
// loaded image.
#pragma once

#include <span>

#include "platform/UefiBaseType.h"

namespace emu::module_state {

// The section as linked; empty when no linked object has module state.
std::span<UINT8> Section();

// Puts back the bytes the section had when the process started.
void Restore();

// True while the section holds those bytes.
bool IsPristine();

}  // namespace emu::module_state
