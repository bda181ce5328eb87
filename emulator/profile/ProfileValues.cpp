/*
 * Turns the text of a profile field into a typed value and refuses whatever departs from the exact
 * form of its kind. WithoutComment comes before Trim, because cutting off a comment leaves the
 * blanks that stood before it, and ReadNumber, ReadYesNo and ReadQuoted refuse outer blanks.
 * ReadDigits and Words do the shared scanning for numbers, bytes and lists. Apart from ReadGuid,
 * which passes its output on to ParseGuid, the readers store a result only once the whole text is
 * accepted, so a refusal leaves the caller's value as it was.
 */
#include "emulator/profile/ProfileValues.h"

#include <cstdio>

#include "emulator/runtime/RuntimeServices.h"
#include "emulator/support/Guids.h"
#include "emulator/support/Hex.h"
#include "emulator/support/Ucs2.h"
#include "emulator/support/VariableAttributes.h"
#include "platform/SetupProtocols.h"

namespace emu::profile {
namespace {

std::string Quote(std::string_view Text) { return "'" + std::string(Text) + "'"; }

// The words of Text, split at spaces and tabs.
std::vector<std::string_view> Words(std::string_view Text) {
  // The words are views into Text, so they must not outlive the characters it points to.
  std::vector<std::string_view> Result;
  std::size_t At = 0;
  while (At < Text.size()) {
    const std::size_t Start = Text.find_first_not_of(" \t", At);
    if (Start == std::string_view::npos) {
      break;
    }
    // For the last word the search gives npos, which std::min turns into the end of the text.
    const std::size_t End = std::min(Text.find_first_of(" \t", Start), Text.size());
    Result.push_back(Text.substr(Start, End - Start));
    At = End;
  }
  return Result;
}

// Digits of the given base, no sign, no more than Max.
bool ReadDigits(std::string_view Digits, unsigned Base, UINT64 Max, UINT64 *Value) {
  // Without this an empty text would pass as 0.
  if (Digits.empty()) {
    return false;
  }
  UINT64 Result = 0;
  for (char Digit : Digits) {
    const int Next = HexDigitValue((unsigned char)Digit);
    // Tests before multiplying, so Result cannot wrap: with Max 0xFF and base 16, FF passes
    // because 15 is not above (255 - 15) / 16 = 15, while a third digit is refused. Max must be at
    // least Base - 1, or the subtraction itself would wrap.
    if (Next < 0 || (unsigned)Next >= Base || Result > (Max - (UINT64)Next) / Base) {
      return false;
    }
    Result = Result * Base + (UINT64)Next;
  }
  *Value = Result;
  return true;
}

struct NamedGuid {
  const char *Name;
  const EFI_GUID *Guid;
};
constexpr NamedGuid GuidNames[] = {
    {"global", &gEfiGlobalVariableGuid},
    {"setup", &gSetupVariableGuid},
    {"factory", &gFactoryVariableGuid},
};

}  // namespace

std::string_view Trim(std::string_view Text) {
  const std::size_t First = Text.find_first_not_of(" \t\r");
  if (First == std::string_view::npos) {
    // Blank text ends here, so the search from the back below is sure to find a character.
    return {};
  }
  return Text.substr(First, Text.find_last_not_of(" \t\r") - First + 1);
}

std::string_view WithoutComment(std::string_view Text) {
  bool Quoted = false;
  for (std::size_t At = 0; At < Text.size(); At++) {
    // A backslash inside quotes takes the next character with it, so an escaped quote does not end
    // the text and a '#' after it is kept. If a quote is never closed, the rest of the line stays
    // whole, any '#' included.
    if (Quoted && Text[At] == '\\') {
      At++;
    } else if (Text[At] == '"') {
      Quoted = !Quoted;
    } else if (!Quoted && Text[At] == '#') {
      return Text.substr(0, At);
    }
  }
  return Text;
}

bool ReadNumber(std::string_view Text, UINT64 Max, UINT64 *Value, std::string *Reason) {
  const bool Hex = Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
  UINT64 Result = 0;
  // Read against the full 64 bits first, so that a well-formed number above Max gets the range
  // message below. One that does not fit in 64 bits is reported as not a number.
  if (!ReadDigits(Hex ? Text.substr(2) : Text, Hex ? 16 : 10, UINT64_MAX, &Result)) {
    *Reason = Quote(Text) + " is not a number (decimal, or hexadecimal after 0x)";
    return false;
  }
  if (Result > Max) {
    *Reason = Quote(Text) + " is out of range: at most " + std::to_string(Max) + " (" + HexNumber(Max) + ")";
    return false;
  }
  *Value = Result;
  return true;
}

bool ReadYesNo(std::string_view Text, bool *Value, std::string *Reason) {
  if (Text != "yes" && Text != "no") {
    *Reason = Quote(Text) + " is neither yes nor no";
    return false;
  }
  *Value = Text == "yes";
  return true;
}

bool ReadHexBytes(std::string_view Text, std::vector<UINT8> *Bytes, std::string *Reason) {
  // Blank text has no words and gives an empty list, which counts as success.
  std::vector<UINT8> Result;
  for (std::string_view Word : Words(Text)) {
    UINT64 Byte = 0;
    // The size check refuses a single digit as well as digits run together, such as 001F.
    if (Word.size() != 2 || !ReadDigits(Word, 16, 0xFF, &Byte)) {
      *Reason = Quote(Word) + " is not a byte of two hex digits";
      return false;
    }
    Result.push_back((UINT8)Byte);
  }
  *Bytes = std::move(Result);
  return true;
}

bool ReadNumberList(std::string_view Text, UINT64 Max, std::vector<UINT64> *Values, std::string *Reason) {
  std::vector<UINT64> Result;
  for (std::string_view Word : Words(Text)) {
    UINT64 Value = 0;
    if (!ReadNumber(Word, Max, &Value, Reason)) {
      return false;
    }
    Result.push_back(Value);
  }
  *Values = std::move(Result);
  return true;
}

bool ReadGuid(std::string_view Text, EFI_GUID *Guid, std::string *Reason) {
  for (const NamedGuid &Named : GuidNames) {
    if (Text == Named.Name) {
      *Guid = *Named.Guid;
      return true;
    }
  }
  if (!ParseGuid(Text, Guid)) {
    *Reason = Quote(Text) + " is not a GUID (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX, global, setup or factory)";
    return false;
  }
  return true;
}

bool ReadAttributes(std::string_view Text, UINT32 *Attributes, std::string *Reason) {
  UINT32 Result = 0;
  std::size_t At = 0;
  // The bound is <= so that an empty text, or the end after a trailing '+', still gives an empty
  // name to look up instead of being passed over. NV+BS takes two rounds: At goes from 0 to 3,
  // then to 6, past the size of 5.
  while (At <= Text.size()) {
    const std::size_t End = std::min(Text.find('+', At), Text.size());
    const std::string_view Name = Trim(Text.substr(At, End - At));
    const UINT32 Bit = AttributeBit(Name);
    if (Bit == 0 || (Result & Bit) != 0) {
      *Reason = Quote(Name) + (Bit == 0 ? std::string(" is not an attribute (") + kAttributeNameList + ")"
                                        : std::string(" is given twice"));
      return false;
    }
    Result |= Bit;
    At = End + 1;
  }
  if ((Result & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0) {
    *Reason = Quote(Text) + " lacks BS: the variable would not be readable during boot";
    return false;
  }
  *Attributes = Result;
  return true;
}

bool ReadQuoted(std::string_view Text, std::string *Utf8, std::string *Reason) {
  // The size check keeps a lone quote from serving as both the opening and the closing one.
  if (Text.size() < 2 || Text.front() != '"' || Text.back() != '"') {
    *Reason = Quote(Text) + " is not a text in double quotes";
    return false;
  }
  std::string Result;
  const std::string_view Inner = Text.substr(1, Text.size() - 2);
  for (std::size_t At = 0; At < Inner.size(); At++) {
    if (Inner[At] == '"') {
      *Reason = Quote(Text) + " has a quote inside that is not escaped (\\\")";
      return false;
    }
    if (Inner[At] == '\\') {
      // A backslash as the last inner character means that the closing quote was itself escaped,
      // so the text has no real end.
      if (At + 1 == Inner.size() || (Inner[At + 1] != '"' && Inner[At + 1] != '\\')) {
        *Reason = Quote(Text) + " has an escape other than \\\" and \\\\";
        return false;
      }
      At++;
    }
    Result.push_back(Inner[At]);
  }
  *Utf8 = std::move(Result);
  return true;
}

bool ReadUcs2(std::string_view Utf8, std::u16string *Text, std::string *Reason) {
  Ucs2FromUtf8Result Result = Ucs2FromUtf8(Utf8);
  if (Result.Fault != Utf8Fault::None) {
    *Reason = Quote(Utf8) + (Result.Fault == Utf8Fault::Malformed ? " is not valid UTF-8" : " has a character outside UCS-2");
    return false;
  }
  *Text = std::move(Result.Text);
  return true;
}

bool ReadTime(std::string_view Text, EFI_TIME *Time, std::string *Reason) {
  unsigned Year, Month, Day, Hour, Minute, Second;
  char Tail;
  // sscanf needs a terminated string, which a string_view does not promise.
  const std::string Copy(Text);
  EFI_TIME Result{};
  // Tail catches anything after the seconds: the count is then 7 instead of 6, and the text is
  // refused.
  const bool Read = std::sscanf(Copy.c_str(), "%4u-%2u-%2u %2u:%2u:%2u%c", &Year, &Month, &Day, &Hour, &Minute,
                                &Second, &Tail) == 6;
  if (Read) {
    Result = {(UINT16)Year, (UINT8)Month, (UINT8)Day, (UINT8)Hour, (UINT8)Minute, (UINT8)Second, 0, 0,
              EFI_UNSPECIFIED_TIMEZONE, 0, 0};
  }
  // The length of 19 demands the leading zeros, which sscanf alone would not: 2024-1-2 3:4:5
  // yields six numbers but is too short.
  if (!Read || Copy.size() != 19 || !IsValidTime(Result)) {
    *Reason = Quote(Text) + " is not a valid time YYYY-MM-DD HH:MM:SS (or host)";
    return false;
  }
  *Time = Result;
  return true;
}

}  // namespace emu::profile
