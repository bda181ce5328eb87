// The profile file: its lines made into sections of fields, and each
// section read into the Profile by the rules of its kind.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>

#include "emulator/profile/Profile.h"
#include "emulator/profile/ProfileValues.h"
#include "emulator/hardware/SmbiosProfileSection.h"
#include "emulator/runtime/VariableStore.h"
#include "emulator/support/Status.h"
#include "emulator/support/Hex.h"
#include "emulator/vendor/VendorServices.h"

namespace emu {
namespace {

using namespace profile;

// One field of a section. Line is the line on which the key stood, even when indented lines have
// since been added to Value, so a fault anywhere in a long value is reported at the field's first
// line.
struct Entry {
  int Line = 0;
  std::string Key;
  std::string Value;
};

// A section between its header and the next one. TakeLine fills Lines for [smbios] and Entries for
// the others, never both. Keys in Entries are unique, because TakeLine refuses a second field of
// the same key.
struct Section {
  int Line = 0;
  std::string Name;
  std::string Argument;  // the variable name of [variable NAME]
  std::vector<Entry> Entries;
  std::vector<std::pair<int, std::string>> Lines;  // [smbios]: the raw lines

  // The text between the brackets in messages: "cpu" for [cpu], "variable Setup" for [variable
  // Setup].
  std::string Label() const { return Argument.empty() ? Name : Name + " " + Argument; }
  // Gives null when the section lacks the field. The pointer leads into Entries and holds only
  // while Entries does not grow; the readers may keep it because they run after Split has taken
  // the last line.
  const Entry *Find(std::string_view Key) const {
    for (const Entry &Field : Entries) {
      if (Field.Key == Key) {
        return &Field;
      }
    }
    return nullptr;
  }
};

// ---------------------------------------------------------------------------
// Sections of fixed fields

using FieldReader = bool (*)(std::string_view Value, Profile &Parsed, std::string *Reason);

// Ties a field's key to the function that reads its value. Read is a plain function pointer, so a
// lambda in the tables below must capture nothing.
struct FieldRule {
  const char *Key;
  FieldReader Read;
};

bool ReadFlag(std::string_view Value, bool *Flag, std::string *Reason) { return ReadYesNo(Value, Flag, Reason); }

// Decodes into a vector first and compares its length with the 32 bytes of the block. The copy has
// no bound of its own, and a shorter value would leave the rest of the block at zero without a
// message.
bool ReadInfoBlock(std::string_view Value, Profile &Parsed, std::string *Reason) {
  std::vector<UINT8> Bytes;
  if (!ReadHexBytes(Value, &Bytes, Reason)) {
    return false;
  }
  if (Bytes.size() != Parsed.PlatformInfoBlock.size()) {
    *Reason = std::to_string(Bytes.size()) + " bytes, expected " + std::to_string(Parsed.PlatformInfoBlock.size());
    return false;
  }
  std::copy(Bytes.begin(), Bytes.end(), Parsed.PlatformInfoBlock.begin());
  return true;
}

bool ReadSecurityState(std::string_view Value, Profile &Parsed, std::string *Reason) {
  UINT64 State = 0;
  // The limit matches the width of SecurityState, so the cast below drops no bits. The readers of
  // microcode and CPUID registers rely on the same limit.
  if (!ReadNumber(Value, 0xFFFFFFFF, &State, Reason)) {
    return false;
  }
  Parsed.SecurityState = (UINT32)State;
  return true;
}

// "none" is the way to ask for an empty list, which means no region table. A list without numbers
// is refused, so that a forgotten value is not taken for it.
bool ReadRegions(std::string_view Value, Profile &Parsed, std::string *Reason) {
  std::vector<UINT64> Pages;
  if (Value == "none") {
    Parsed.SmmRegionPages.clear();
    return true;
  }
  if (!ReadNumberList(Value, kMaxSmmRegionPages, &Pages, Reason)) {
    return false;
  }
  if (Pages.empty() || Pages.size() > kMaxSmmRegions) {
    *Reason = std::to_string(Pages.size()) + " regions: give 1 to " + std::to_string(kMaxSmmRegions) +
              " page counts, or none";
    return false;
  }
  // ReadNumberList bounds the counts only from above, so zero needs its own test; what passes is 1
  // to kMaxSmmRegionPages pages for each region.
  for (UINT64 Count : Pages) {
    if (Count == 0) {
      *Reason = "a region of 0 pages";
      return false;
    }
  }
  Parsed.SmmRegionPages.assign(Pages.begin(), Pages.end());
  return true;
}

// "host" leaves FixedTime without a value, which stands for the host's clock; other text has to be
// a time that ReadTime takes, and fixes the clock to it.
bool ReadClock(std::string_view Value, Profile &Parsed, std::string *Reason) {
  if (Value == "host") {
    Parsed.FixedTime.reset();
    return true;
  }
  EFI_TIME Time;
  if (!ReadTime(Value, &Time, Reason)) {
    return false;
  }
  Parsed.FixedTime = Time;
  return true;
}

bool ReadCpuidLeaf1(std::string_view Value, Profile &Parsed, std::string *Reason) {
  std::vector<UINT64> Registers;
  if (!ReadNumberList(Value, 0xFFFFFFFF, &Registers, Reason)) {
    return false;
  }
  // The registers are told apart only by position, so a list with one missing would shift the
  // others into the wrong register; hence exactly four.
  if (Registers.size() != 4) {
    *Reason = std::to_string(Registers.size()) + " registers, expected 4 (EAX EBX ECX EDX)";
    return false;
  }
  Parsed.CpuidLeaf1 = CPUID_REGISTERS{(UINT32)Registers[0], (UINT32)Registers[1], (UINT32)Registers[2],
                                      (UINT32)Registers[3]};
  return true;
}

bool ReadMicrocode(std::string_view Value, Profile &Parsed, std::string *Reason) {
  UINT64 Revision = 0;
  if (!ReadNumber(Value, 0xFFFFFFFF, &Revision, Reason)) {
    return false;
  }
  Parsed.MicrocodeRevision = (UINT32)Revision;
  return true;
}

// "1920x1080 1280x800 ...", or none.
bool ReadGraphicsModes(std::string_view Value, Profile &Parsed, std::string *Reason) {
  // An empty value leaves the list empty just as "none" does, since the loop below then has
  // nothing to take.
  Parsed.GraphicsModes.clear();
  if (Value == "none") {
    return true;
  }
  std::size_t At = 0;
  while (At < Value.size()) {
    // For "1920x1080 1280x800" the first mode ends at the space at 9, and the next search starts
    // at 10. It finds no further space, so End becomes the size, 18, and At moves to 19, which
    // ends the loop.
    const std::size_t End = std::min(Value.find(' ', At), Value.size());
    const std::string_view Mode = Value.substr(At, End - At);
    At = End + 1;
    // Two spaces in a row give an empty piece, which is skipped rather than refused as a mode.
    if (Mode.empty()) {
      continue;
    }
    const std::size_t Cross = Mode.find('x');
    UINT64 Horizontal = 0;
    UINT64 Vertical = 0;
    // The missing 'x' has to be tested first, because both substr calls depend on Cross. Each side
    // may be 1 to 65535. Whatever reason ReadNumber gave is replaced by one that quotes the whole
    // mode.
    if (Cross == std::string_view::npos || !ReadNumber(Mode.substr(0, Cross), 0xFFFF, &Horizontal, Reason) ||
        !ReadNumber(Mode.substr(Cross + 1), 0xFFFF, &Vertical, Reason) || Horizontal == 0 || Vertical == 0) {
      *Reason = "'" + std::string(Mode) + "' is not a mode WIDTHxHEIGHT";
      return false;
    }
    Parsed.GraphicsModes.push_back({(UINT32)Horizontal, (UINT32)Vertical});
  }
  return true;
}

// The number is not compared with the list of modes here, since "modes" may stand after
// "start-mode" in the section. CheckStartMode does that once both are read.
bool ReadGraphicsStartMode(std::string_view Value, Profile &Parsed, std::string *Reason) {
  UINT64 Mode = 0;
  if (!ReadNumber(Value, 0xFFFF, &Mode, Reason)) {
    return false;
  }
  Parsed.GraphicsStartMode = (UINT32)Mode;
  return true;
}

bool ReadDiagnostics(std::string_view Value, Profile &Parsed, std::string *Reason) {
  static const std::pair<const char *, DiagnosticsImage> Kinds[] = {
      {"present", DiagnosticsImage::Present}, {"absent", DiagnosticsImage::Absent},
      {"load-error", DiagnosticsImage::LoadError}};
  for (const auto &[Name, Kind] : Kinds) {
    if (Value == Name) {
      Parsed.Diagnostics = Kind;
      return true;
    }
  }
  *Reason = "'" + std::string(Value) + "': give present, absent or load-error";
  return false;
}

// An EFI status by its name, EFI_SUCCESS or EFI_NOT_FOUND for example.
bool ReadStatus(std::string_view Value, EFI_STATUS *Status, std::string *Reason) {
  // There is no table from names to codes here, so the search runs the other way: it makes each
  // status from 0 to 40 and compares its name. EFI_NOT_FOUND, for example, is found at code 14.
  // Nonzero codes are made with the error bit set, so the names of warnings are not matched.
  for (UINT64 Code = 0; Code <= 40; Code++) {
    const EFI_STATUS Candidate = Code == 0 ? EFI_SUCCESS : ENCODE_ERROR(Code);
    if (StatusName(Candidate) == Value) {
      *Status = Candidate;
      return true;
    }
  }
  *Reason = "'" + std::string(Value) + "' is not a status name such as EFI_SUCCESS";
  return false;
}

// Field tables of the sections in FixedSections. That table holds spans over these arrays, so they
// must stay at namespace scope, and a field added to one is accepted and listed in ReadFixed's
// message without further change.
constexpr FieldRule GraphicsFields[] = {{"modes", ReadGraphicsModes}, {"start-mode", ReadGraphicsStartMode}};
constexpr FieldRule DiagnosticsFields[] = {{"application", ReadDiagnostics}};
// A FieldReader gets the whole Profile while ReadFlag wants one flag, so these lambdas pick the
// member.
constexpr FieldRule ExitActionFields[] = {
    {"save-and-exit-restarts", [](std::string_view V, Profile &P, std::string *R) {
       return ReadFlag(V, &P.SaveAndExitRestarts, R);
     }},
    {"option-rom-management-restarts", [](std::string_view V, Profile &P, std::string *R) {
       return ReadFlag(V, &P.OptionRomManagementRestarts, R);
     }},
};
constexpr FieldRule LocalMediaUpdateFields[] = {
    {"status", [](std::string_view V, Profile &P, std::string *R) { return ReadStatus(V, &P.LocalMediaUpdateStatus, R); }},
};
constexpr FieldRule PlatformInfoFields[] = {{"block", ReadInfoBlock}};
constexpr FieldRule SecurityFields[] = {{"state", ReadSecurityState}};

bool ReadHashMemory(std::string_view Value, Profile &Parsed, std::string *Reason) {
  UINT64 Kib = 0;
  if (!ReadNumber(Value, kMaxHashMemoryKib, &Kib, Reason)) {
    return false;
  }
  // ReadNumber has only an upper limit, so the lower one is tested here. Together they allow 8 to
  // 1048576 KiB.
  if (Kib < kMinHashMemoryKib) {
    *Reason = std::to_string(Kib) + " KiB, below the least Argon2id takes (" + std::to_string(kMinHashMemoryKib) +
              ")";
    return false;
  }
  Parsed.Passwords.HashMemoryKib = Kib;
  return true;
}

bool ReadHashPasses(std::string_view Value, Profile &Parsed, std::string *Reason) {
  UINT64 Passes = 0;
  if (!ReadNumber(Value, kMaxHashPasses, &Passes, Reason)) {
    return false;
  }
  // With the limit given to ReadNumber this leaves 1 to 16 passes.
  if (Passes == 0) {
    *Reason = "0 passes: give 1 to " + std::to_string(kMaxHashPasses);
    return false;
  }
  Parsed.Passwords.HashPasses = Passes;
  return true;
}

constexpr FieldRule PasswordFields[] = {
    {"writable", [](std::string_view V, Profile &P, std::string *R) { return ReadFlag(V, &P.Passwords.Writable, R); }},
    {"hash-passes", ReadHashPasses},
    {"hash-memory-kib", ReadHashMemory},
};
constexpr FieldRule SmmFields[] = {
    {"clear-password-jumper", [](std::string_view V, Profile &P, std::string *R) {
       return ReadFlag(V, &P.HasClearPasswordJumper, R);
     }},
    {"jumper-removed", [](std::string_view V, Profile &P, std::string *R) {
       return ReadFlag(V, &P.JumperRemoved, R);
     }},
    {"regions", ReadRegions},
};
constexpr FieldRule ClockFields[] = {{"time", ReadClock}};
constexpr FieldRule CpuFields[] = {{"cpuid-1", ReadCpuidLeaf1}, {"microcode", ReadMicrocode}};

// A check over the whole section once its fields are read: the field it
// blames, or null when the section is consistent.
using SectionCheck = const Entry *(*)(const Section &Read, const Profile &Parsed, std::string *Reason);

// Looks at both flags after the section is read, so the two fields may come in either order.
// JumperRemoved starts as false and only its own field sets it, so Find has an entry to return
// here; a null would be taken by ReadFixed as "consistent".
const Entry *CheckJumper(const Section &Read, const Profile &Parsed, std::string *Reason) {
  if (Parsed.JumperRemoved && !Parsed.HasClearPasswordJumper) {
    *Reason = "yes, but there is no jumper to remove (clear-password-jumper = no)";
    return Read.Find("jumper-removed");
  }
  return nullptr;
}

// Mode 0 passes even when there are no modes, because it is the default of a profile that has no
// panel. With two modes, 1 passes and 2 is refused. A number other than 0 can only come from the
// field, so Find does not return null here.
const Entry *CheckStartMode(const Section &Read, const Profile &Parsed, std::string *Reason) {
  if (Parsed.GraphicsStartMode != 0 && Parsed.GraphicsStartMode >= Parsed.GraphicsModes.size()) {
    *Reason = std::to_string(Parsed.GraphicsStartMode) + ", but there are only " +
              std::to_string(Parsed.GraphicsModes.size()) + " modes (numbered from 0)";
    return Read.Find("start-mode");
  }
  return nullptr;
}

// A section whose fields are known beforehand. Check is null when the fields do not depend on one
// another.
struct FixedSection {
  const char *Name;
  std::span<const FieldRule> Fields;
  SectionCheck Check;
};

// ReadSection looks sections up here by name, so a new row is enough to have one read. The list of
// names in ReadSection's message for an unknown section is written by hand and has to be extended
// with it.
constexpr FixedSection FixedSections[] = {
    {"platform-info", PlatformInfoFields, nullptr},
    {"security", SecurityFields, nullptr},
    {"passwords", PasswordFields, nullptr},
    {"smm", SmmFields, CheckJumper},
    {"clock", ClockFields, nullptr},
    {"cpu", CpuFields, nullptr},
    {"graphics", GraphicsFields, CheckStartMode},
    {"diagnostics", DiagnosticsFields, nullptr},
    {"exit-action", ExitActionFields, nullptr},
    {"local-media-update", LocalMediaUpdateFields, nullptr},
};

// ---------------------------------------------------------------------------
// The parser

class Parser {
 public:
  // The parser keeps references to all three arguments, so they have to outlive it. It writes into
  // Parsed as it goes and leaves it half filled on a fault; ParseProfile therefore hands it a
  // Profile of its own.
  Parser(const std::filesystem::path &File, Profile &Parsed, std::string &Error)
      : File_(File), Parsed_(Parsed), Error_(Error) {}

  bool Run(std::string_view Text);

 private:
  bool Fail(int Line, const std::string &Label, std::string_view Field, const std::string &Reason);
  bool FailAt(const Section &In, const Entry &At, const std::string &Reason) {
    return Fail(At.Line, In.Label(), At.Key, Reason);
  }

  bool Split(std::string_view Text);
  bool TakeLine(int Line, std::string_view Raw);
  bool OpenSection(int Line, std::string_view Header);
  bool CheckUnique();

  bool ReadSection(const Section &In);
  bool ReadFixed(const Section &In, const FixedSection &Rule);
  bool ReadProtocols(const Section &In);
  bool ReadCmos(const Section &In);
  bool ReadVariable(const Section &In);
  bool ReadVariableData(const Section &In, ProfileVariable *Value);
  bool ReadSmbios(const Section &In);

  const std::filesystem::path &File_;
  Profile &Parsed_;
  std::string &Error_;
  // The sections in the order of the file. While Split runs, the last one is the open one, to
  // which TakeLine adds.
  std::vector<Section> Sections_;
};

// Returns false in every case, so that callers can write "return Fail(...)". With a field the text
// is "FILE:12: [smm] regions: reason", without one "FILE:12: [smm]: reason", and with neither
// label nor field "FILE:12: reason".
bool Parser::Fail(int Line, const std::string &Label, std::string_view Field, const std::string &Reason) {
  Error_ = File_.string() + ":" + std::to_string(Line) + ": ";
  if (!Label.empty()) {
    Error_ += "[" + Label + "]" + (Field.empty() ? ":" : "") + " ";
  }
  if (!Field.empty()) {
    Error_ += std::string(Field) + ": ";
  }
  Error_ += Reason;
  return false;
}

// The whole text is split before the first value is read. A malformed line near the end is thus
// reported ahead of a wrong value near the start, and the section readers can count on complete
// sections with unique keys.
bool Parser::Run(std::string_view Text) {
  if (!Split(Text) || !CheckUnique()) {
    return false;
  }
  for (const Section &In : Sections_) {
    if (!ReadSection(In)) {
      return false;
    }
  }
  return true;
}

// Lines are numbered from 1, blank ones and comments included, so the numbers in messages agree
// with an editor's. A last line without a newline is still taken, and a newline at the very end
// does not add an empty line. The '\r' of a CRLF ending is removed.
bool Parser::Split(std::string_view Text) {
  int Line = 0;
  std::size_t At = 0;
  while (At < Text.size()) {
    const std::size_t End = std::min(Text.find('\n', At), Text.size());
    std::string_view Raw = Text.substr(At, End - At);
    if (!Raw.empty() && Raw.back() == '\r') {
      Raw.remove_suffix(1);
    }
    if (!TakeLine(++Line, Raw)) {
      return false;
    }
    At = End + 1;
  }
  return true;
}


bool Parser::TakeLine(int Line, std::string_view Raw) {
  const std::string_view Text = Trim(WithoutComment(Raw));
  const bool Header = !Text.empty() && Text.front() == '[';
  // Points into Sections_, so it is no longer valid once OpenSection has added a section; the
  // header case below returns at once for that reason.
  Section *Current = Sections_.empty() ? nullptr : &Sections_.back();
  // This comes before the test for blank lines, so [smbios] keeps those too, along with comments
  // and indentation, as its own reader is to see them. Only a line that starts with '[' after
  // trimming ends the section, so no line within it can start that way.
  if (Current != nullptr && Current->Name == "smbios" && !Header) {
    Current->Lines.emplace_back(Line, std::string(Raw));
    return true;
  }
  if (Text.empty()) {
    return true;
  }
  // Headers are recognised before indentation is looked at: an indented "[cpu]" opens a section
  // and does not continue the field above it.
  if (Header) {
    return OpenSection(Line, Text);
  }
  if (Current == nullptr) {
    return Fail(Line, "", "", "'" + std::string(Text) + "' comes before any [section]");
  }
  // Tests Raw, since Text has lost its indentation. The line is joined to the last value with one
  // space: "modes = 1920x1080" followed by an indented "1280x800" gives "1920x1080 1280x800". An
  // '=' in such a line is part of the value.
  if (Raw.front() == ' ' || Raw.front() == '\t') {
    if (Current->Entries.empty()) {
      return Fail(Line, Current->Label(), "", "an indented line continues a field, but no field comes before it");
    }
    Current->Entries.back().Value += " " + std::string(Text);
    return true;
  }
  // Only the first '=' divides the line, so a value may contain others.
  const std::size_t Equals = Text.find('=');
  const std::string Key(Trim(Text.substr(0, std::min(Equals, Text.size()))));
  if (Equals == std::string_view::npos || Key.empty()) {
    return Fail(Line, Current->Label(), "", "'" + std::string(Text) + "' is not of the form 'field = value'");
  }
  // Keys are compared as text. Two spellings of the same CMOS register pass here, and ReadCmos
  // finds them by number.
  if (const Entry *Earlier = Current->Find(Key)) {
    return Fail(Line, Current->Label(), Key, "given twice (first on line " + std::to_string(Earlier->Line) + ")");
  }
  Current->Entries.push_back({Line, Key, std::string(Trim(Text.substr(Equals + 1)))});
  return true;
}

bool Parser::OpenSection(int Line, std::string_view Header) {
  // A lone "[" fails here too, its last character being '['. Header therefore has at least two
  // characters below, and size() - 2 cannot wrap around.
  if (Header.back() != ']') {
    return Fail(Line, "", "", "'" + std::string(Header) + "' opens a section but does not end in ']'");
  }
  const std::string_view Inside = Trim(Header.substr(1, Header.size() - 2));
  // Without a blank the position becomes Inside.size(), for which the second substr gives an empty
  // argument; npos would make it throw. "[variable Setup]" gives the name "variable" and the
  // argument "Setup".
  const std::size_t Space = std::min(Inside.find_first_of(" \t"), Inside.size());
  Section Opened;
  Opened.Line = Line;
  Opened.Name = std::string(Inside.substr(0, Space));
  Opened.Argument = std::string(Trim(Inside.substr(Space)));
  if (Opened.Name == "variable" && Opened.Argument.empty()) {
    return Fail(Line, Opened.Name, "", "a variable section needs the variable's name: [variable NAME]");
  }
  if (Opened.Name != "variable" && !Opened.Argument.empty()) {
    return Fail(Line, Opened.Label(), "", "only [variable NAME] takes a name after the section's");
  }
  Sections_.push_back(std::move(Opened));
  return true;
}

// Every section but [variable NAME] comes once.
bool Parser::CheckUnique() {
  for (std::size_t Later = 0; Later < Sections_.size(); Later++) {
    for (std::size_t Earlier = 0; Earlier < Later; Earlier++) {
      // Variable sections are left out because one name may occur under several GUIDs.
      // ReadVariable compares them by both, once the GUID has been read.
      if (Sections_[Later].Name != "variable" && Sections_[Later].Name == Sections_[Earlier].Name) {
        return Fail(Sections_[Later].Line, Sections_[Later].Label(), "",
                    "given twice (first on line " + std::to_string(Sections_[Earlier].Line) + ")");
      }
    }
  }
  return true;
}

// Chooses the reader by the section's name. Sections with a fixed set of fields go through
// FixedSections; the others have readers of their own, because their keys are protocols or
// registers, their fields depend on each other, or they have no fields at all.
bool Parser::ReadSection(const Section &In) {
  if (In.Name == "protocols") {
    return ReadProtocols(In);
  }
  for (const FixedSection &Rule : FixedSections) {
    if (In.Name == Rule.Name) {
      return ReadFixed(In, Rule);
    }
  }
  if (In.Name == "cmos") {
    return ReadCmos(In);
  }
  if (In.Name == "variable") {
    return ReadVariable(In);
  }
  if (In.Name == "smbios") {
    return ReadSmbios(In);
  }
  return Fail(In.Line, In.Label(), "",
              "unknown section (protocols, platform-info, security, passwords, smm, cmos, clock, cpu, graphics, "
              "diagnostics, exit-action, local-media-update, variable NAME, smbios)");
}

bool Parser::ReadFixed(const Section &In, const FixedSection &Rule) {
  for (const Entry &Field : In.Entries) {
    const FieldRule *Found = nullptr;
    for (const FieldRule &Candidate : Rule.Fields) {
      Found = Field.Key == Candidate.Key ? &Candidate : Found;
    }
    std::string Reason;
    if (Found == nullptr) {
      std::string Known;
      for (const FieldRule &Candidate : Rule.Fields) {
        Known += (Known.empty() ? "" : ", ") + std::string(Candidate.Key);
      }
      return FailAt(In, Field, "unknown field (" + Known + ")");
    }
    if (!Found->Read(Field.Value, Parsed_, &Reason)) {
      return FailAt(In, Field, Reason);
    }
  }
  // The check runs only when all fields have been read without a fault. It sees the values in
  // Parsed_, with the defaults for fields that the section does not give.
  std::string Reason;
  const Entry *Blamed = Rule.Check != nullptr ? Rule.Check(In, Parsed_, &Reason) : nullptr;
  return Blamed == nullptr || FailAt(In, *Blamed, Reason);
}

// The keys of the platform's protocols, as the machine installs them.
std::vector<std::string_view> ProtocolKeys() {
  std::vector<std::string_view> Keys;
  for (const VendorProtocol &Protocol : VendorProtocols()) {
    Keys.push_back(Protocol.ProfileKey);
  }
  // This service is not among the vendor protocols, so its key is added by hand; without it a
  // profile could not switch the service off.
  Keys.push_back(kSmmCommunicationKey);
  return Keys;
}

// Each field is a protocol's key: "security-state = no".
bool Parser::ReadProtocols(const Section &In) {
  const std::vector<std::string_view> Keys = ProtocolKeys();
  for (const Entry &Field : In.Entries) {
    if (std::find(Keys.begin(), Keys.end(), Field.Key) == Keys.end()) {
      std::string Known;
      for (std::string_view Key : Keys) {
        Known += (Known.empty() ? "" : ", ") + std::string(Key);
      }
      return FailAt(In, Field, "unknown field (" + Known + ")");
    }
    bool Install = true;
    std::string Reason;
    if (!ReadYesNo(Field.Value, &Install, &Reason)) {
      return FailAt(In, Field, Reason);
    }
    // Only the protocols named in the section are touched. The others stay installed, since the
    // set of omitted ones starts empty.
    Parsed_.Protocols.Set(Field.Key, Install);
  }
  return true;
}

// Each field is a register and the bytes from it on: "0x6B = 01 00".
bool Parser::ReadCmos(const Section &In) {
  // Finds registers set by two fields whose ranges overlap. "0x6B = 01 00" sets 0x6B and 0x6C, so
  // a later field for 0x6C is refused with the line of the first.
  std::map<UINT8, int> SetOn;  // register -> line
  for (const Entry &Field : In.Entries) {
    UINT64 Register = 0;
    std::vector<UINT8> Bytes;
    std::string Reason;
    if (!ReadNumber(Field.Key, 0xFF, &Register, &Reason) || !ReadHexBytes(Field.Value, &Bytes, &Reason)) {
      return FailAt(In, Field, Reason);
    }
    // One byte at 0xFF gives 0x100 and fits, two give 0x101 and are refused. This bound also keeps
    // the cast to UINT8 below from wrapping round to register 0.
    if (Bytes.empty() || Register + Bytes.size() > 0x100) {
      return FailAt(In, Field, Bytes.empty() ? "no bytes" : "the bytes run past register 0xFF");
    }
    for (std::size_t Index = 0; Index < Bytes.size(); Index++) {
      const UINT8 Target = (UINT8)(Register + Index);
      if (auto Earlier = SetOn.find(Target); Earlier != SetOn.end()) {
        return FailAt(In, Field, "register " + HexNumber(Target, 2) + " is already set on line " +
                                     std::to_string(Earlier->second));
      }
      SetOn[Target] = Field.Line;
      Parsed_.Cmos[Target] = Bytes[Index];
    }
  }
  return true;
}

bool Parser::ReadVariable(const Section &In) {
  ProfileVariable Value;
  for (char Character : In.Argument) {
    // Bytes above 0x7F are refused whether char is signed or not: they are then either negative,
    // and so below 0x21, or above 0x7E. What remains has the same value as a UCS-2 unit, so the
    // cast is enough to convert it.
    if (Character < 0x21 || Character > 0x7E) {
      return Fail(In.Line, In.Label(), "", "a variable name is printable ASCII without spaces");
    }
    Value.Name.push_back((char16_t)Character);
  }
  // Unknown keys are looked for before missing ones, so that a misspelt "atributes" is reported as
  // such and not as a missing "attributes".
  for (const Entry &Field : In.Entries) {
    constexpr std::string_view Known[] = {"guid", "attributes", "ascii", "ucs2", "bytes", "size", "at"};
    if (std::find(std::begin(Known), std::end(Known), Field.Key) == std::end(Known)) {
      return FailAt(In, Field, "unknown field (guid, attributes, ascii, ucs2, bytes, size, at)");
    }
  }
  // The calls below use the result of Find for these two without a test for null, which rests on
  // this loop.
  for (const char *Required : {"guid", "attributes"}) {
    if (In.Find(Required) == nullptr) {
      return Fail(In.Line, In.Label(), Required, "missing");
    }
  }
  std::string Reason;
  if (!ReadGuid(In.Find("guid")->Value, &Value.Guid, &Reason)) {
    return FailAt(In, *In.Find("guid"), Reason);
  }
  if (!ReadAttributes(In.Find("attributes")->Value, &Value.Attributes, &Reason)) {
    return FailAt(In, *In.Find("attributes"), Reason);
  }
  if (!ReadVariableData(In, &Value)) {
    return false;
  }
  // Without the field BeforeSetup stays false, the same as "at = driver".
  if (const Entry *When = In.Find("at")) {
    if (When->Value != "driver" && When->Value != "setup") {
      return FailAt(In, *When, "'" + When->Value + "' is neither driver (before the driver starts) nor setup "
                                                    "(after it, before Setup opens)");
    }
    Value.BeforeSetup = When->Value == "setup";
  }
  // Name and GUID together identify a variable. Parsed_ holds those of the sections before this
  // one, so the fault is reported at the later section.
  for (const ProfileVariable &Earlier : Parsed_.Variables) {
    if (Earlier.Name == Value.Name && GuidEquals(Earlier.Guid, Value.Guid)) {
      return Fail(In.Line, In.Label(), "", "the same variable is given twice");
    }
  }
  Parsed_.Variables.push_back(std::move(Value));
  return true;
}

// The bytes of a variable's value field: hex bytes, or a quoted text as
// ASCII or UCS-2 with its terminator.
bool ReadValueBytes(const Entry &Source, std::vector<UINT8> *Data, std::string *Reason) {
  if (Source.Key == "bytes") {
    return ReadHexBytes(Source.Value, Data, Reason);
  }
  // Both text forms take the same way through UTF-16 units and differ only in the range allowed
  // and in the bytes written for each unit.
  std::string Utf8;
  std::u16string Text;
  if (!ReadQuoted(Source.Value, &Utf8, Reason) || !ReadUcs2(Utf8, &Text, Reason)) {
    return false;
  }
  const bool Ascii = Source.Key == "ascii";
  for (char16_t Unit : Text) {
    if (Ascii && (Unit < 0x20 || Unit > 0x7E)) {
      *Reason = "'" + Utf8 + "' is not printable ASCII";
      return false;
    }
  }
  // Added after the range check, which would refuse the terminator as not printable.
  Text.push_back(0);
  // The low byte goes first, as UEFI stores UCS-2. A quoted A becomes 41 00 as ascii and 41 00 00
  // 00 as ucs2, terminator included.
  for (char16_t Unit : Text) {
    Data->push_back((UINT8)Unit);
    if (!Ascii) {
      Data->push_back((UINT8)(Unit >> 8));
    }
  }
  return true;
}

// The value: one of ascii, ucs2 and bytes, then zeros up to size when size
// is given.
bool Parser::ReadVariableData(const Section &In, ProfileVariable *Value) {
  const Entry *Source = nullptr;
  // Goes through all three keys even after a match, so that a second source is refused and not
  // silently ignored.
  for (const char *Key : {"ascii", "ucs2", "bytes"}) {
    if (const Entry *Found = In.Find(Key)) {
      if (Source != nullptr) {
        return FailAt(In, *Found, "give one of ascii, ucs2 and bytes, not both " + Source->Key + " and " + Key);
      }
      Source = Found;
    }
  }
  const Entry *Size = In.Find("size");
  // "size" alone is enough and gives a variable of zeros. Past this test at least one of Source
  // and Size is set, which the messages below depend on.
  if (Source == nullptr && Size == nullptr) {
    return Fail(In.Line, In.Label(), "bytes", "missing: give ascii, ucs2, bytes or size");
  }
  std::string Reason;
  if (Source != nullptr && !ReadValueBytes(*Source, &Value->Data, &Reason)) {
    return FailAt(In, *Source, Reason);
  }
  // The name takes part of the room, with its terminator: "Setup" uses (5 + 1) * 2 = 12 bytes.
  const UINT64 Room = VariableLimits{}.MaximumVariableSize - (Value->Name.size() + 1) * sizeof(char16_t);
  // Starts as the length of the data, which stands when no size is given.
  UINT64 Bytes = Value->Data.size();
  if (Size != nullptr && !ReadNumber(Size->Value, Room, &Bytes, &Reason)) {
    return FailAt(In, *Size, Reason);
  }
  // Bytes can be smaller than the data only if "size" was read and the data is not empty, so both
  // Size and Source are set here.
  if (Bytes < Value->Data.size()) {
    return FailAt(In, *Size, std::to_string(Bytes) + " bytes cannot hold the " +
                                 std::to_string(Value->Data.size()) + " of " + Source->Key);
  }
  if (Bytes == 0 || Bytes > Room) {
    return FailAt(In, Size != nullptr ? *Size : *Source,
                  Bytes == 0 ? "a variable of 0 bytes" : std::to_string(Bytes) + " bytes do not fit in a variable");
  }
  // Only ever lengthens the data, as smaller sizes were refused above. An ascii "AB" with size 8
  // gives 41 42 00 and five more zeros.
  Value->Data.resize(Bytes, 0);
  return true;
}

// The section's lines go to the SMBIOS reader, which names the line at
// fault (or none, for the table as a whole: the section's own line then).
bool Parser::ReadSmbios(const Section &In) {
  Parsed_.SmbiosLines = In.Lines;
  SmbiosSectionFault Fault;
  // File names in the section are looked up from the directory of the profile, not from the
  // working directory, so a profile can be loaded from anywhere.
  if (ParseSmbiosProfileSection(In.Lines, File_.parent_path(), Parsed_.SmbiosTable, Fault)) {
    return true;
  }
  return Fail(Fault.Line != 0 ? Fault.Line : In.Line, In.Label(), "", Fault.Reason);
}

}  // namespace

// Parses into a fresh Profile and moves it over only on success. On a fault Parsed keeps its
// former content, and after a success nothing of that content is left: what the text does not
// mention has its default.
bool ParseProfile(std::string_view Text, const std::filesystem::path &File, Profile &Parsed, std::string &Error) {
  Profile Result;
  if (!Parser(File, Result, Error).Run(Text)) {
    return false;
  }
  Parsed = std::move(Result);
  return true;
}

bool LoadProfile(const std::filesystem::path &Path, Profile &Parsed, std::string &Error) {
  std::ifstream In(Path, std::ios::binary);
  // The extra parentheses round the first iterator keep this from being read as the declaration of
  // a function.
  std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // Tells an unreadable file from an empty one. Both give an empty Text, but an empty file is a
  // valid profile in which everything has its default.
  if (!In.is_open() || In.bad()) {
    Error = Path.string() + ": cannot read the profile: " + std::strerror(errno);
    return false;
  }
  return ParseProfile(Text, Path, Parsed, Error);
}

}  // namespace emu
