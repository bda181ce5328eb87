// The profile's [smbios] section: records written field by field, binary
// table files and included text files, made into one structure table.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>

#include "emulator/profile/ProfileValues.h"
#include "emulator/hardware/SmbiosProfileSection.h"
#include "emulator/hardware/SmbiosTable.h"
#include "emulator/support/Hex.h"
#include "emulator/support/InputFile.h"

namespace emu {
namespace {

using profile::Trim;

constexpr uint8_t kEndOfTableType = 127;
constexpr size_t kHeaderSize = 4;
constexpr size_t kMaxFormattedArea = 0xFF;  // the header's length byte
constexpr size_t kMaxStrings = 0xFF;        // a string field is one byte
constexpr int kMaxIncludeDepth = 8;

// A record being written. It is held apart from the table until it closes, because its length byte
// and its string set, which follows the fields, are known only then.
struct OpenRecord {
  uint8_t Type = 0;
  uint16_t Handle = 0;
  std::vector<uint8_t> Fields;  // after the header
  std::vector<std::string> Strings;
};

// The state that all directives share. Closed records are appended to Table, and at most one
// record is open in Record. BaseDir, Source, Line and Depth follow the text being read, so
// DoInclude saves and restores them around an included file.
struct SectionParser {
  std::filesystem::path BaseDir;  // of the profile, or of the file being included
  std::string Source;             // the file being included; empty in the section
  std::vector<uint8_t> Table;
  std::optional<OpenRecord> Record;
  std::map<uint16_t, std::string> HandleOwners;  // handle -> where it was given
  int Line = 0;
  int Depth = 0;  // of includes
  SmbiosSectionFault Error;

  // Returns false so that a caller can report and leave in one expression, as in 'return Good ||
  // P.Fail(...)'. The fault takes the current Line, counted within the included file if there is
  // one.
  bool Fail(const std::string &Reason) {
    Error = {Line, Reason};
    return false;
  }
};

std::string Hex(uint64_t Value, unsigned Digits = 4) { return HexNumber(Value, Digits); }

// The first word of Text, and Text after it.
std::string_view TakeWord(std::string_view &Text) {
  // Text that has run out gives an empty word, which ParseNumber refuses, so a missing operand
  // needs no check of its own.
  Text = Trim(Text);
  size_t End = Text.find_first_of(" \t");
  std::string_view Word = Text.substr(0, End);
  Text = End == std::string_view::npos ? std::string_view{} : Trim(Text.substr(End));
  return Word;
}

std::optional<uint64_t> ParseNumber(std::string_view Text) {
  int Base = 10;
  if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    Base = 16;
    Text.remove_prefix(2);
  }
  // The largest 64-bit value has 20 decimal digits; longer input is refused even when it only has
  // leading zeros.
  if (Text.empty() || Text.size() > 20) {
    return std::nullopt;
  }
  uint64_t Value = 0;
  for (char C : Text) {
    int Digit = std::isdigit(static_cast<unsigned char>(C)) ? C - '0'
                : Base == 16 && std::isxdigit(static_cast<unsigned char>(C))
                    ? std::tolower(static_cast<unsigned char>(C)) - 'a' + 10
                    : -1;
    // The bound is tested before the multiplication, which could wrap. In base 10, a Value of
    // 1844674407370955161 may still take the digit 5, giving UINT64_MAX, but with the digit 6 the
    // limit falls to 1844674407370955160 and the number is refused.
    if (Digit < 0 || Value > (UINT64_MAX - static_cast<uint64_t>(Digit)) / static_cast<uint64_t>(Base)) {
      return std::nullopt;
    }
    Value = Value * static_cast<uint64_t>(Base) + static_cast<uint64_t>(Digit);
  }
  return Value;
}

// "08h": a field offset as the SMBIOS reference writes it.
std::optional<size_t> ParseOffset(std::string_view Word) {
  // No directive name ends in 'h', so a directive is not mistaken for an offset.
  if (Word.size() < 2 || (Word.back() != 'h' && Word.back() != 'H')) {
    return std::nullopt;
  }
  std::optional<uint64_t> Value = ParseNumber("0x" + std::string(Word.substr(0, Word.size() - 1)));
  return Value && *Value <= kMaxFormattedArea ? std::optional<size_t>(*Value) : std::nullopt;
}

// TEXT: "quoted", with \" and \\, or the rest of the line as it stands.
bool ParseText(SectionParser &P, std::string_view Rest, std::string &Text) {
  // Unquoted text is taken literally, backslashes included; only the quoted form has escapes.
  if (Rest.empty() || Rest[0] != '"') {
    Text = std::string(Rest);
    return true;
  }
  Text.clear();
  for (size_t At = 1; At < Rest.size(); At++) {
    if (Rest[At] == '"') {
      return Trim(Rest.substr(At + 1)).empty() || P.Fail("text after the closing quote");
    }
    // The character after a backslash is taken as it is, whatever it is, so an escaped quote does
    // not end the text. A backslash that ends the line is kept, and the missing closing quote is
    // then reported.
    if (Rest[At] == '\\' && At + 1 < Rest.size()) {
      At++;
    }
    Text.push_back(Rest[At]);
  }
  return P.Fail("the quoted text has no closing quote");
}

// ---------------------------------------------------------------------------
// Records

void AppendRecord(std::vector<uint8_t> &Table, uint8_t Type, uint16_t Handle, const std::vector<uint8_t> &Fields,
                  const std::vector<std::string> &Strings) {
  // The length byte counts the header and the fields but not the strings. AddFieldBytes keeps that
  // sum within 255, so the cast loses nothing. The handle is stored low byte first.
  Table.insert(Table.end(), {Type, static_cast<uint8_t>(kHeaderSize + Fields.size()), static_cast<uint8_t>(Handle),
                             static_cast<uint8_t>(Handle >> 8)});
  Table.insert(Table.end(), Fields.begin(), Fields.end());
  for (const std::string &Text : Strings) {
    Table.insert(Table.end(), Text.begin(), Text.end());
    Table.push_back(0);
  }
  // Each string ends in a zero and one more zero ends the set: "A" and "B" give 41 00 42 00 00. A
  // record without strings still needs two zeros, and this adds the first of them.
  if (Strings.empty()) {
    Table.push_back(0);
  }
  Table.push_back(0);
}

void CloseRecord(SectionParser &P) {
  // Does nothing when no record is open, so directives and the end of the section can call it
  // without asking.
  if (P.Record) {
    AppendRecord(P.Table, P.Record->Type, P.Record->Handle, P.Record->Fields, P.Record->Strings);
    P.Record.reset();
  }
}

bool ClaimHandle(SectionParser &P, uint16_t Handle, const std::string &Where) {
  // On a duplicate, emplace leaves the first entry in place, and Owner then points to the earlier
  // claim that the message names.
  auto [Owner, Fresh] = P.HandleOwners.emplace(Handle, Where);
  return Fresh || P.Fail("handle " + Hex(Handle) + " is already the handle of the record of " + Owner->second);
}

bool NeedRecord(SectionParser &P, std::string_view Directive) {
  return P.Record.has_value() ||
         P.Fail("'" + std::string(Directive) + "' outside a record: start one with 'record TYPE HANDLE'");
}

bool AddFieldBytes(SectionParser &P, const std::vector<uint8_t> &Bytes) {
  // Needs an open record, which ParseLine checks before it runs a field directive. The header
  // takes 4 of the 255 bytes, so the fields have room for 251.
  if (kHeaderSize + P.Record->Fields.size() + Bytes.size() > kMaxFormattedArea) {
    return P.Fail("the formatted area grows past 255 bytes");
  }
  P.Record->Fields.insert(P.Record->Fields.end(), Bytes.begin(), Bytes.end());
  return true;
}

// ---------------------------------------------------------------------------
// Directives

bool DoRecord(SectionParser &P, std::string_view Rest) {
  // A new record ends the one before it, which makes 'end' optional between records.
  CloseRecord(P);
  std::optional<uint64_t> Type = ParseNumber(TakeWord(Rest));
  std::optional<uint64_t> Handle = ParseNumber(TakeWord(Rest));
  if (!Type || !Handle || !Rest.empty() || *Type > 0xFF || *Handle > 0xFFFF) {
    return P.Fail("'record' takes a type (0-255) and a handle (0-0xFFFF)");
  }
  if (*Handle >= 0xFFFE) {
    return P.Fail("handle " + Hex(*Handle) + " is reserved");
  }
  std::string Where = (P.Source.empty() ? "line " : P.Source + ":") + std::to_string(P.Line);
  if (!ClaimHandle(P, static_cast<uint16_t>(*Handle), Where)) {
    return false;
  }
  P.Record = OpenRecord{static_cast<uint8_t>(*Type), static_cast<uint16_t>(*Handle), {}, {}};
  return true;
}

bool DoEnd(SectionParser &P, std::string_view Rest) {
  if (!NeedRecord(P, "end")) {
    return false;
  }
  CloseRecord(P);
  return Rest.empty() || P.Fail("'end' takes nothing");
}

// A binary table's records; its end-of-table record goes, the section
// adds its own after the last record.
bool DoFile(SectionParser &P, std::string_view Rest) {
  // The open record is closed first, so that its bytes stand in the table ahead of the file's
  // records.
  CloseRecord(P);
  std::string Name;
  if (!ParseText(P, Rest, Name)) {
    return false;
  }
  if (Name.empty()) {
    return P.Fail("'file' needs a file name");
  }
  std::filesystem::path Path = P.BaseDir / Name;  // an absolute Name stands as it is
  std::vector<uint8_t> FileTable;
  std::vector<SmbiosRecordSpan> Records;
  std::string Fault;
  if (!LoadSmbiosFile(Path, FileTable, Fault) || !SplitSmbiosTable(FileTable, Records, Fault)) {
    return P.Fail(Fault);
  }
  // The file's end-of-table record is cut off without claiming its handle, which stays free for
  // other records. The handles of the others must not clash with those already used in the section
  // or in earlier files.
  for (const SmbiosRecordSpan &Record : Records) {
    if (Record.Type == kEndOfTableType) {
      FileTable.resize(Record.Offset);
    } else if (!ClaimHandle(P, Record.Handle, Path.string())) {
      return false;
    }
  }
  P.Table.insert(P.Table.end(), FileTable.begin(), FileTable.end());
  return true;
}

// Declared here because the two call each other: DoInclude parses each line with ParseLine, which
// reaches DoInclude through the directive table.
bool ParseLine(SectionParser &P, std::string_view Text);

// The lines of a text file of directives, as if they stood here; a fault
// in them is told as "line N: FILE:M: reason".
bool DoInclude(SectionParser &P, std::string_view Rest) {
  // Unlike DoFile, this does not close the open record: included lines may add fields to it, and a
  // record begun in the included file may go on after the include.
  std::string Name;
  if (!ParseText(P, Rest, Name)) {
    return false;
  }
  if (Name.empty()) {
    return P.Fail("'include' needs a file name");
  }
  // Depth counts the included files now being read, so eight may nest and a ninth is refused. This
  // also ends a file that includes itself.
  if (P.Depth == kMaxIncludeDepth) {
    return P.Fail("includes nest deeper than " + std::to_string(kMaxIncludeDepth) + " files");
  }
  std::filesystem::path Path = P.BaseDir / Name;
  std::string Contents, Fault;
  if (!ReadInputFile(Path, kRecordFileLimit, Contents, Fault)) {
    return P.Fail(Fault);
  }
  std::istringstream In(Contents);
  const int Outer = P.Line;
  // Names inside the included file are resolved against that file's own directory.
  std::filesystem::path OuterDir = std::exchange(P.BaseDir, Path.parent_path());
  std::string OuterSource = std::exchange(P.Source, Path.string());
  P.Depth++;
  std::string Text;
  bool Good = true;
  for (P.Line = 1; Good && std::getline(In, Text); P.Line++) {
    Good = ParseLine(P, Text);
  }
  P.Depth--;
  P.BaseDir = OuterDir;
  P.Source = OuterSource;
  if (!Good) {
    P.Error = {Outer, Path.string() + ":" + std::to_string(P.Error.Line) + ": " + P.Error.Reason};
  }
  P.Line = Outer;
  return Good;
}

bool DoInteger(SectionParser &P, std::string_view Rest, size_t Size, std::string_view Name) {
  std::optional<uint64_t> Value = ParseNumber(TakeWord(Rest));
  // Bits above the field's size must be zero: for a word, 0x10000 >> 16 is 1 and is refused. Eight
  // bytes are left out of the test because shifting a 64-bit value by 64 is undefined.
  if (!Value || !Rest.empty() || (Size < 8 && *Value >> (8 * Size) != 0)) {
    return P.Fail("'" + std::string(Name) + "' takes one number of " + std::to_string(Size) + " byte(s)");
  }
  std::vector<uint8_t> Bytes(Size);
  // Low byte first: the word 0x1234 is stored as 34 12.
  for (size_t Index = 0; Index < Size; Index++) {
    Bytes[Index] = static_cast<uint8_t>(*Value >> (8 * Index));
  }
  return AddFieldBytes(P, Bytes);
}

bool DoBytes(SectionParser &P, std::string_view Rest) {
  std::vector<uint8_t> Bytes;
  while (!Rest.empty()) {
    std::string_view Word = TakeWord(Rest);
    // The 0x prefix is optional, but exactly two digits must remain: 3F and 0x3F are both
    // accepted, 3 and 03F are not.
    if (Word.size() > 2 && Word[0] == '0' && (Word[1] == 'x' || Word[1] == 'X')) {
      Word.remove_prefix(2);
    }
    std::optional<uint64_t> Value = ParseNumber("0x" + std::string(Word));
    if (Word.size() != 2 || !Value) {
      return P.Fail("'bytes' takes hexadecimal bytes such as 3F; '" + std::string(Word) + "' is not one");
    }
    Bytes.push_back(static_cast<uint8_t>(*Value));
  }
  return !Bytes.empty() ? AddFieldBytes(P, Bytes) : P.Fail("'bytes' takes at least one byte");
}

// 8-4-4-4-12 hexadecimal digits; the first three groups are stored
// little-endian, the last two as written.
bool DoUuid(SectionParser &P, std::string_view Rest) {
  static constexpr size_t kGroups[] = {8, 4, 4, 4, 12};
  std::vector<uint8_t> Bytes;
  for (size_t Group = 0; Group < 5; Group++) {
    size_t Digits = kGroups[Group];
    std::optional<uint64_t> Value =
        Rest.size() >= Digits ? ParseNumber("0x" + std::string(Rest.substr(0, Digits))) : std::nullopt;
    // The first four groups must be followed by a dash, and the fifth must end the line.
    bool Separator = Group == 4 ? Rest.size() == Digits : Rest.size() > Digits && Rest[Digits] == '-';
    if (!Value || !Separator) {
      return P.Fail("'uuid' takes a UUID written 8-4-4-4-12, such as 4C4C4544-0032-3010-8052-B4C04F383732");
    }
    for (size_t Index = 0; Index < Digits / 2; Index++) {
      // For 4C4C4544 in the first group the shifts rise from 0, giving 44 45 4C 4C. For
      // B4C04F383732 in the last group they fall from 5, giving B4 C0 4F 38 37 32.
      size_t Shift = Group < 3 ? Index : Digits / 2 - 1 - Index;
      Bytes.push_back(static_cast<uint8_t>(*Value >> (8 * Shift)));
    }
    // Steps over the group and its dash; the minimum covers the last group, which has no dash.
    Rest.remove_prefix(std::min(Rest.size(), Digits + 1));
  }
  return AddFieldBytes(P, Bytes);
}

bool AddString(SectionParser &P, const std::string &Text) {
  if (P.Record->Strings.size() == kMaxStrings) {
    return P.Fail("a record holds at most 255 strings");
  }
  P.Record->Strings.push_back(Text);
  return true;
}

bool DoStringField(SectionParser &P, std::string_view Rest) {
  std::string Text;
  if (!ParseText(P, Rest, Text)) {
    return false;
  }
  // String number 0 means that the field has no string, so nothing joins the set.
  if (Text.empty()) {
    return AddFieldBytes(P, {0});
  }
  // Strings are numbered from 1, so the size after adding is the new string's number: the third
  // string stores 3. Equal texts are not merged, and each gets its own number. AddString has to
  // run first, since it adds the string that the size counts.
  return AddString(P, Text) && AddFieldBytes(P, {static_cast<uint8_t>(P.Record->Strings.size())});
}

bool DoString(SectionParser &P, std::string_view Rest) {
  std::string Text;
  if (!ParseText(P, Rest, Text)) {
    return false;
  }
  // An empty string would be written as a lone zero, which a reader takes for the end of the set,
  // cutting off the strings after it.
  return !Text.empty() ? AddString(P, Text) : P.Fail("a string of the set cannot be empty");
}

struct Directive {
  std::string_view Name;
  bool Field;  // belongs to an open record and may carry an offset
  bool (*Run)(SectionParser &, std::string_view);
};

// 'string' is not marked as a field because it adds nothing to the formatted area and so has no
// offset; ParseLine checks by name that a record is open for it.
constexpr Directive kDirectives[] = {
    {"record", false, DoRecord},
    {"end", false, DoEnd},
    {"file", false, DoFile},
    {"include", false, DoInclude},
    {"byte", true, [](SectionParser &P, std::string_view Rest) { return DoInteger(P, Rest, 1, "byte"); }},
    {"word", true, [](SectionParser &P, std::string_view Rest) { return DoInteger(P, Rest, 2, "word"); }},
    {"dword", true, [](SectionParser &P, std::string_view Rest) { return DoInteger(P, Rest, 4, "dword"); }},
    {"qword", true, [](SectionParser &P, std::string_view Rest) { return DoInteger(P, Rest, 8, "qword"); }},
    {"bytes", true, DoBytes},
    {"uuid", true, DoUuid},
    {"str", true, DoStringField},
    {"string", false, DoString},
};

const Directive *FindDirective(std::string_view Name) {
  for (const Directive &Entry : kDirectives) {
    if (Entry.Name == Name) {
      return &Entry;
    }
  }
  return nullptr;
}

bool ParseLine(SectionParser &P, std::string_view Text) {
  std::string_view Rest = Trim(profile::WithoutComment(Text));
  if (Rest.empty()) {
    return true;
  }
  std::string_view Word = TakeWord(Rest);
  std::optional<size_t> Offset = ParseOffset(Word);
  if (Offset) {
    Word = TakeWord(Rest);
  }
  const Directive *Found = FindDirective(Word);
  if (Found == nullptr) {
    return P.Fail("unknown directive '" + std::string(Word) + "'");
  }
  if (Offset && !Found->Field) {
    return P.Fail("an offset may only start a field line");
  }
  // The field and string functions use P.Record without looking, so this check has to come before
  // Run.
  if (Found->Name == "string" || Found->Field) {
    if (!NeedRecord(P, Found->Name)) {
      return false;
    }
  }
  // An offset does not place the field, it only confirms where the field lands. The first field of
  // a record is at 04h; after a byte and a word the next one is at 07h, and a line that says 08h
  // there is refused.
  size_t At = kHeaderSize + (P.Record ? P.Record->Fields.size() : 0);
  if (Offset && *Offset != At) {
    return P.Fail("the field said to be at " + Hex(*Offset, 2).substr(2) + "h lands at " + Hex(At, 2).substr(2) + "h");
  }
  return Found->Run(P, Rest);
}

// The end-of-table record, after the last one, with the next free handle.
void AddEndOfTable(SectionParser &P) {
  std::vector<SmbiosRecordSpan> Records;
  std::string Fault;
  // A table that does not split is left as it is, for CheckSmbiosTable in the caller to report.
  // Nothing is added to a table without records or to one whose last record is already of type
  // 127.
  if (!SplitSmbiosTable(P.Table, Records, Fault) || Records.empty() || Records.back().Type == kEndOfTableType) {
    return;
  }
  uint16_t Handle = 0;
  // Takes the lowest handle that no record has claimed: with 0, 1 and 3 in use, it is 2.
  while (P.HandleOwners.count(Handle) != 0) {
    Handle++;
  }
  AppendRecord(P.Table, kEndOfTableType, Handle, {}, {});
}

}  // namespace

bool ParseSmbiosProfileSection(const std::vector<std::pair<int, std::string>> &Lines,
                               const std::filesystem::path &ProfileDir, std::vector<uint8_t> &Table,
                               SmbiosSectionFault &Fault) {
  SectionParser P{ProfileDir, {}, {}, std::nullopt, {}, 0, 0, {}};
  for (const auto &[Number, Text] : Lines) {
    P.Line = Number;
    if (!ParseLine(P, Text)) {
      Fault = P.Error;
      return false;
    }
  }
  // The last record may lack an 'end', and it must be in the table before the end-of-table record
  // is added.
  CloseRecord(P);
  AddEndOfTable(P);
  std::string Refusal;
  if (!CheckSmbiosTable(P.Table, Refusal)) {
    Fault = {0, "the [smbios] section's table: " + Refusal};
    return false;
  }
  // The caller's Table is touched only here, after every check, so a failure leaves it unchanged.
  // The records are added after whatever it already holds.
  Table.insert(Table.end(), P.Table.begin(), P.Table.end());
  return true;
}

bool ParseSmbiosProfileSection(const std::vector<std::pair<int, std::string>> &Lines,
                               const std::filesystem::path &ProfileDir, std::vector<uint8_t> &Table,
                               std::string &Error) {
  SmbiosSectionFault Fault;
  if (ParseSmbiosProfileSection(Lines, ProfileDir, Table, Fault)) {
    return true;
  }
  Error = Fault.Line != 0 ? "line " + std::to_string(Fault.Line) + ": " + Fault.Reason : Fault.Reason;
  return false;
}

}  // namespace emu
