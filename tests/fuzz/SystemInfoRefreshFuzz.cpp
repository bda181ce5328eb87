// The whole system information refresh over arbitrary SMBIOS tables: each
// table the emulated platform accepts (records well formed, contents
// anything) becomes the default notebook's table, and the notebook boots
// again: the Setup driver starts and fills its information lines from it.
// The boot must succeed without an emulator fault.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static std::unique_ptr<emu::Machine> Machine = setup_fuzz::BootDefaultNotebook();
  std::string Refused;
  if (!Machine->Smbios().SetTable(std::vector<uint8_t>(Data, Data + Size), Refused)) {
    return 0;
  }
  EFI_STATUS Status = Machine->Reboot();
  FUZZ_CHECK(Status == EFI_SUCCESS, "the driver's entry point failed");
  FUZZ_CHECK(Machine->Faults().Empty(), Machine->Faults().Describe());
  return 0;
}
