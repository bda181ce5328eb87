// setupsim: boots the emulated notebook with the Setup driver and reports
// what the driver published.
#include <iostream>
#include <string>
#include <vector>

#include "emulator/Machine.h"
#include "emulator/Status.h"
#include "emulator/program/Options.h"
#include "emulator/program/Report.h"

namespace {

using namespace setupsim;

// A driver that keeps asking for resets would boot forever.
constexpr unsigned kMaxBoots = 4;

bool AttachNvram(emu::Machine &Machine, const Options &Parsed) {
  if (Parsed.VolatileOnly) {
    std::cout << "NVRAM: none, variables are kept in memory only\n";
    return true;
  }
  std::string Error;
  std::optional<std::string> Path = Parsed.NvramPath ? Parsed.NvramPath : DefaultNvramPath(&Error);
  if (!Path) {
    std::cerr << "setupsim: " << Error << '\n';
    return false;
  }
  if (!Machine.AttachNvram(*Path, &Error)) {
    std::cerr << "setupsim: refusing the NVRAM file, left unchanged: " << Error << '\n';
    return false;
  }
  std::cout << "NVRAM: " << *Path << '\n';
  return true;
}

void Report(emu::Machine &Machine, EFI_STATUS Status) {
  std::cout << "Boot " << Machine.BootCount() << ": the Setup driver's entry point returned "
            << emu::StatusName(Status) << "\n\n";
  PrintPackageLists(Machine, std::cout);
  std::cout << '\n';
  PrintHandles(Machine, std::cout);
  std::cout << '\n';
  PrintVariablesWritten(Machine, std::cout);
  std::cout << '\n';
  PrintPool(Machine, std::cout);
  PrintFaults(Machine, std::cout);
  PrintConsole(Machine, std::cout);
}

int Run(const Options &Parsed) {
  emu::Machine Machine;
  if (!AttachNvram(Machine, Parsed)) {
    return kExitFailure;
  }
  EFI_STATUS Status = Machine.Boot();
  Report(Machine, Status);
  while (Machine.Runtime().ResetRequested()) {
    if (Machine.BootCount() == kMaxBoots) {
      std::cerr << "setupsim: the driver asked for a reset in each of " << kMaxBoots << " boots; stopping\n";
      return kExitFailure;
    }
    std::cout << "\nThe driver asked for a reset; booting again on the same NVRAM.\n\n";
    Status = Machine.Reboot();
    Report(Machine, Status);
  }
  if (!Machine.Variables().LastSaveError().empty()) {
    std::cerr << "setupsim: the NVRAM file could not be saved: " << Machine.Variables().LastSaveError() << '\n';
    return kExitFailure;
  }
  return !EFI_ERROR(Status) && Machine.Faults().Empty() ? kExitSuccess : kExitFailure;
}

}  // namespace

int main(int argc, char **argv) {
  Options Parsed;
  std::string Error;
  if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &Parsed, &Error)) {
    std::cerr << "setupsim: " << Error << "\nTry 'setupsim --help'.\n";
    return kExitUsage;
  }
  if (Parsed.Help) {
    std::cout << UsageText();
    return kExitSuccess;
  }
  return Run(Parsed);
}
