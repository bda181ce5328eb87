// The whole system information refresh over arbitrary SMBIOS tables: each
// table the emulated platform accepts (records well formed, contents
// anything) is published in place of the default notebook's, and the
// driver's refresh runs on it as the platform's trigger runs it.
//
// The notebook boots once, and each table is published in place of the
// boot's copy. The refresh is the only part of the driver that reads
// SMBIOS (the entry point never does), so a boot per table would only
// repeat the same start-up.
//
// The platform's information-string service is the harness's here: each
// text the refresh hands over is read whole (an unterminated text is read
// past its block, ASan's finding) and its item resolved with the driver's
// own lookup, as the platform's service resolves it; the platform's writing
// of the text into every language of the forms is left out. That writing
// is the emulated HII String protocol's, not the driver's, and it made up
// nearly all of a run: fourteen languages for every text, and a table of
// many small records hands over thousands of texts.
//
// Runs stay independent: the refresh keeps its state on its own stack and
// writes KqCpuFlags whole (deleted here before each run, as no boot has it
// before its refresh); the service's record is cleared at the end of every
// run. A table without records, which a boot would not publish at all, is
// passed over.
//
// Checked on every run: no emulator fault; every pool block the refresh
// took is given back; every text handed over is a terminated text for an
// item the driver's lookup resolves; and the refresh writes KqCpuFlags.
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/vendor/InfoString.h"
#include "emulator/vendor/VendorServices.h"
#include "lib/DriverBindings.h"
#include "platform/SetupProtocols.h"
#include "startup/Setup.h"
#include "sysinfo/SystemInfo.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

struct InfoCall {
  UINT32 ItemId;
  bool HasText;
  EFI_STATUS Lookup;
};

std::vector<InfoCall> gCalls;

EFI_STATUS EFIAPI RecordInfoString(UINT32 ItemId, const CHAR16 *Text) {
  EFI_HII_HANDLE Handle = nullptr;
  EFI_STRING_ID StringId = 0;
  const EFI_STATUS Lookup = LookupSetupString(ItemId, &Handle, &StringId);
  if (Text != nullptr) {
    volatile size_t Length = std::u16string((const char16_t *)Text).size();  // read to its terminator
    (void)Length;
  }
  gCalls.push_back({ItemId, Text != nullptr, Lookup});
  return Text == nullptr ? EFI_INVALID_PARAMETER : Lookup;
}

// The refresh closes the event it was called for, as the trigger's
// notification does; every run is handed the same one, closed since the
// first run (closing it again fails quietly, and the refresh ignores that),
// so that no run leaves an event record behind.
void Refresh(emu::Machine &Machine) {
  static EFI_EVENT Event = [&Machine] {
    EFI_EVENT Created = nullptr;
    FUZZ_CHECK(Machine.BootServices()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, SystemInfoRefresh,
                                                   FormSetPrivateArray, &Created) == EFI_SUCCESS);
    return Created;
  }();
  SystemInfoRefresh(Event, FormSetPrivateArray);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static std::unique_ptr<emu::Machine> Machine = [] {
    std::unique_ptr<emu::Machine> Booted = setup_fuzz::BootDefaultNotebook();
    Booted->InfoStrings().Protocol.SetInfoString = RecordInfoString;
    gCalls.reserve(4096);
    return Booted;
  }();
  std::string Refused;
  const std::vector<uint8_t> Table(Data, Data + Size);
  std::vector<emu::SmbiosRecordSpan> Records;
  if (!emu::SplitSmbiosTable(Table, Records, Refused) || Records.empty() ||
      !Machine->Smbios().SetTable(Table, Refused)) {
    return 0;
  }
  FUZZ_CHECK(Machine->Smbios().Republish(Machine->Tables()), "a table with records is published");
  FUZZ_CHECK(Machine->Variables().SetVariable(u"KqCpuFlags", &gSetupVariableGuid, 0, 0, nullptr) == EFI_SUCCESS,
             "KqCpuFlags is there before the refresh");
  const UINTN LiveBefore = Machine->Pool().Stats().LiveBlocks;

  Refresh(*Machine);

  FUZZ_CHECK(Machine->Faults().Empty(), Machine->Faults().Describe());
  FUZZ_CHECK(Machine->Pool().Stats().LiveBlocks == LiveBefore, Machine->Pool().LeakReport());
  for (const InfoCall &Call : gCalls) {
    FUZZ_CHECK(Call.HasText, "item " + std::to_string(Call.ItemId) + " without a text");
    FUZZ_CHECK(Call.Lookup == EFI_SUCCESS, "item " + std::to_string(Call.ItemId) + " is no line of the forms");
  }
  const emu::Variable *Flags = Machine->Variables().Find(u"KqCpuFlags", gSetupVariableGuid);
  FUZZ_CHECK(Flags != nullptr && Flags->Data.size() == 6, "the refresh did not write KqCpuFlags");
  gCalls.clear();
  return 0;
}
