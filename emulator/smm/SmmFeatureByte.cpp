/*
 * Passes a string's characters and count to the global FeatureByteIsValid.
 */
#include "emulator/smm/SmmFeatureByte.h"

#include "emulator/services/FeatureByte.h"

namespace emu {

bool FeatureByteIsValid(std::u16string_view Text) {
  // The leading :: is needed, since the plain name would find this wrapper.
  return ::FeatureByteIsValid(reinterpret_cast<const CHAR16 *>(Text.data()), Text.size());
}

}  // namespace emu
