// The notebook's platform-query SMM handler
// (emulator/services/SmmPlatformQueryService.h) on the emulated machine,
// answering as the profile's [smm] section has it.
#pragma once

#include <span>

#include "emulator/services/SmmPlatformQueryService.h"

namespace emu {

struct SmmPlatformAnswers {
  bool HasClearPasswordJumper = false;
  bool JumperRemoved = false;
};

EFI_STATUS HandlePlatformQuery(const SmmPlatformAnswers &Answers, std::span<UINT8> Message);

}  // namespace emu
