// The short names of UEFI variable attributes, as listings show them and
// profiles write them: NV, BS and RT, joined by '+'.
#pragma once

#include <string>
#include <string_view>

#include "platform/UefiBaseType.h"

namespace emu {

// The named bits joined by '+' in the order NV, BS, RT ("NV+BS+RT"); empty
// when none of them is set. Other bits are not named.
std::string AttributeNames(UINT32 Attributes);

// The bit of one name ("BS"), or 0 for a name that is none of them.
UINT32 AttributeBit(std::string_view Name);

// The names, for a message that lists them: "NV, BS, RT".
inline constexpr const char *kAttributeNameList = "NV, BS, RT";

}  // namespace emu
