// Hex runs and headers of configuration strings.
#include "emulator/hii/ConfigString.h"

#include <cstring>

namespace emu::config {
namespace {

// Converts between hex text and numbers or bytes, and builds and takes apart the headers of
// configuration strings. Two byte orders run side by side: BytesToHex and HexBytes keep memory
// order, while ValueToHex writes the last byte first. Malformed digits give an empty optional, not
// a partial result. HeaderElement returns a view into its argument, so that string must outlive
// the result.
constexpr char16_t kLowerDigits[] = u"0123456789abcdef";
constexpr unsigned kMaxNumberDigits = 16;
constexpr std::size_t kGuidDigits = 2 * sizeof(EFI_GUID);
constexpr std::size_t kDigitsPerCharacter = 4;

void AppendByte(std::u16string &Out, UINT8 Byte) {
  Out += kLowerDigits[Byte >> 4];
  Out += kLowerDigits[Byte & 0x0F];
}

// The size test comes first because substr throws when Position lies past the end.
bool StartsWith(Text Source, std::size_t Position, Text Prefix) {
  return Source.size() >= Position && Source.substr(Position).starts_with(Prefix);
}

}  // namespace

std::size_t HexRunLength(Text Digits) {
  std::size_t Length = 0;
  while (Length < Digits.size() && HexDigitValue(Digits[Length]) >= 0) {
    Length++;
  }
  return Length;
}

std::optional<UINT64> HexNumber(Text Digits) {
  if (Digits.empty() || HexRunLength(Digits) != Digits.size()) {
    return std::nullopt;
  }
  // Leading zeros do not count towards the limit, so a padded run of twenty digits can still pass.
  // A run of zeros alone has no First and gives 0.
  std::size_t First = Digits.find_first_not_of(u'0');
  if (First != Text::npos && Digits.size() - First > kMaxNumberDigits) {
    return std::nullopt;
  }
  UINT64 Value = 0;
  for (char16_t Unit : Digits) {
    Value = (Value << 4) | (UINT64)HexDigitValue(Unit);
  }
  return Value;
}

std::optional<std::vector<UINT8>> HexBytes(Text Digits) {
  // An empty run passes both tests and gives an empty vector, so a caller that needs at least one
  // byte must check for that.
  if (Digits.size() % 2 != 0 || HexRunLength(Digits) != Digits.size()) {
    return std::nullopt;
  }
  std::vector<UINT8> Bytes;
  for (std::size_t Index = 0; Index < Digits.size(); Index += 2) {
    Bytes.push_back((UINT8)(HexDigitValue(Digits[Index]) << 4 | HexDigitValue(Digits[Index + 1])));
  }
  return Bytes;
}

std::u16string BytesToHex(std::span<const UINT8> Bytes) {
  std::u16string Out;
  for (UINT8 Byte : Bytes) {
    AppendByte(Out, Byte);
  }
  return Out;
}

std::u16string NumberToHex(UINT64 Value, unsigned MinDigits) {
  std::u16string Out;
  // The do loop runs once even for 0, which therefore gives "0". For 0x1A with MinDigits 4 it
  // builds "1a", then pads to "001a".
  do {
    Out.insert(Out.begin(), kLowerDigits[Value & 0x0F]);
    Value >>= 4;
  } while (Value != 0);
  while (Out.size() < MinDigits) {
    Out.insert(Out.begin(), u'0');
  }
  return Out;
}

std::u16string ValueToHex(std::span<const UINT8> Bytes) {
  std::u16string Out;
  // The bytes {34,12} come out as "1234".
  for (std::size_t Index = Bytes.size(); Index > 0; Index--) {
    AppendByte(Out, Bytes[Index - 1]);
  }
  return Out;
}

std::u16string LowerCase(Text Source) {
  std::u16string Out(Source);
  for (char16_t &Unit : Out) {
    if (Unit >= u'A' && Unit <= u'Z') {
      Unit = (char16_t)(Unit - u'A' + u'a');
    }
  }
  return Out;
}

std::u16string ConfigHeader(const EFI_GUID &Guid, Text Name, std::span<const UINT8> DevicePath) {
  std::u16string Out = u"GUID=";
  Out += BytesToHex(std::span(reinterpret_cast<const UINT8 *>(&Guid), sizeof(EFI_GUID)));
  Out += u"&NAME=";
  for (char16_t Unit : Name) {
    Out += NumberToHex(Unit, kDigitsPerCharacter);
  }
  Out += u"&PATH=";
  Out += BytesToHex(DevicePath);
  return Out;
}

std::optional<StoreName> ParseStoreName(Text Header) {
  constexpr Text GuidKey = u"GUID=";
  constexpr Text NameKey = u"&NAME=";
  // 5 + 32 + 6 = 43. The fixed position also checks the GUID's length: with more or fewer than 32
  // digits, "&NAME=" is not found at 37.
  const std::size_t NameStart = GuidKey.size() + kGuidDigits + NameKey.size();
  if (!StartsWith(Header, 0, GuidKey) || !StartsWith(Header, GuidKey.size() + kGuidDigits, NameKey)) {
    return std::nullopt;
  }
  std::optional<std::vector<UINT8>> GuidBytes = HexBytes(Header.substr(GuidKey.size(), kGuidDigits));
  Text NameDigits = Header.substr(NameStart);
  NameDigits = NameDigits.substr(0, NameDigits.find(u'&'));
  if (!GuidBytes || NameDigits.empty() || NameDigits.size() % kDigitsPerCharacter != 0) {
    return std::nullopt;
  }
  StoreName Store;
  std::memcpy(&Store.Guid, GuidBytes->data(), sizeof(EFI_GUID));
  for (std::size_t Index = 0; Index < NameDigits.size(); Index += kDigitsPerCharacter) {
    // Four digits give at most 0xFFFF, so the cast below loses nothing; "0041" becomes "A".
    std::optional<UINT64> Unit = HexNumber(NameDigits.substr(Index, kDigitsPerCharacter));
    if (!Unit) {
      return std::nullopt;
    }
    Store.Name += (char16_t)*Unit;
  }
  return Store;
}

std::optional<Text> HeaderElement(Text Segment, Text Key) {
  // Cutting at the first block keeps an element further on from being taken for one of the header.
  Text Header = Segment.substr(0, HeaderEnd(Segment));
  std::u16string Needle = u"&" + std::u16string(Key) + u"=";
  std::size_t Found = Header.find(Needle);
  if (Found == Text::npos) {
    return std::nullopt;
  }
  Text Value = Header.substr(Found + Needle.size());
  return Value.substr(0, Value.find(u'&'));
}

std::size_t HeaderEnd(Text Config) {
  std::size_t Found = Config.find(u"&OFFSET=");
  return Found == Text::npos ? Config.size() : Found;
}

std::vector<std::size_t> SegmentStarts(Text Config) {
  constexpr Text Separator = u"&GUID=";
  std::vector<std::size_t> Starts = {0};
  // For "GUID=a&GUID=b" the separator is at 6, so the starts are 0 and 7.
  for (std::size_t Found = Config.find(Separator); Found != Text::npos;
       Found = Config.find(Separator, Found + 1)) {
    Starts.push_back(Found + 1);
  }
  return Starts;
}

}  // namespace emu::config
