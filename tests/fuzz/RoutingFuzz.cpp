// ExtractConfig and RouteConfig of the emulated Config Routing over
// arbitrary strings, on the default notebook booted with the Setup driver:
// each request of the string reaches the driver's Config Access instance.
// The first byte picks the member, the rest is the string (UCS-2). Checked
// on every run: *Progress points inside the string (its terminator
// included), Results come only with success, every pool block the call
// took is given back (Results freed by the harness), and no emulator
// fault is logged.
#include <cstdint>
#include <string>

#include "emulator/hii/ConfigRouting.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static std::unique_ptr<emu::Machine> Machine = setup_fuzz::BootDefaultNotebook();
  if (Size < 1) {
    return 0;
  }
  const bool Route = Data[0] % 2 == 1;
  std::u16string Text = setup_fuzz::Ucs2FromBytes(Data + 1, Size - 1);
  CHAR16 *String = (CHAR16 *)Text.data();
  const EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing = emu::ConfigRoutingProtocol();
  const UINTN LiveBefore = Machine->Pool().Stats().LiveBlocks;

  EFI_STRING Progress = nullptr;
  EFI_STRING Results = nullptr;
  EFI_STATUS Status = Route ? Routing->RouteConfig(Routing, String, &Progress)
                            : Routing->ExtractConfig(Routing, String, &Progress, &Results);

  FUZZ_CHECK(Progress != nullptr, "no Progress");
  FUZZ_CHECK(Progress >= String && Progress <= String + Text.size(),
             "Progress outside the string: " + std::to_string(Progress - String));
  if (Results != nullptr) {
    FUZZ_CHECK(Status == EFI_SUCCESS, "Results with a failure");
    Machine->BootServices()->FreePool(Results);
  }
  FUZZ_CHECK(Route || EFI_ERROR(Status) || Results != nullptr, "ExtractConfig succeeded without Results");
  FUZZ_CHECK(Machine->Pool().Stats().LiveBlocks == LiveBefore, Machine->Pool().LeakReport());
  FUZZ_CHECK(Machine->Faults().Empty(), Machine->Faults().Describe());
  return 0;
}
