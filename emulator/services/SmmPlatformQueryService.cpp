/*
 * Answers the two jumper queries by writing Answer into the caller's message.
 */
#include "emulator/services/SmmPlatformQueryService.h"

EFI_STATUS SmmPlatformQueryHandle(const SMM_PLATFORM_ANSWERS *Answers, VOID *Message, UINTN MessageLength) {
  // The exact length check comes first, so the cast below covers the whole struct.
  if (Message == NULL || MessageLength != sizeof(SMM_PLATFORM_QUERY)) {
    return EFI_BAD_BUFFER_SIZE;
  }
  auto *Query = static_cast<SMM_PLATFORM_QUERY *>(Message);
  switch (Query->Query) {
    case SMM_QUERY_PLATFORM_SUPPORT:
      Query->Answer = Answers->HasClearPasswordJumper ? 1 : 0;
      return EFI_SUCCESS;
    case SMM_QUERY_PASSWORD_JUMPER:
      // JumperRemoved alone is not enough: with HasClearPasswordJumper false the answer stays 0.
      Query->Answer = Answers->HasClearPasswordJumper && Answers->JumperRemoved ? 1 : 0;
      return EFI_SUCCESS;
    default:
      return EFI_UNSUPPORTED;
  }
}
