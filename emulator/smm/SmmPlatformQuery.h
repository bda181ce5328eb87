// The notebook's platform-query SMM handler.
//
// Its message is two bytes, {Query, Answer}:
//   Query 0  Answer 1 when the notebook has a clear-password jumper, else 0
//   Query 1  Answer 1 when the jumper has been removed, else 0 (also when
//            there is no jumper)
// A MessageLength other than 2 gives EFI_BAD_BUFFER_SIZE and an unknown
// Query EFI_UNSUPPORTED; in both cases the message stays as it was sent.
#pragma once

#include <span>

#include "platform/UefiBaseType.h"

namespace emu {

inline constexpr EFI_GUID kSmmPlatformQueryGuid = {
    0xFEFB7305, 0x20A7, 0x4780, {0x88, 0x48, 0xF8, 0xAC, 0xFE, 0xAE, 0xB7, 0x2E}};

inline constexpr UINT8 kQueryHasClearPasswordJumper = 0;
inline constexpr UINT8 kQueryJumperRemoved = 1;

struct SmmPlatformAnswers {
  bool HasClearPasswordJumper = false;
  bool JumperRemoved = false;
};

EFI_STATUS HandlePlatformQuery(const SmmPlatformAnswers &Answers, std::span<UINT8> Message);

}  // namespace emu
