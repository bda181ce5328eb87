/*
 * Turns the command line into an Options record, and supplies the default paths and the help text.
 * ParseOptions moves a Cursor over the arguments, finds the rule for the current one in kRules and
 * lets that rule's reader take its values, which moves the cursor past what was read. Conflicts
 * between modes are found on the way; checks that need the whole line wait for its end. Form set
 * names, form ids, key lists, answers and sizes are checked by their readers. The first failure
 * ends the parse with its reason in Error.
 */
#include "emulator/program/Options.h"

#include <cstdio>
#include <cstdlib>

#include "emulator/program/FormDump.h"
#include "emulator/program/FormSetNames.h"
#include "emulator/screen/Keys.h"
#include "emulator/program/StringDump.h"
#include "emulator/vendor/DialogService.h"
#include <filesystem>
#include <system_error>

#ifndef SETUPSIM_PROFILE_DIR
#error "SETUPSIM_PROFILE_DIR must name the source tree's emulator/profiles"
#endif

namespace setupsim {
namespace {

// The arguments as an option's reader takes them: Index at the option,
// Inline the value of "--option=VALUE".
struct Cursor {
  // A reference, so the vector must outlive the cursor, as the caller's does in ParseOptions.
  const std::vector<std::string> &Arguments;
  std::size_t Index = 0;
  // FindRule sets this anew for each option it recognizes. Null means that there was no "=", while
  // "--keys=" gives an empty string; TakeKeys depends on the difference.
  std::optional<std::string> Inline;

  // The value an option needs: inline, or the next argument, not empty.
  std::optional<std::string> Value() {
    if (Inline) {
      // An empty inline value counts as missing. It does not fall through to the next argument, so
      // "--nvram= file" is an error instead of taking "file" as the path.
      return Inline->empty() ? std::nullopt : Inline;
    }
    // The bounds test must come first, because the second test reads the argument after the
    // option.
    if (Index + 1 == Arguments.size() || Arguments[Index + 1].empty()) {
      return std::nullopt;
    }
    // Index is left on the value, and the loop in ParseOptions steps past it. With --nvram at 0
    // and its path at 1, Index becomes 1 here and the next option is looked for at 2.
    return Arguments[++Index];
  }
  // A value that may follow: the next argument when it is no option.
  std::optional<std::string> OptionalValue() {
    // rfind from position 0 is a prefix test. In "--show Main --json" the form id is left out: the
    // dash gives it away, Index stays put, and ParseOptions reads --json as the next option.
    if (Index + 1 == Arguments.size() || Arguments[Index + 1].rfind("-", 0) == 0) {
      return std::nullopt;
    }
    return Arguments[++Index];
  }
};

using Reader = bool (*)(Cursor &, Options &, std::string &);

// Turns a missing value into the option's message. On failure Into keeps what it had, so a caller
// that passes a field of Options directly does not lose its default.
bool Needs(std::optional<std::string> Value, std::string &Into, const char *Message, std::string &Error) {
  if (!Value) {
    Error = Message;
    return false;
  }
  Into = *Value;
  return true;
}

// For options whose whole effect is the mode in their rule; ParseOptions has already recorded it
// when this runs.
bool TakeNothing(Cursor &, Options &, std::string &) { return true; }

bool TakeNvram(Cursor &At, Options &Parsed, std::string &Error) {
  std::string Path;
  bool Good = Needs(At.Value(), Path, "--nvram needs a file path", Error);
  // Once set, the path also marks that --nvram was given, which ParseOptions tests against
  // --no-nvram after the loop.
  Parsed.NvramPath = Path;
  return Good;
}

bool TakeNoNvram(Cursor &, Options &Parsed, std::string &) {
  // The clash with --nvram is not looked for here, since that option may still follow.
  Parsed.VolatileOnly = true;
  return true;
}

bool TakePlatform(Cursor &At, Options &Parsed, std::string &Error) {
  std::string Path;
  bool Good = Needs(At.Value(), Path, "--platform needs a profile file", Error);
  // The path is recorded without opening the file, so a missing or malformed profile does not show
  // up during parsing.
  Parsed.PlatformPath = Path;
  return Good;
}

bool TakeVariables(Cursor &At, Options &Parsed, std::string &Error) {
  std::string Path;
  bool Good = Needs(At.Value(), Path, "--vars needs a file path", Error);
  // As with the profile, the contents of the file are not looked at while parsing.
  Parsed.VariablesPath = Path;
  return Good;
}

// --answers LIST: checked here, installed on the machine by MakeMachine.
bool TakeAnswers(Cursor &At, Options &Parsed, std::string &Error) {
  std::string Script;
  if (!Needs(At.Value(), Script, "--answers needs a list of answers, e.g. text:secret,enter,esc", Error)) {
    return false;
  }
  // Parsed for the check alone: the list is dropped on return and the script's text is what gets
  // stored.
  std::vector<emu::DialogAnswer> Answers;
  if (!emu::ParseDialogScript(Script, &Answers, &Error)) {
    // ParseDialogScript has put its reason into Error; the option's name goes in front of it.
    Error = "--answers: " + Error;
    return false;
  }
  Parsed.Answers = Script;
  return true;
}

bool TakeHelp(Cursor &, Options &Parsed, std::string &) {
  // A mark and no more: parsing goes on, so a wrong argument elsewhere on the line is reported
  // instead of the help being shown.
  Parsed.Help = true;
  return true;
}

// --dump-strings [FORMSET [LANG]]
bool TakeDumpStrings(Cursor &At, Options &Parsed, std::string &Error) {
  std::optional<std::string> Target = At.OptionalValue();
  // Without a form set, DumpTarget and DumpLanguage keep the defaults they have in Options.
  if (!Target) {
    return true;
  }
  Parsed.DumpTarget = *Target;
  // A following argument without a dash is taken as the form set, so a stray word after
  // --dump-strings ends up in this message and not as an unknown argument.
  if (!IsStringDumpTarget(Parsed.DumpTarget)) {
    Error = "--dump-strings: unknown form set '" + Parsed.DumpTarget + "' (info, " + PackageListNamesText(false) + ")";
    return false;
  }
  // Passing the present value to value_or keeps the default when no language follows. The code is
  // not compared here with the languages of the package list.
  Parsed.DumpLanguage = At.OptionalValue().value_or(Parsed.DumpLanguage);
  return true;
}

// --dump-forms [FORMSET]
bool TakeDumpForms(Cursor &At, Options &Parsed, std::string &Error) {
  // An empty name stands for all four form sets and skips the check below.
  Parsed.DumpFormSet = At.OptionalValue().value_or("");
  if (!Parsed.DumpFormSet.empty() && !IsFormDumpTarget(Parsed.DumpFormSet)) {
    Error = "--dump-forms: unknown form set '" + Parsed.DumpFormSet + "' (" + FormDumpTargets() + ")";
    return false;
  }
  return true;
}

bool TakeLanguage(Cursor &At, Options &Parsed, std::string &Error) {
  std::string Code;
  bool Good = Needs(At.Value(), Code, "--lang needs a language code, e.g. fr-FR", Error);
  // Stored as given; whether the menus have this language is not checked here.
  Parsed.Language = Code;
  return Good;
}

// --show FORMSET [FORMID]
bool TakeShow(Cursor &At, Options &Parsed, std::string &Error) {
  if (!Needs(At.Value(), Parsed.ShowFormSet, "--show needs a form set", Error)) {
    return false;
  }
  // With true, the strings-only list counts as unknown, because it has no forms to show. This
  // leaves PrintFormShow a name that the table knows.
  if (FindPackageListName(Parsed.ShowFormSet, true) == nullptr) {
    Error = "--show: unknown form set '" + Parsed.ShowFormSet + "' (" + PackageListNamesText(true) + ")";
    return false;
  }
  if (std::optional<std::string> Form = At.OptionalValue()) {
    char *End = nullptr;
    // Base 0 reads the prefix: 0x000A and 10 are both ten, and 010 is octal for eight.
    unsigned long Id = std::strtoul(Form->c_str(), &End, 0);
    // End must reach the end of the text, which refuses "12x". 0x10000 is 65536 and too large for
    // the 16-bit form id that PrintFormShow casts to; a number too big for strtoul comes back as
    // its maximum and fails the same test. 0 is refused because there it means that no form was
    // named.
    if (Form->empty() || *End != '\0' || Id == 0 || Id > 0xFFFF) {
      Error = "--show: '" + *Form + "' is no form id (1 to 0xFFFF)";
      return false;
    }
    Parsed.ShowFormId = static_cast<unsigned>(Id);
  }
  return true;
}

bool TakeJson(Cursor &, Options &Parsed, std::string &) {
  // Accepted here in whatever mode; the rule's Within makes ParseOptions insist on --show once the
  // line has been read.
  Parsed.Json = true;
  return true;
}

// The script is checked here, so that a wrong key name is a wrong command
// line and nothing boots.
// An empty list shows the first screen.
bool TakeKeys(Cursor &At, Options &Parsed, std::string &Error) {
  // Cursor::Value is not used because it treats an empty value as missing, while "--keys=" and an
  // empty argument are valid here. The following argument is also taken when it begins with a
  // dash.
  if (At.Inline) {
    Parsed.KeyScript = *At.Inline;
  } else if (At.Index + 1 < At.Arguments.size()) {
    Parsed.KeyScript = At.Arguments[++At.Index];
  } else {
    Error = "--keys needs a list of keys, e.g. right,down,enter";
    return false;
  }
  // The parsed keys are not kept, just the text, which has to be parsed again to drive Setup.
  if (!setupscreen::ParseKeyScript(Parsed.KeyScript, &Error)) {
    Error = "--keys: " + Error;
    return false;
  }
  return true;
}

bool TakeScreens(Cursor &, Options &Parsed, std::string &) {
  Parsed.Screens = true;
  return true;
}

// --size COLSxROWS: 80x24 at least, 1000x1000 at most.
bool TakeSize(Cursor &At, Options &Parsed, std::string &Error) {
  std::string Text;
  if (!Needs(At.Value(), Text, "--size needs COLUMNSxROWS, e.g. 100x31", Error)) {
    return false;
  }
  unsigned Columns = 0, Rows = 0;
  char Tail = 0;
  // The %c catches trailing text: "100x31" converts two items, "100x31q" three, and "100" one, so
  // exactly two means a complete size. The count is tested first, so the limits are applied to
  // numbers that were really read.
  if (std::sscanf(Text.c_str(), "%ux%u%c", &Columns, &Rows, &Tail) != 2 || Columns < 80 || Rows < 24 ||
      Columns > 1000 || Rows > 1000) {
    Error = "--size: '" + Text + "' is not COLUMNSxROWS of 80x24 to 1000x1000";
    return false;
  }
  // Stored after both numbers have passed, so a refused size leaves the defaults in place.
  Parsed.Columns = Columns;
  Parsed.Rows = Rows;
  return true;
}


// One option: how it is spelled, which mode it selects, who reads its values and which mode it
// needs. Mode::Default serves as "no mode" in Chooses and as "no restriction" in Within.
struct OptionRule {
  const char *Name;
  const char *Alias;  // or null
  Mode Chooses;       // Mode::Default: none
  Reader Take;
  Mode Within;  // the mode the option belongs to; Mode::Default: any
};

// FindRule and OptionOf search this table from the top. A new option needs a row here and its text
// in UsageText, which is written by hand. An option that is meaningful in one mode names it in
// Within, and that mode needs a row that chooses it, or OptionOf has no name for the message.
constexpr OptionRule kRules[] = {
    {"--help", "-h", Mode::Default, TakeHelp, Mode::Default},
    {"--nvram", nullptr, Mode::Default, TakeNvram, Mode::Default},
    {"--no-nvram", nullptr, Mode::Default, TakeNoNvram, Mode::Default},
    {"--platform", nullptr, Mode::Default, TakePlatform, Mode::Default},
    {"--lang", nullptr, Mode::Default, TakeLanguage, Mode::Default},
    {"--answers", nullptr, Mode::Default, TakeAnswers, Mode::Default},
    {"--vars", nullptr, Mode::Default, TakeVariables, Mode::Default},
    {"--setup", nullptr, Mode::Setup, TakeNothing, Mode::Default},
    {"--report", nullptr, Mode::Report, TakeNothing, Mode::Default},
    {"--dump-vars", nullptr, Mode::DumpVariables, TakeNothing, Mode::Default},
    {"--dump-strings", nullptr, Mode::DumpStrings, TakeDumpStrings, Mode::Default},
    {"--dump-forms", nullptr, Mode::DumpForms, TakeDumpForms, Mode::Default},
    {"--dump-cmos", nullptr, Mode::DumpCmos, TakeNothing, Mode::Default},
    {"--show", nullptr, Mode::Show, TakeShow, Mode::Default},
    {"--json", nullptr, Mode::Default, TakeJson, Mode::Show},
    {"--keys", nullptr, Mode::Keys, TakeKeys, Mode::Default},
    {"--screens", nullptr, Mode::Default, TakeScreens, Mode::Keys},
    {"--size", nullptr, Mode::Default, TakeSize, Mode::Keys},
};

const OptionRule *FindRule(const std::string &Argument, std::optional<std::string> &Inline) {
  // The first "=" ends the name, so a value may contain more of them: "--nvram=/tmp/a=b" gives the
  // path /tmp/a=b. Without one, substr takes the whole argument as the name.
  const std::size_t Equals = Argument.find('=');
  const std::string Name = Argument.substr(0, Equals);
  for (const OptionRule &Rule : kRules) {
    if (Name == Rule.Name || (Rule.Alias != nullptr && Name == Rule.Alias)) {
      // Written on each match, which also clears the inline value left by the option before.
      Inline = Equals == std::string::npos ? std::nullopt : std::optional(Argument.substr(Equals + 1));
      return &Rule;
    }
  }
  return nullptr;
}

// The option that selects a mode, for the message that another option needs it: --json alone gives
// "--json needs --show".
const char *OptionOf(Mode Which) {
  for (const OptionRule &Rule : kRules) {
    if (Rule.Chooses == Which) {
      return Rule.Name;
    }
  }
  return "?";
}

}  // namespace

bool ParseOptions(const std::vector<std::string> &Arguments, Options *Parsed, std::string *Error) {
  // The rules met so far, kept for the check after the loop, when the mode is final.
  std::vector<const OptionRule *> Given;
  for (Cursor At{Arguments, 0, std::nullopt}; At.Index < Arguments.size(); At.Index++) {
    // Index stands on an option here, since each reader leaves it on the last argument it took.
    const OptionRule *Rule = FindRule(Arguments[At.Index], At.Inline);
    if (Rule == nullptr) {
      *Error = "unknown argument '" + Arguments[At.Index] + "'";
      return false;
    }
    // Naming the same mode twice is allowed: in "--show Main --show Security" the later form set
    // replaces the earlier one. Two different modes are refused whatever their order.
    if (Rule->Chooses != Mode::Default && Parsed->Chosen != Mode::Default && Parsed->Chosen != Rule->Chooses) {
      *Error = Parsed->ModeOption + " and " + Rule->Name + " exclude each other";
      return false;
    }
    if (Rule->Chooses != Mode::Default) {
      Parsed->Chosen = Rule->Chooses;
      // Kept so that a later conflict can name the option that came first.
      Parsed->ModeOption = Rule->Name;
    }
    // The reader has put its message into Error. What was parsed so far stays in Parsed, so the
    // caller must not use it after a false return; Main stops there.
    if (!Rule->Take(At, *Parsed, *Error)) {
      return false;
    }
    Given.push_back(Rule);
  }
  // Checked after the loop so that the order is free: "--json --show Main" is as good as "--show
  // Main --json".
  for (const OptionRule *Rule : Given) {
    if (Rule->Within != Mode::Default && Rule->Within != Parsed->Chosen) {
      *Error = std::string(Rule->Name) + " needs " + OptionOf(Rule->Within);
      return false;
    }
  }
  // Both orders are caught here, because each of the two readers sees its own option and not the
  // other.
  if (Parsed->VolatileOnly && Parsed->NvramPath) {
    *Error = "--nvram and --no-nvram exclude each other";
    return false;
  }
  return true;
}

// Error is written when no path can be formed, and the result is then null. The path is put
// together from the environment alone; neither the file nor its directories are looked for.
std::optional<std::string> DefaultNvramPath(std::string *Error) {
  const char *DataHome = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is passed over in favour of HOME, as the XDG rules ask. Otherwise the
  // place of the file would depend on the directory the program is started in.
  if (DataHome != nullptr && DataHome[0] == '/') {
    return std::string(DataHome) + "/setupsim/nvram.bin";
  }
  const char *Home = std::getenv("HOME");
  // An empty HOME counts as unset; without this test the path would begin at the root directory.
  if (Home != nullptr && Home[0] != '\0') {
    return std::string(Home) + "/.local/share/setupsim/nvram.bin";
  }
  *Error = "neither XDG_DATA_HOME nor HOME is set: give --nvram PATH or --no-nvram";
  return std::nullopt;
}

// Looks for the profile next to the program first, then in the source tree's profile directory
// that was fixed at build time. The result of the second step is returned without a check that the
// file exists.
std::string DefaultProfilePath() {
  std::error_code Failure;
  // On Linux this link leads to the running program, whatever the working directory or the way it
  // was called. The overload with an error code does not throw, so a system without /proc goes on
  // to the built-in path.
  const std::filesystem::path Program = std::filesystem::read_symlink("/proc/self/exe", Failure);
  if (!Failure) {
    const std::filesystem::path Beside = Program.parent_path() / "notebook.profile";
    // A directory of that name does not count, and a missing file gives false rather than an
    // exception.
    if (std::filesystem::is_regular_file(Beside, Failure)) {
      return Beside.string();
    }
  }
  return SETUPSIM_PROFILE_DIR "/notebook.profile";
}

// The adjacent literals join into one at compile time, and adding KeyNamesText makes the result a
// string. The key names thus follow the key parser, while the option list, the defaults and the
// limits are plain text: a change to kRules, to the bounds in TakeSize or to the exit statuses has
// to be repeated here.
std::string UsageText() {
  return "Usage: setupsim [--nvram PATH | --no-nvram] [--platform FILE] [--lang CODE]\n"
         "                [--setup | --keys LIST [--screens] [--size COLSxROWS] |\n"
         "                 --show FORMSET [FORMID] [--json] | --report | --dump-vars |\n"
         "                 --dump-strings [FORMSET [LANG]] | --dump-forms [FORMSET] |\n"
         "                 --dump-cmos] [--help]\n"
         "\n"
         "Boots the emulated notebook, runs the Setup driver and opens Setup: the\n"
         "form sets Main, Security, Advanced and UEFI Drivers as tabs, driven by\n"
         "the keys of a firmware Setup. Without a terminal on standard input and\n"
         "output, and without another mode, it prints the report instead. When the\n"
         "driver asks for a reset, the notebook boots again on the same NVRAM and\n"
         "CMOS, volatile variables gone.\n"
         "\n"
         "Keys in Setup: left/right switch tabs; up/down/PgUp/PgDn/Home/End move;\n"
         "Enter opens a menu, a list of choices or an entry, or runs an action;\n"
         "+/- and space change the selected item; Esc goes back (on a tab's first\n"
         "form it asks whether to leave); F9 loads the standard defaults of the\n"
         "tab, F10 saves and leaves, each after a confirmation (y or Enter: yes,\n"
         "n or Esc: no).\n"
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
         "  --dump-cmos   instead of the report, print the extended CMOS (ports\n"
         "                0x72/0x73, kept in the NVRAM file) as the boot left it:\n"
         "                sixteen registers a line, then the checksum of 0x10-0x5D\n"
         "                as computed and as stored in 0x5E/0x5F.\n"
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
         "  --vars FILE   once the notebook has booted, set the variables of FILE,\n"
         "                one a line in the format of --dump-vars (NAME GUID\n"
         "                0xATTRIBUTES SIZE HEXBYTES), before the mode runs: --show\n"
         "                then answers for those variables. A line that does not\n"
         "                parse, or that SetVariable refuses, stops the program\n"
         "                with the file, the line and the reason.\n"
         "  --lang CODE   show the menus in CODE (en-US, de-DE, fr-FR, ja-JA, zh-CN,\n"
         "                ...: a language of the string packages) by writing\n"
         "                PlatformLang before the first boot, as the Display\n"
         "                Language question does; a code the menus lack is a wrong\n"
         "                command line.\n"
         "  --setup       open Setup in the terminal (the default on a terminal).\n"
         "  --keys LIST   drive Setup without a terminal with the keys of LIST,\n"
         "                separated by commas, and print the screen after the last\n"
         "                one as plain text. Keys: " + setupscreen::KeyNamesText() + ".\n"
         "                text:WORD types WORD. Example:\n"
         "                  --keys right,right,down,down,enter,plus,f10,y\n"
         "  --screens     with --keys: print every screen, each under a line\n"
         "                \"== key: NAME ==\" (the first under \"== start ==\").\n"
         "  --size COLSxROWS\n"
         "                with --keys: the screen's size, 80x24 at least (80x25).\n"
         "  --show FORMSET [FORMID]\n"
         "                print what a user sees on a form (the form set's first\n"
         "                form, or FORMID, e.g. 0x000A) for the current variables:\n"
         "                each item's kind, question id, prompt, value and state\n"
         "                (shown, grayed, hidden) with the condition that decided\n"
         "                it, or the conditions that did not hold.\n"
         "  --json        with --show: the same as one JSON object.\n"
         "  --report      print the report of what the driver published.\n"
         "  --answers LIST\n"
         "                answer the dialogs of the Setup actions (password entries,\n"
         "                text entries, message boxes) from LIST instead of the\n"
         "                keyboard, one answer per dialog in the order they open:\n"
         "                text:TEXT types TEXT and presses enter (\\, is a comma,\n"
         "                \\\\ a backslash), enter presses enter with nothing typed\n"
         "                (or confirms a message), esc presses escape. Once LIST is\n"
         "                used up, the keyboard answers in the terminal; without\n"
         "                one, a message is confirmed and an entry escaped.\n"
         "                Example: --answers text:Kx7#mQ2!vZ,text:Kx7#mQ2!vZ\n"
         "  --help        show this text.\n"
         "\n"
         "Exit status: 0 when the driver started with EFI_SUCCESS and no service was\n"
         "misused; 1 when the driver failed, a fault was recorded, a save of the\n"
         "NVRAM file failed, or the NVRAM file or the profile was refused; 2 for a\n"
         "wrong command line.\n";
}

}  // namespace setupsim
