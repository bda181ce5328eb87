#include "emulator/program/Options.h"

#include <cstdlib>

namespace setupsim {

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
    } else {
      *Error = "unknown argument '" + Argument + "'";
      return false;
    }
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

std::string UsageText() {
  return "Usage: setupsim [--nvram PATH | --no-nvram] [--help]\n"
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
         "  --help        show this text.\n"
         "\n"
         "Exit status: 0 when the driver started with EFI_SUCCESS and no service was\n"
         "misused; 1 when the driver failed, a fault was recorded, or the NVRAM file\n"
         "was refused; 2 for a wrong command line.\n";
}

}  // namespace setupsim
