/*
 * Copies the two answers into the service's struct for one call; the reply lands in Message
 * itself.
 */
#include "emulator/smm/SmmPlatformQuery.h"

namespace emu {

EFI_STATUS HandlePlatformQuery(const SmmPlatformAnswers &Answers, std::span<UINT8> Message) {
  const SMM_PLATFORM_ANSWERS Platform = {Answers.HasClearPasswordJumper, Answers.JumperRemoved};
  return SmmPlatformQueryHandle(&Platform, Message.data(), Message.size());
}

}  // namespace emu
