// The table of setupsim's modes: what each prints about a boot, and what it
// does once the notebook is up.
#include "emulator/program/Program.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "emulator/program/Boot.h"
#include "emulator/program/FormDump.h"
#include "emulator/program/Report.h"
#include "emulator/program/SetupModes.h"
#include "emulator/program/StringDump.h"
#include "emulator/program/VariableLoad.h"
#include "emulator/support/Status.h"

namespace setupsim {
namespace {

void StatusLine(emu::Machine &Machine, EFI_STATUS Status, std::ostream &Out) {
  Out << "Boot " << Machine.BootCount() << ": the Setup driver's entry point returned " << emu::StatusName(Status)
      << '\n';
}

// The report of one boot, on standard output.
void FullReport(emu::Machine &Machine, EFI_STATUS Status) {
  StatusLine(Machine, Status, std::cout);
  std::cout << '\n';
  PrintPackageLists(Machine, std::cout);
  std::cout << '\n';
  PrintHandles(Machine, std::cout);
  std::cout << '\n';
  PrintVariablesWritten(Machine, std::cout);
  std::cout << '\n';
  PrintPool(Machine, std::cout);
  PrintFaults(Machine, std::cout);
  PrintConsole(Machine, std::cout);
  const emu::GraphicsMode Screen = Machine.Graphics().Current();
  std::cout << "Graphics: mode " << Machine.Graphics().CurrentMode() << " of " << Machine.Graphics().Modes().size()
            << ", " << Screen.Horizontal << "x" << Screen.Vertical << '\n';
}

// With a dump or a screen only the status and the faults of each boot, on
// standard error.
void BriefReport(emu::Machine &Machine, EFI_STATUS Status) {
  StatusLine(Machine, Status, std::cerr);
  PrintFaults(Machine, std::cerr);
}

// Nothing is left to do here, since kModes gives this mode a false Brief and FullReport has
// already printed each boot by the time this runs.
int RunReport(emu::Machine &, const Options &) { return kExitSuccess; }

int RunDumpVariables(emu::Machine &Machine, const Options &) {
  PrintVariableDump(Machine, std::cout);
  return kExitSuccess;
}

int RunDumpStrings(emu::Machine &Machine, const Options &Parsed) {
  std::string Error;
  StringDumpResult Dumped = PrintStringDump(Machine, Parsed.DumpTarget, Parsed.DumpLanguage, std::cout, Error);
  if (Dumped == StringDumpResult::Printed) {
    return kExitSuccess;
  }
  std::cerr << "setupsim: --dump-strings: " << Error << '\n';
  // An unknown language counts as a wrong command line and gives 2; another failure to print gives
  // 1.
  return Dumped == StringDumpResult::UnknownLanguage ? kExitUsage : kExitFailure;
}

// Each fault of a form set that could not be printed whole goes to
// standard error.
int RunDumpForms(emu::Machine &Machine, const Options &Parsed) {
  std::vector<std::string> Faults;
  if (PrintFormDump(Machine.Hii(), Parsed.DumpFormSet, std::cout, Faults) == FormDumpResult::Printed) {
    return kExitSuccess;
  }
  for (const std::string &Fault : Faults) {
    std::cerr << "setupsim: --dump-forms: " << Fault << '\n';
  }
  return kExitFailure;
}

int RunDumpCmos(emu::Machine &Machine, const Options &) {
  std::cout << Machine.Io().DescribeExtendedCmos();
  return kExitSuccess;
}

// One row of the mode table. RunProgram reads Brief before the boot to pick the stream and the
// reporter, and calls Run once after it; what Run returns still passes through ExitCheck.
struct ModeRule {
  Mode Which;
  bool Brief;  // the boots reported briefly on standard error
  int (*Run)(emu::Machine &, const Options &);
};

// Mode::Default has no row because RuleOf turns it into another mode first. The first row is also
// the fallback of RuleOf, so Report must stay at the top; the order of the others has no effect.
constexpr ModeRule kModes[] = {
    {Mode::Report, false, RunReport},
    {Mode::DumpVariables, true, RunDumpVariables},
    {Mode::DumpStrings, true, RunDumpStrings},
    {Mode::DumpForms, true, RunDumpForms},
    {Mode::DumpCmos, true, RunDumpCmos},
    {Mode::Show, true, RunShow},
    {Mode::Keys, true, RunKeys},
    {Mode::Setup, true, RunSetup},
};

const ModeRule &RuleOf(Mode Which) {
  if (Which == Mode::Default) {
    // Both ends must be terminals: with the output piped into a pager, standard input may still be
    // one, yet the report is chosen.
    Which = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) ? Mode::Setup : Mode::Report;
  }
  for (const ModeRule &Rule : kModes) {
    if (Rule.Which == Which) {
      return Rule;
    }
  }
  return kModes[0];
}

// What a run must not end without saying: every save of the NVRAM file
// that failed, and the faults the machine recorded.
int ExitCheck(emu::Machine &Machine, EFI_STATUS Status, int Result) {
  // Printed before the mode's result is looked at, so that failed saves are named even when the
  // mode itself failed.
  for (const std::string &Failure : Machine.Variables().SaveFailures()) {
    std::cerr << "setupsim: the NVRAM file could not be saved: " << Failure << '\n';
  }
  // The mode's own failure code wins: a 2 from RunDumpStrings stays 2 and is not flattened to 1 by
  // a fault in the log.
  if (Result != kExitSuccess) {
    return Result;
  }
  // A mode that returned 0 still ends in 1 if the driver's entry point returned an error, a single
  // fault was logged or a save failed.
  const bool Good = !EFI_ERROR(Status) && Machine.Faults().Empty() && Machine.Variables().SaveFailures().empty();
  return Good ? kExitSuccess : kExitFailure;
}

}  // namespace

int RunProgram(const Options &Parsed) {
  const ModeRule &Rule = RuleOf(Parsed.Chosen);
  // With a brief mode, standard output carries only what the mode prints, so a dump can be
  // redirected to a file without boot messages in it.
  std::ostream &Info = Rule.Brief ? std::cerr : std::cout;
  std::vector<VariableLine> Variables;
  std::string Error;
  // Read before the machine exists, so an unreadable file ends the run without a boot. The lines
  // wait in Variables until SetVariables applies them after it.
  if (Parsed.VariablesPath && !ReadVariablesFile(*Parsed.VariablesPath, Variables, Error)) {
    std::cerr << "setupsim: --vars: " << Error << '\n';
    return kExitFailure;
  }
  std::unique_ptr<emu::Machine> Machine = MakeMachine(Parsed, Info);
  if (Machine == nullptr) {
    return kExitFailure;
  }
  // Must come before the boot, because it only registers a hook that acts while booting. A null
  // Language later means that no --lang was given.
  std::shared_ptr<LanguageChange> Language =
      Parsed.Language ? SetLanguageBeforeBoot(*Machine, *Parsed.Language) : nullptr;
  std::optional<EFI_STATUS> Status = BootUntilSettled(*Machine, false, Info, Rule.Brief ? BriefReport : FullReport);
  if (!Status) {
    return kExitFailure;
  }
  // The code can be checked only now: the menus' languages come from the package lists that the
  // boot has put in the database.
  if (Language && !KeepLanguage(*Machine, *Parsed.Language, *Language)) {
    return kExitUsage;
  }
  if (Parsed.VariablesPath && !SetVariables(*Machine, *Parsed.VariablesPath, Variables, Error)) {
    std::cerr << "setupsim: --vars: " << Error << '\n';
    return kExitFailure;
  }
  // Run finishes before the body of ExitCheck starts, so faults and failed saves that the mode
  // itself causes also count towards the exit code.
  return ExitCheck(*Machine, *Status, Rule.Run(*Machine, Parsed));
}

}  // namespace setupsim
