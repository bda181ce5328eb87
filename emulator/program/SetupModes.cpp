#include "emulator/program/SetupModes.h"

#include <strings.h>

#include <iostream>

#include "emulator/program/FormShow.h"
#include "emulator/program/FormSetNames.h"
#include "emulator/screen/SetupSession.h"
#include "emulator/screen/Terminal.h"
#include "platform/SetupProtocols.h"

namespace setupsim {
namespace {

int EndStatus(setupscreen::SessionEnd End, const setupscreen::SetupSession &Session) {
  for (const std::string &Note : Session.Notes()) {
    std::cerr << "setupsim: " << Note << '\n';
  }
  return End == setupscreen::SessionEnd::Failed ? kExitFailure : kExitSuccess;
}

}  // namespace

void SetLanguageBeforeBoot(emu::Machine &Machine, const std::string &Code) {
  auto Pending = std::make_shared<bool>(true);
  Machine.AddBeforeDriverHook([Code, Pending](emu::Machine &M) {
    if (!*Pending) {
      return;
    }
    *Pending = false;
    std::string Value = Code;
    M.Variables().SetVariable(u"PlatformLang", &gEfiGlobalVariableGuid,
                              EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                              Value.size() + 1, Value.c_str());
  });
}

bool HasLanguage(emu::Machine &Machine, const std::string &Code) {
  const emu::HiiPackageList *Main = FindPackageList(Machine.Hii(), gMainFormSetGuid);
  if (Main == nullptr) {
    return true;  // nothing to choose from; the boot's faults say why
  }
  std::string Known;
  for (const std::string &Each : Machine.HiiStrings().Languages(Main->Handle)) {
    if (strcasecmp(Each.c_str(), Code.c_str()) == 0) {
      return true;
    }
    Known += (Known.empty() ? "" : ", ") + Each;
  }
  std::cerr << "setupsim: --lang: the menus have no language '" << Code << "' (they have " << Known << ")\n";
  return false;
}

int RunSetup(emu::Machine &Machine, const Options &) {
  setupscreen::TerminalFrontend Terminal;
  setupscreen::SetupSession Session(Machine, Terminal);
  setupscreen::SessionEnd End = Session.Run();
  Terminal.Close();
  return EndStatus(End, Session);
}

int RunKeys(emu::Machine &Machine, const Options &Parsed) {
  std::string Error;
  std::optional<std::vector<setupscreen::KeyPress>> Keys = setupscreen::ParseKeyScript(Parsed.KeyScript, &Error);
  setupscreen::ScriptFrontend Script(Keys.value_or(std::vector<setupscreen::KeyPress>{}),
                                     static_cast<int>(Parsed.Columns), static_cast<int>(Parsed.Rows), Parsed.Screens);
  setupscreen::SetupSession Session(Machine, Script);
  setupscreen::SessionEnd End = Session.Run();
  std::cout << (Parsed.Screens ? Script.Screens() : Script.Last().Text());
  return EndStatus(End, Session);
}

int RunShow(emu::Machine &Machine, const Options &Parsed) {
  std::string Error;
  const int Status = PrintFormShow(Machine, Parsed.ShowFormSet, Parsed.ShowFormId.value_or(0), Parsed.Json, std::cout,
                                   Error);
  if (Status != kExitSuccess) {
    std::cerr << "setupsim: --show: " << Error << '\n';
  }
  return Status;
}

}  // namespace setupsim
