#include "emulator/smm/SmmPlatformQuery.h"

namespace emu {

EFI_STATUS HandlePlatformQuery(const SmmPlatformAnswers &Answers, std::span<UINT8> Message) {
  if (Message.size() != 2) {
    return EFI_BAD_BUFFER_SIZE;
  }
  switch (Message[0]) {
    case kQueryHasClearPasswordJumper:
      Message[1] = Answers.HasClearPasswordJumper ? 1 : 0;
      return EFI_SUCCESS;
    case kQueryJumperRemoved:
      Message[1] = Answers.HasClearPasswordJumper && Answers.JumperRemoved ? 1 : 0;
      return EFI_SUCCESS;
    default:
      return EFI_UNSUPPORTED;
  }
}

}  // namespace emu
