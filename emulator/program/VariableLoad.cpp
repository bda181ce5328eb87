/*
 * Turns a text file of variables into calls of the machine's SetVariable service.
 * ReadVariablesFile splits the file into lines and has ParseLine check each one, so a malformed
 * file is refused before the machine is touched. SetVariables later hands the parsed lines over in
 * file order. The line number kept in each VariableLine lets both steps name the place of a fault.
 */
#include "emulator/program/VariableLoad.h"

#include <cstdlib>
#include <sstream>
#include <vector>

#include "emulator/support/Guids.h"
#include "emulator/support/Hex.h"
#include "emulator/support/Status.h"
#include "emulator/support/Ucs2.h"

namespace setupsim {
namespace {

// Two digits make one byte, high digit first: "0a1F" appends 0x0A and 0x1F. On false, Bytes may
// already hold the pairs before the bad one.
bool ParseBytes(const std::string &Hex, std::vector<UINT8> &Bytes) {
  if (Hex.size() % 2 != 0) {
    return false;
  }
  for (std::size_t At = 0; At < Hex.size(); At += 2) {
    const int High = emu::HexDigitValue(Hex[At]), Low = emu::HexDigitValue(Hex[At + 1]);
    if (High < 0 || Low < 0) {
      return false;
    }
    Bytes.push_back(static_cast<UINT8>(High * 16 + Low));
  }
  return true;
}

// The reason a line is malformed, or empty when it parsed into Out.
std::string ParseLine(const std::string &Line, VariableLine &Out) {
  std::vector<std::string> Words;
  std::istringstream Split(Line);
  for (std::string Word; Split >> Word;) {
    Words.push_back(Word);
  }
  if (Words.size() < 5) {
    return "expected NAME GUID 0xATTRIBUTES SIZE HEXBYTES";
  }
  const std::size_t Last = Words.size() - 1;
  std::string Name = Words[0];
  // The name may hold spaces, so fields are counted from the end. With six words Last is 5, the
  // GUID is word 1 + 1 = 2 (Last - 3), and words 0 and 1 are joined as the name.
  for (std::size_t Index = 1; Index + 4 <= Last; Index++) {
    Name += " " + Words[Index];
  }
  const std::string &Attributes = Words[Last - 2];
  char *End = nullptr;
  const unsigned long Value = std::strtoul(Attributes.c_str(), &End, 16);
  // strtoul with base 16 also takes digits without a prefix, hence the test for "0x". *End catches
  // trailing characters, and the limit matters where unsigned long is wider than 32 bits.
  if (Attributes.rfind("0x", 0) != 0 || *End != '\0' || Value > 0xFFFFFFFFul) {
    return "the attributes '" + Attributes + "' are no 0x number";
  }
  if (!emu::ParseGuid(Words[Last - 3], &Out.Guid)) {
    return "'" + Words[Last - 3] + "' is no GUID";
  }
  if (Words[Last - 1].find_first_not_of("0123456789") != std::string::npos) {
    return "the size '" + Words[Last - 1] + "' is no number";
  }
  if (!ParseBytes(Words[Last], Out.Bytes)) {
    return "the bytes are no even count of hex digits";
  }
  // The size is decimal and counts bytes, not digits: "2 0a1F" agrees, "4 0a1F" does not.
  if (std::stoul(Words[Last - 1]) != Out.Bytes.size()) {
    return "the size " + Words[Last - 1] + " is not the " + std::to_string(Out.Bytes.size()) + " bytes given";
  }
  const emu::Ucs2FromUtf8Result Converted = emu::Ucs2FromUtf8(Name);
  if (Converted.Fault != emu::Utf8Fault::None || Converted.Text.empty()) {
    return "the name is no UCS-2 text";
  }
  Out.Name = Converted.Text;
  Out.Attributes = static_cast<UINT32>(Value);
  return "";
}

}  // namespace

bool ReadVariablesFile(const std::string &Path, std::vector<VariableLine> &Lines, std::string &Error) {
  std::string Text;
  if (!emu::ReadInputFile(Path, kVariablesFileLimit, Text, Error)) {
    return false;
  }
  std::istringstream In(Text);
  unsigned Number = 0;
  for (std::string Line; std::getline(In, Line);) {
    // Counted before blank lines and comments are skipped, so that the number is the line's place
    // in the file.
    Number++;
    // The blank test comes first and also covers an empty line, so Line[0] exists when it is read.
    // A # counts only in the first column.
    if (Line.find_first_not_of(" \t\r") == std::string::npos || Line[0] == '#') {
      continue;
    }
    VariableLine Parsed;
    Parsed.Number = Number;
    const std::string Fault = ParseLine(Line, Parsed);
    if (!Fault.empty()) {
      Error = Path + ":" + std::to_string(Number) + ": " + Fault;
      return false;
    }
    Lines.push_back(std::move(Parsed));
  }
  return true;
}

bool SetVariables(emu::Machine &Machine, const std::string &Path, const std::vector<VariableLine> &Lines,
                  std::string &Error) {
  for (const VariableLine &Each : Lines) {
    // The call gets local copies, because its pointers are not const while Lines is. The string's
    // data ends with a NUL, as the service expects of a name.
    std::u16string Name = Each.Name;
    std::vector<UINT8> Bytes = Each.Bytes;
    EFI_GUID Guid = Each.Guid;
    const EFI_STATUS Status = Machine.RuntimeServices()->SetVariable(
        reinterpret_cast<CHAR16 *>(Name.data()), &Guid, Each.Attributes, Bytes.size(), Bytes.data());
    if (EFI_ERROR(Status)) {
      Error = Path + ":" + std::to_string(Each.Number) + ": SetVariable refused it: " + emu::StatusName(Status);
      return false;
    }
  }
  return true;
}

}  // namespace setupsim
