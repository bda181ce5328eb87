#include "emulator/profile/ProfileValues.h"

#include <cstdio>

#include "emulator/runtime/RuntimeServices.h"
#include "platform/SetupProtocols.h"

namespace emu::profile {
namespace {

std::string Quote(std::string_view Text) { return "'" + std::string(Text) + "'"; }

int HexValue(char Digit) {
  if (Digit >= '0' && Digit <= '9') {
    return Digit - '0';
  }
  if (Digit >= 'a' && Digit <= 'f') {
    return Digit - 'a' + 10;
  }
  if (Digit >= 'A' && Digit <= 'F') {
    return Digit - 'A' + 10;
  }
  return -1;
}

// The words of Text, split at spaces and tabs.
std::vector<std::string_view> Words(std::string_view Text) {
  std::vector<std::string_view> Result;
  std::size_t At = 0;
  while (At < Text.size()) {
    const std::size_t Start = Text.find_first_not_of(" \t", At);
    if (Start == std::string_view::npos) {
      break;
    }
    const std::size_t End = std::min(Text.find_first_of(" \t", Start), Text.size());
    Result.push_back(Text.substr(Start, End - Start));
    At = End;
  }
  return Result;
}

// Digits of the given base, no sign, no more than Max.
bool ReadDigits(std::string_view Digits, unsigned Base, UINT64 Max, UINT64 *Value) {
  if (Digits.empty()) {
    return false;
  }
  UINT64 Result = 0;
  for (char Digit : Digits) {
    const int Next = HexValue(Digit);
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

struct NamedAttribute {
  const char *Name;
  UINT32 Bit;
};
constexpr NamedAttribute AttributeNames[] = {
    {"NV", EFI_VARIABLE_NON_VOLATILE},
    {"BS", EFI_VARIABLE_BOOTSERVICE_ACCESS},
    {"RT", EFI_VARIABLE_RUNTIME_ACCESS},
};

// The registry form's groups: digits per group, and where each lands.
bool ReadRegistryGuid(std::string_view Text, EFI_GUID *Guid) {
  constexpr std::size_t Lengths[] = {8, 4, 4, 4, 12};
  if (Text.size() != 36) {
    return false;
  }
  std::string Digits;
  std::size_t At = 0;
  for (std::size_t Group = 0; Group < 5; Group++) {
    if (Group > 0 && Text[At++] != '-') {
      return false;
    }
    Digits.append(Text.substr(At, Lengths[Group]));
    At += Lengths[Group];
  }
  UINT64 Parts[4];
  const std::size_t Widths[] = {8, 4, 4, 16};
  std::size_t From = 0;
  for (std::size_t Part = 0; Part < 4; Part++) {
    if (!ReadDigits(std::string_view(Digits).substr(From, Widths[Part]), 16, UINT64_MAX, &Parts[Part])) {
      return false;
    }
    From += Widths[Part];
  }
  Guid->Data1 = (UINT32)Parts[0];
  Guid->Data2 = (UINT16)Parts[1];
  Guid->Data3 = (UINT16)Parts[2];
  for (std::size_t Byte = 0; Byte < 8; Byte++) {
    Guid->Data4[Byte] = (UINT8)(Parts[3] >> (56 - 8 * Byte));
  }
  return true;
}

// The code point of the UTF-8 sequence at Text[*At], advancing *At; -1 for
// a malformed sequence.
long NextCodePoint(std::string_view Text, std::size_t *At) {
  const unsigned char Lead = (unsigned char)Text[(*At)++];
  if (Lead < 0x80) {
    return Lead;
  }
  const int Extra = Lead >= 0xF0 ? 3 : Lead >= 0xE0 ? 2 : Lead >= 0xC0 ? 1 : -1;
  if (Extra < 0 || *At + Extra > Text.size()) {
    return -1;
  }
  long Code = Lead & (0x3F >> Extra);
  for (int Index = 0; Index < Extra; Index++) {
    const unsigned char Next = (unsigned char)Text[(*At)++];
    if ((Next & 0xC0) != 0x80) {
      return -1;
    }
    Code = (Code << 6) | (Next & 0x3F);
  }
  constexpr long Smallest[] = {0, 0x80, 0x800, 0x10000};
  return Code < Smallest[Extra] ? -1 : Code;
}

}  // namespace

std::string_view Trim(std::string_view Text) {
  const std::size_t First = Text.find_first_not_of(" \t\r");
  if (First == std::string_view::npos) {
    return {};
  }
  return Text.substr(First, Text.find_last_not_of(" \t\r") - First + 1);
}

std::string_view WithoutComment(std::string_view Text) {
  bool Quoted = false;
  for (std::size_t At = 0; At < Text.size(); At++) {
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
  if (!ReadDigits(Hex ? Text.substr(2) : Text, Hex ? 16 : 10, UINT64_MAX, &Result)) {
    *Reason = Quote(Text) + " is not a number (decimal, or hexadecimal after 0x)";
    return false;
  }
  if (Result > Max) {
    char Limit[48];
    std::snprintf(Limit, sizeof(Limit), "%llu (0x%llX)", (unsigned long long)Max, (unsigned long long)Max);
    *Reason = Quote(Text) + " is out of range: at most " + Limit;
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
  std::vector<UINT8> Result;
  for (std::string_view Word : Words(Text)) {
    UINT64 Byte = 0;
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
  if (!ReadRegistryGuid(Text, Guid)) {
    *Reason = Quote(Text) + " is not a GUID (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX, global, setup or factory)";
    return false;
  }
  return true;
}

bool ReadAttributes(std::string_view Text, UINT32 *Attributes, std::string *Reason) {
  UINT32 Result = 0;
  std::size_t At = 0;
  while (At <= Text.size()) {
    const std::size_t End = std::min(Text.find('+', At), Text.size());
    const std::string_view Name = Trim(Text.substr(At, End - At));
    UINT32 Bit = 0;
    for (const NamedAttribute &Named : AttributeNames) {
      Bit = Name == Named.Name ? Named.Bit : Bit;
    }
    if (Bit == 0 || (Result & Bit) != 0) {
      *Reason = Quote(Name) + (Bit == 0 ? " is not an attribute (NV, BS, RT)" : " is given twice");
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

bool Ucs2FromUtf8(std::string_view Utf8, std::u16string *Text, std::string *Reason) {
  std::u16string Result;
  std::size_t At = 0;
  while (At < Utf8.size()) {
    const long Code = NextCodePoint(Utf8, &At);
    if (Code < 0 || Code > 0xFFFF || (Code >= 0xD800 && Code <= 0xDFFF)) {
      *Reason = Quote(Utf8) + (Code < 0 ? " is not valid UTF-8" : " has a character outside UCS-2");
      return false;
    }
    Result.push_back((char16_t)Code);
  }
  *Text = std::move(Result);
  return true;
}

bool ReadTime(std::string_view Text, EFI_TIME *Time, std::string *Reason) {
  unsigned Year, Month, Day, Hour, Minute, Second;
  char Tail;
  const std::string Copy(Text);
  EFI_TIME Result{};
  const bool Read = std::sscanf(Copy.c_str(), "%4u-%2u-%2u %2u:%2u:%2u%c", &Year, &Month, &Day, &Hour, &Minute,
                                &Second, &Tail) == 6;
  if (Read) {
    Result = {(UINT16)Year, (UINT8)Month, (UINT8)Day, (UINT8)Hour, (UINT8)Minute, (UINT8)Second, 0, 0,
              EFI_UNSPECIFIED_TIMEZONE, 0, 0};
  }
  if (!Read || Copy.size() != 19 || !IsValidTime(Result)) {
    *Reason = Quote(Text) + " is not a valid time YYYY-MM-DD HH:MM:SS (or host)";
    return false;
  }
  *Time = Result;
  return true;
}

}  // namespace emu::profile
