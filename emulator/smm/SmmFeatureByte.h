// The feature byte check (emulator/services/FeatureByte.h) on a host string.
#pragma once

#include <string_view>

namespace emu {

bool FeatureByteIsValid(std::u16string_view Text);

}  // namespace emu
