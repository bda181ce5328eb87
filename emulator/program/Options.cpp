#include "emulator/program/Options.h"

#include <cstdlib>

#include "emulator/program/FormDump.h"
#include "emulator/program/StringDump.h"
#include <filesystem>
#include <system_error>

#ifndef SETUPSIM_PROFILE_DIR
#error "SETUPSIM_PROFILE_DIR must name the source tree's emulator/profiles"
#endif

namespace setupsim {
namespace {

// The FORMSET and LANG that may follow --dump-strings: the next arguments
// that are no options.
bool TakeDumpArguments(const std::vector<std::string> &Arguments, std::size_t &Index, Options *Parsed,
                       std::string *Error) {
  auto NextIsValue = [&] { return Index + 1 < Arguments.size() && Arguments[Index + 1].rfind("-", 0) != 0; };
  if (!NextIsValue()) {
    return true;
  }
  Parsed->DumpTarget = Arguments[++Index];
  if (!IsStringDumpTarget(Parsed->DumpTarget)) {
    *Error = "--dump-strings: unknown form set '" + Parsed->DumpTarget +
             "' (info, Main, Security, Advanced, \"UEFI Drivers\", strings)";
    return false;
  }
  if (NextIsValue()) {
    Parsed->DumpLanguage = Arguments[++Index];
  }
  return true;
}

// The FORMSET that may follow --dump-forms: the next argument when it is
// no option.
bool TakeFormSetArgument(const std::vector<std::string> &Arguments, std::size_t &Index, Options *Parsed,
                         std::string *Error) {
  if (Index + 1 == Arguments.size() || Arguments[Index + 1].rfind("-", 0) == 0) {
    return true;
  }
  Parsed->DumpFormSet = Arguments[++Index];
  if (!IsFormDumpTarget(Parsed->DumpFormSet)) {
    *Error = "--dump-forms: unknown form set '" + Parsed->DumpFormSet + "' (" + FormDumpTargets() + ")";
    return false;
  }
  return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::string> &Arguments, Options *Parsed, std::string *Error) {
  for (std::size_t Index = 0; Index < Arguments.size(); Index++) {
    const std::string &Argument = Arguments[Index];
    if (Argument == "--help" || Argument == "-h") {
      Parsed->Help = true;
    } else if (Argument == "--no-nvram") {
      Parsed->VolatileOnly = true;
    } else if (Argument == "--nvram") {
      if (Index + 1 == Arguments.size() || Arguments[Index + 1].empty()) {
        *Error = "--nvram needs a file path";
        return false;
      }
      Parsed->NvramPath = Arguments[++Index];
    } else if (Argument.rfind("--nvram=", 0) == 0 && Argument.size() > 8) {
      Parsed->NvramPath = Argument.substr(8);
    } else if (Argument == "--platform") {
      if (Index + 1 == Arguments.size() || Arguments[Index + 1].empty()) {
        *Error = "--platform needs a profile file";
        return false;
      }
      Parsed->PlatformPath = Arguments[++Index];
    } else if (Argument.rfind("--platform=", 0) == 0 && Argument.size() > 11) {
      Parsed->PlatformPath = Argument.substr(11);
    } else if (Argument == "--dump-strings") {
      Parsed->DumpStrings = true;
      if (!TakeDumpArguments(Arguments, Index, Parsed, Error)) {
        return false;
      }
    } else if (Argument == "--dump-forms") {
      Parsed->DumpForms = true;
      if (!TakeFormSetArgument(Arguments, Index, Parsed, Error)) {
        return false;
      }
    } else if (Argument == "--dump-vars") {
      Parsed->DumpVariables = true;
    } else {
      *Error = "unknown argument '" + Argument + "'";
      return false;
    }
  }
  if (Parsed->DumpStrings && Parsed->DumpVariables) {
    *Error = "--dump-strings and --dump-vars exclude each other";
    return false;
  }
  if (Parsed->DumpForms && (Parsed->DumpStrings || Parsed->DumpVariables)) {
    *Error = "--dump-forms excludes --dump-strings and --dump-vars";
    return false;
  }
  if (Parsed->VolatileOnly && Parsed->NvramPath) {
    *Error = "--nvram and --no-nvram exclude each other";
    return false;
  }
  return true;
}

std::optional<std::string> DefaultNvramPath(std::string *Error) {
  const char *DataHome = std::getenv("XDG_DATA_HOME");
  if (DataHome != nullptr && DataHome[0] == '/') {
    return std::string(DataHome) + "/setupsim/nvram.bin";
  }
  const char *Home = std::getenv("HOME");
  if (Home != nullptr && Home[0] != '\0') {
    return std::string(Home) + "/.local/share/setupsim/nvram.bin";
  }
  *Error = "neither XDG_DATA_HOME nor HOME is set: give --nvram PATH or --no-nvram";
  return std::nullopt;
}

std::string DefaultProfilePath() {
  std::error_code Failure;
  const std::filesystem::path Program = std::filesystem::read_symlink("/proc/self/exe", Failure);
  if (!Failure) {
    const std::filesystem::path Beside = Program.parent_path() / "notebook.profile";
    if (std::filesystem::is_regular_file(Beside, Failure)) {
      return Beside.string();
    }
  }
  return SETUPSIM_PROFILE_DIR "/notebook.profile";
}

std::string UsageText() {
  return "Usage: setupsim [--nvram PATH | --no-nvram] [--platform FILE]\n"
         "                [--dump-vars | --dump-strings [FORMSET [LANG]] |\n"
         "                 --dump-forms [FORMSET]] [--help]\n"
         "\n"
         "Boots the emulated notebook, runs the Setup driver, and reports what it\n"
         "published: the HII package lists, the protocols on every handle, the\n"
         "variables the boot wrote, the driver's entry-point status and the pool\n"
         "allocations left. When the driver asks for a reset, the notebook boots\n"
         "again on the same NVRAM.\n"
         "\n"
         "Options:\n"
         "  --nvram PATH  keep the non-volatile variables in the file PATH; a missing\n"
         "                file starts empty and is created, with its directories, at\n"
         "                the first write. A malformed file is refused, not changed.\n"
         "                Default: $XDG_DATA_HOME/setupsim/nvram.bin, or\n"
         "                ~/.local/share/setupsim/nvram.bin without XDG_DATA_HOME.\n"
         "  --no-nvram    keep every variable in memory only; nothing is written.\n"
         "  --platform FILE\n"
         "                boot the notebook that the profile FILE describes: its\n"
         "                platform protocols, SMM answers, CMOS, clock, processor,\n"
         "                preset variables and SMBIOS table. Default: the notebook\n"
         "                of emulator/profiles/notebook.profile. A profile that does\n"
         "                not parse is refused with its file, line, field and reason.\n"
         "  --dump-vars   instead of the report, print every variable as the boot\n"
         "                left it (after the driver's start and END_OF_DXE), one a\n"
         "                line: NAME GUID 0xATTRIBUTES SIZE HEXBYTES, for example\n"
         "                  PlatformLang 8BE4DF61-93CA-11D2-AA0D-00E098032B8C\n"
         "                  0x00000007 6 656E2D555300 (on one line). The name is\n"
         "                everything before the last four fields. The boot's status\n"
         "                and any faults go to standard error.\n"
         "  --dump-strings [FORMSET [LANG]]\n"
         "                instead of the report, print the Setup strings as the forms\n"
         "                show them once the boot has filled the information lines.\n"
         "                FORMSET \"info\" (the default): every information item\n"
         "                that the driver's LookupSetupString knows, one a line:\n"
         "                  0x03  Main #818  \"Contoso Notebook 840\"\n"
         "                (item id, form set, string id, text). FORMSET Main,\n"
         "                Security, Advanced, \"UEFI Drivers\" or strings: every\n"
         "                string of that package list, \"#ID  TEXT\". LANG is a\n"
         "                language of the package list (default en-US); a string\n"
         "                that LANG lacks shows its en-US text followed by (en-US).\n"
         "                A LANG that the list lacks is a wrong command line. The\n"
         "                boot's status and any faults go to standard error.\n"
         "  --dump-forms [FORMSET]\n"
         "                instead of the report, print the form set FORMSET (Main,\n"
         "                Security, Advanced or \"UEFI Drivers\"; all four when left\n"
         "                out) as the HII Database holds it after the boot: its form\n"
         "                package decoded, one opcode a line, indented by scope, e.g.\n"
         "                  oneof 0x0011 #973 \"BIOS Rollback Policy\" BiosRollback[0]\n"
         "                    width 1 (on one line)\n"
         "                    option 0 #974 \"Unrestricted Rollback to older BIOS\"\n"
         "                      default (on one line)\n"
         "                with ids, en-US texts from the list's own string package,\n"
         "                store bindings (name[offset], width), flags, options and\n"
         "                defaults, and conditions with their expressions:\n"
         "                  suppressif SetupMiscMemFlags[0] == 0 OR NOT\n"
         "                    MiscMobileKBCBatteryMgmt[0] == 0 (on one line)\n"
         "                A malformed package is named with the offset of its fault\n"
         "                and the exit status is 1. The boot's status and any faults\n"
         "                go to standard error.\n"
         "  --help        show this text.\n"
         "\n"
         "Exit status: 0 when the driver started with EFI_SUCCESS and no service was\n"
         "misused; 1 when the driver failed, a fault was recorded, or the NVRAM file\n"
         "or the profile was refused; 2 for a wrong command line.\n";
}

}  // namespace setupsim
