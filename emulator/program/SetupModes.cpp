/*
 * Runs the modes that work on the booted Setup menus, and applies --lang around the boot. The
 * language takes two steps: SetLanguageBeforeBoot registers a hook that writes PlatformLang and
 * remembers the old value, and after the boot KeepLanguage accepts the code or puts the old value
 * back. RunSetup and RunKeys drive the same session class, one from the terminal and one from a
 * key script, and share EndStatus for notes and exit code.
 */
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

std::shared_ptr<LanguageChange> SetLanguageBeforeBoot(emu::Machine &Machine, const std::string &Code) {
  auto Change = std::make_shared<LanguageChange>();
  // Shared rather than captured by value, so that clearing it is seen by every copy of the hook.
  // It limits the write to the first boot; later boots find PlatformLang as the earlier ones left
  // it.
  auto Pending = std::make_shared<bool>(true);
  Machine.AddBeforeDriverHook([Code, Change, Pending](emu::Machine &M) {
    if (!*Pending) {
      return;
    }
    *Pending = false;
    // If there was no such variable, Before stays empty, which tells KeepLanguage to delete
    // instead of restore.
    if (const emu::Variable *Old = M.Variables().Find(u"PlatformLang", gEfiGlobalVariableGuid)) {
      Change->Before = *Old;
    }
    // The size counts the terminating null: "en-US" is stored as 6 bytes.
    M.Variables().SetVariable(u"PlatformLang", &gEfiGlobalVariableGuid,
                              EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                              Code.size() + 1, Code.c_str());
  });
  return Change;
}

bool KeepLanguage(emu::Machine &Machine, const std::string &Code, const LanguageChange &Change) {
  const emu::HiiPackageList *Main = FindPackageList(Machine.Hii(), gMainFormSetGuid);
  if (Main == nullptr) {
    return true;  // nothing to choose from; the boot's faults say why
  }
  std::string Known;
  for (const std::string &Each : Machine.HiiStrings().Languages(Main->Handle)) {
    // Case is ignored, so "EN-us" is accepted for "en-US"; the variable keeps the spelling that
    // was given.
    if (strcasecmp(Each.c_str(), Code.c_str()) == 0) {
      return true;
    }
    Known += (Known.empty() ? "" : ", ") + Each;
  }
  std::cerr << "setupsim: --lang: the menus have no language '" << Code << "' (they have " << Known << ")\n";
  if (Change.Before) {
    Machine.Variables().Preset(Change.Before->Name, Change.Before->Guid, Change.Before->Attributes,
                               Change.Before->Data);
  } else {
    // A size of 0 deletes the variable under the UEFI rules for SetVariable.
    Machine.Variables().SetVariable(u"PlatformLang", &gEfiGlobalVariableGuid, 0, 0, nullptr);
  }
  return false;
}

int RunSetup(emu::Machine &Machine, const Options &Parsed) {
  setupscreen::TerminalFrontend Terminal;
  setupscreen::SetupSession Session(Machine, Terminal, !Parsed.Answers);  // --answers keeps its script
  setupscreen::SessionEnd End = Session.Run();
  // Closed before EndStatus, so that the notes are written after the session has let go of the
  // terminal.
  Terminal.Close();
  return EndStatus(End, Session);
}

int RunKeys(emu::Machine &Machine, const Options &Parsed) {
  std::string Error;
  std::optional<std::vector<setupscreen::KeyPress>> Keys = setupscreen::ParseKeyScript(Parsed.KeyScript, &Error);
  setupscreen::ScriptFrontend Script(Keys.value_or(std::vector<setupscreen::KeyPress>{}),
                                     static_cast<int>(Parsed.Columns), static_cast<int>(Parsed.Rows), Parsed.Screens);
  setupscreen::SetupSession Session(Machine, Script, !Parsed.Answers);
  setupscreen::SessionEnd End = Session.Run();
  // Either the screens collected during the run or just the text of the last one.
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
