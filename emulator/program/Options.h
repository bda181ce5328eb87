// The command line of setupsim.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace setupsim {

// What a run of the program does; one at most is chosen on the command
// line. Default: Setup in the terminal when standard input and output are
// terminals, else the report.
enum class Mode { Default, Setup, Report, DumpVariables, DumpStrings, DumpForms, DumpCmos, Show, Keys };

struct Options {
  Mode Chosen = Mode::Default;
  std::string ModeOption;                   // the option that chose it, for messages
  std::optional<std::string> NvramPath;     // --nvram PATH
  bool VolatileOnly = false;                // --no-nvram
  std::optional<std::string> PlatformPath;  // --platform FILE
  std::optional<std::string> Language;      // --lang CODE
  std::string DumpTarget = "info";          // --dump-strings [FORMSET [LANG]]
  std::string DumpLanguage = "en-US";
  std::string DumpFormSet;                  // --dump-forms [FORMSET]; empty: all four
  std::string ShowFormSet;                  // --show FORMSET [FORMID]
  std::optional<unsigned> ShowFormId;       //   none: the form set's first form
  bool Json = false;                        // --json (with --show)
  std::string KeyScript;                    // --keys LIST
  bool Screens = false;                     // --screens (with --keys)
  unsigned Columns = 80, Rows = 25;         // --size COLSxROWS (with --keys)
  std::optional<std::string> Answers;       // --answers LIST: the dialogs' scripted answers
  std::optional<std::string> VariablesPath; // --vars FILE: variables set once the notebook has booted
  bool Help = false;                        // --help
};

// Exit codes.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the boot failed, or the NVRAM file was refused
inline constexpr int kExitUsage = 2;    // the command line was wrong

// False, with *Error, for an unknown option, a missing or wrong value, or
// options that exclude each other.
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
