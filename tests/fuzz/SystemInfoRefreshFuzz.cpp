// The whole system information refresh over arbitrary SMBIOS tables: each
// table the emulated platform accepts (records well formed, contents
// anything) is published in place of the default notebook's, and the
// driver's refresh runs on it as the platform's trigger runs it.
//
// The notebook boots once, and each table is published in place of the
// boot's copy. The refresh is the only part of the driver that reads
// SMBIOS (the entry point never does), so a boot per table would only
// repeat the same start-up. Runs stay independent: the refresh keeps its
// state on its own stack, writes KqCpuFlags whole (deleted here before
// each run, as no boot has it before its refresh) and hands each
// information text to the platform's service, which sets that string in
// the forms; nothing in the refresh reads those strings back, so the texts
// an earlier run left change no later run. The string packages are not put
// back: the emulated HII String protocol reads a replaced package anew,
// which costs more than the refresh itself. The service's call log is
// cleared after every run. A table without records, which a boot would
// not publish at all, is passed over.
//
// What a run costs is mostly the emulated SetString: every information
// text goes into each of the fourteen languages, and a table of many small
// records makes for thousands of them.
//
// Checked on every run: no emulator fault; every pool block the refresh
// took is given back; every information text it hands over is a text
// (never null); the package lists keep their packages; and the refresh
// writes KqCpuFlags.
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/hii/HiiDatabase.h"
#include "emulator/vendor/InfoString.h"
#include "lib/DriverBindings.h"
#include "platform/SetupProtocols.h"
#include "startup/Setup.h"
#include "sysinfo/SystemInfo.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

std::vector<size_t> PackageCounts(emu::Machine &Machine) {
  std::vector<size_t> Counts;
  for (const emu::HiiPackageList &List : Machine.Hii().PackageLists()) {
    Counts.push_back(List.Packages.size());
  }
  return Counts;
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
  static std::unique_ptr<emu::Machine> Machine = setup_fuzz::BootDefaultNotebook();
  static const std::vector<size_t> Packages = PackageCounts(*Machine);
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
  for (const emu::InfoStringCall &Call : Machine->InfoStrings().Calls()) {
    FUZZ_CHECK(Call.Status != EFI_INVALID_PARAMETER, "item " + std::to_string(Call.ItemId) + " without a text");
  }
  const emu::Variable *Flags = Machine->Variables().Find(u"KqCpuFlags", gSetupVariableGuid);
  FUZZ_CHECK(Flags != nullptr && Flags->Data.size() == 6, "the refresh did not write KqCpuFlags");
  FUZZ_CHECK(PackageCounts(*Machine) == Packages, "the refresh added or dropped a package");
  // Cleared within the run that made them: a run that ends with more heap
  // blocks than it began sets off libFuzzer's whole-heap leak scan.
  Machine->InfoStrings().ClearCalls();
  return 0;
}
