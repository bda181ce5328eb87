// The command line of setupsim.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace setupsim {

struct Options {
  std::optional<std::string> NvramPath;  // --nvram PATH
  bool VolatileOnly = false;             // --no-nvram
  std::optional<std::string> PlatformPath;  // --platform FILE
  bool DumpVariables = false;               // --dump-vars
  bool DumpStrings = false;                 // --dump-strings [FORMSET] [LANG]
  std::string DumpTarget = "info";          //   FORMSET
  std::string DumpLanguage = "en-US";       //   LANG
  bool DumpForms = false;                   // --dump-forms [FORMSET]
  std::string DumpFormSet;                  //   FORMSET; empty: all four
  bool Help = false;                     // --help
};

// Exit codes.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the boot failed, or the NVRAM file was refused
inline constexpr int kExitUsage = 2;    // the command line was wrong

// False, with *Error, for an unknown option, a missing PATH, or options
// that exclude each other.
bool ParseOptions(const std::vector<std::string> &Arguments, Options *Parsed, std::string *Error);

// $XDG_DATA_HOME/setupsim/nvram.bin, else ~/.local/share/setupsim/nvram.bin;
// none, with *Error, when neither variable is set.
std::optional<std::string> DefaultNvramPath(std::string *Error);

// The default notebook's profile: notebook.profile next to the program
// when it has been installed so, else the one in the source tree that it
// was built from.
std::string DefaultProfilePath();

std::string UsageText();

}  // namespace setupsim
