// EFI_STATUS values in text.
#pragma once

#include <string>

#include "platform/UefiBaseType.h"

namespace emu {

// "EFI_NOT_FOUND" for a defined status; an undefined one in hexadecimal.
std::string StatusName(EFI_STATUS Status);

}  // namespace emu
