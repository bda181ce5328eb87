// What the fuzz targets share: a check that stops the run with its reason
// (libFuzzer keeps the input as a finding), the default notebook, and
// configuration strings from raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "emulator/machine/Machine.h"
#include "emulator/profile/Profile.h"

namespace setup_fuzz {

[[noreturn]] inline void Fail(const char *File, int Line, const char *Check, const std::string &Detail) {
  std::fprintf(stderr, "fuzz check failed at %s:%d: %s%s%s\n", File, Line, Check, Detail.empty() ? "" : ": ",
               Detail.c_str());
  std::abort();
}

// FUZZ_CHECK(condition) or FUZZ_CHECK(condition, detail string).
#define FUZZ_CHECK(Condition, ...)                                                     \
  do {                                                                                 \
    if (!(Condition)) {                                                                \
      ::setup_fuzz::Fail(__FILE__, __LINE__, #Condition, std::string(__VA_ARGS__));    \
    }                                                                                  \
  } while (0)

inline const std::string kProfileDir = SETUP_SOURCE_DIR "/emulator/profiles";

inline emu::Profile DefaultProfile() {
  emu::Profile Parsed;
  std::string Error;
  if (!emu::LoadProfile(kProfileDir + "/notebook.profile", Parsed, Error)) {
    Fail(__FILE__, __LINE__, "the default profile loads", Error);
  }
  return Parsed;
}

// The pool keeps freed blocks for inspection; here none are kept. ASan
// watches freed memory itself, and libFuzzer's leak check runs a whole
// heap scan after every run that ends with more blocks than it began, which
// a quarantine that grows would make of every run.
inline constexpr UINTN kFuzzQuarantineBudget = 0;

// The default notebook, booted. Its driver is the Setup driver, so the
// driver's service bindings (gBS, gST, gRT) name this machine's tables.
inline std::unique_ptr<emu::Machine> BootDefaultNotebook() {
  emu::MachineOptions Options;
  Options.Platform = DefaultProfile();
  auto Machine = std::make_unique<emu::Machine>(std::move(Options));
  Machine->AddBeforeDriverHook([](emu::Machine &M) { M.Pool().SetQuarantineBudget(kFuzzQuarantineBudget); });
  EFI_STATUS Status = Machine->Boot();
  if (EFI_ERROR(Status) || !Machine->Faults().Empty()) {
    Fail(__FILE__, __LINE__, "the default notebook boots cleanly", Machine->Faults().Describe());
  }
  return Machine;
}

// Bytes as UCS-2 code units, little-endian; a NUL unit ends the string
// early, as it would for the routine that reads it. An odd last byte is
// dropped.
inline std::u16string Ucs2FromBytes(const uint8_t *Data, size_t Size) {
  std::u16string Text;
  for (size_t Index = 0; Index + 1 < Size; Index += 2) {
    char16_t Unit = (char16_t)(Data[Index] | (Data[Index + 1] << 8));
    if (Unit == 0) {
      break;
    }
    Text.push_back(Unit);
  }
  return Text;
}

}  // namespace setup_fuzz
