// setupsim: boots the emulated notebook with the Setup driver and reports
// what the driver published.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "emulator/machine/Machine.h"
#include "emulator/profile/Profile.h"
#include "emulator/runtime/NvramFile.h"
#include "emulator/support/Status.h"
#include "emulator/program/FormDump.h"
#include "emulator/program/Options.h"
#include "emulator/program/Report.h"
#include "emulator/program/StringDump.h"

namespace {

using namespace setupsim;

// A driver that keeps asking for resets would boot forever.
constexpr unsigned kMaxBoots = 4;

// The pool keeps freed blocks for inspection; a session keeps only the
// newest 4 MiB of them, so that it stays small however long it runs.
constexpr UINTN kPoolQuarantineBudget = 4u << 20;

// What the program says about its own steps; with --dump-vars,
// --dump-strings or --dump-forms standard output carries the dump alone.
bool Dumps(const Options &Parsed) { return Parsed.DumpVariables || Parsed.DumpStrings || Parsed.DumpForms; }
std::ostream &Info(const Options &Parsed) { return Dumps(Parsed) ? std::cerr : std::cout; }

bool LoadPlatform(const Options &Parsed, emu::Profile &Platform) {
  const std::string Path = Parsed.PlatformPath ? *Parsed.PlatformPath : DefaultProfilePath();
  std::string Error;
  if (!emu::LoadProfile(Path, Platform, Error)) {
    std::cerr << "setupsim: refusing the platform profile: " << Error << '\n';
    return false;
  }
  Info(Parsed) << "Platform: " << Path << '\n';
  return true;
}

bool AttachNvram(emu::Machine &Machine, const Options &Parsed) {
  if (Parsed.VolatileOnly) {
    Info(Parsed) << "NVRAM: none, variables are kept in memory only\n";
    return true;
  }
  std::string Error;
  std::optional<std::string> Path = Parsed.NvramPath ? Parsed.NvramPath : DefaultNvramPath(&Error);
  if (!Path) {
    std::cerr << "setupsim: " << Error << '\n';
    return false;
  }
  if (!emu::nvram::CheckWritable(*Path, &Error) || !Machine.AttachNvram(*Path, &Error)) {
    std::cerr << "setupsim: refusing the NVRAM file, left unchanged: " << Error << '\n';
    return false;
  }
  Info(Parsed) << "NVRAM: " << *Path << '\n';
  return true;
}

// With a dump only the status and the faults of each boot, on standard
// error.
void Report(emu::Machine &Machine, EFI_STATUS Status, const Options &Parsed) {
  if (Dumps(Parsed)) {
    std::cerr << "Boot " << Machine.BootCount() << ": the Setup driver's entry point returned "
              << emu::StatusName(Status) << '\n';
    PrintFaults(Machine, std::cerr);
    return;
  }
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

// False when a form set could not be printed whole; each fault goes to
// standard error.
bool DumpForms(emu::Machine &Machine, const Options &Parsed) {
  std::vector<std::string> Faults;
  if (PrintFormDump(Machine.Hii(), Parsed.DumpFormSet, std::cout, Faults) == FormDumpResult::Printed) {
    return true;
  }
  for (const std::string &Fault : Faults) {
    std::cerr << "setupsim: --dump-forms: " << Fault << '\n';
  }
  return false;
}

int Run(const Options &Parsed) {
  emu::Profile Platform;
  if (!LoadPlatform(Parsed, Platform)) {
    return kExitFailure;
  }
  emu::MachineOptions Settings;
  Settings.Platform = std::move(Platform);
  emu::Machine Machine(std::move(Settings));
  Machine.AddBeforeDriverHook([](emu::Machine &M) { M.Pool().SetQuarantineBudget(kPoolQuarantineBudget); });
  if (!AttachNvram(Machine, Parsed)) {
    return kExitFailure;
  }
  EFI_STATUS Status = Machine.Boot();
  Report(Machine, Status, Parsed);
  while (Machine.Runtime().ResetRequested()) {
    if (Machine.BootCount() == kMaxBoots) {
      std::cerr << "setupsim: the driver asked for a reset in each of " << kMaxBoots << " boots; stopping\n";
      return kExitFailure;
    }
    Info(Parsed) << "\nThe driver asked for a reset; booting again on the same NVRAM.\n\n";
    Status = Machine.Reboot();
    Report(Machine, Status, Parsed);
  }
  if (Parsed.DumpVariables) {
    PrintVariableDump(Machine, std::cout);
  }
  if (Parsed.DumpStrings) {
    std::string Error;
    StringDumpResult Dumped = PrintStringDump(Machine, Parsed.DumpTarget, Parsed.DumpLanguage, std::cout, Error);
    if (Dumped != StringDumpResult::Printed) {
      std::cerr << "setupsim: --dump-strings: " << Error << '\n';
      return Dumped == StringDumpResult::UnknownLanguage ? kExitUsage : kExitFailure;
    }
  }
  if (Parsed.DumpForms && !DumpForms(Machine, Parsed)) {
    return kExitFailure;
  }
  if (!Machine.Variables().LastSaveError().empty()) {
    std::cerr << "setupsim: the NVRAM file could not be saved: " << Machine.Variables().LastSaveError() << '\n';
    return kExitFailure;
  }
  return !EFI_ERROR(Status) && Machine.Faults().Empty() ? kExitSuccess : kExitFailure;
}

int Main(const std::vector<std::string> &Arguments) {
  Options Parsed;
  std::string Error;
  if (!ParseOptions(Arguments, &Parsed, &Error)) {
    std::cerr << "setupsim: " << Error << "\nTry 'setupsim --help'.\n";
    return kExitUsage;
  }
  if (Parsed.Help) {
    std::cout << UsageText();
    return kExitSuccess;
  }
  return Run(Parsed);
}

}  // namespace

// No exception leaves the program: whatever escapes is told, not aborted on.
int main(int argc, char **argv) {
  try {
    return Main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception &Failure) {
    std::cerr << "setupsim: stopped by an unexpected error: " << Failure.what() << '\n';
  } catch (...) {
    std::cerr << "setupsim: stopped by an unexpected error\n";
  }
  return kExitFailure;
}
