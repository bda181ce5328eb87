// The NVRAM file decoder over arbitrary bytes. A file it accepts must be
// one the encoder would write: encoding what was decoded gives the same
// bytes, so nothing of an accepted file is dropped or changed in reading.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "emulator/runtime/NvramFile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::vector<emu::Variable> Variables;
  std::string Fault;
  if (!emu::nvram::Decode(std::span<const UINT8>(Data, Size), &Variables, &Fault)) {
    FUZZ_CHECK(!Fault.empty(), "a refused file without a reason");
    FUZZ_CHECK(Variables.empty(), "a refused file left variables behind");
    return 0;
  }
  FUZZ_CHECK(emu::nvram::Encode(Variables) == std::vector<UINT8>(Data, Data + Size),
             "an accepted file does not encode back to itself");
  return 0;
}
