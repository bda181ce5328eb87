// OFFSET/WIDTH/VALUE blocks and the conversions between byte blocks and
// configuration strings.
#include "emulator/hii/ConfigString.h"

#include <algorithm>

namespace emu::config {
namespace {

// Parses OFFSET/WIDTH/VALUE blocks and uses them to convert between a store's bytes and
// configuration strings. ReadElement consumes one element and moves the position on, ParseBlock
// chains two or three such reads, and both conversions walk the string from HeaderEnd, block by
// block. BlockToConfig checks and writes each block in turn and drops its text on an error.
// ConfigToBlock collects the blocks first, so that it knows the size needed before it writes a
// byte.
constexpr Text kGuidKey = u"GUID=";
constexpr Text kAltCfgKey = u"&ALTCFG=";
constexpr Text kNextResponse = u"&GUID=";

// Reads "&<Key>=" and a run of hex digits at Position; the run must end the
// string or be followed by "&". Advances Position past the run.
std::optional<Text> ReadElement(Text Config, std::size_t &Position, Text Key) {
  // The length tests stand before the indexing they protect. Asking for "=" right after Key
  // refuses a longer name that merely begins with it.
  if (Position >= Config.size() || Config[Position] != u'&' || !Config.substr(Position + 1).starts_with(Key) ||
      Position + 1 + Key.size() >= Config.size() || Config[Position + 1 + Key.size()] != u'=') {
    return std::nullopt;
  }
  // The 2 stands for "&" and "=": with OFFSET at position 0 the digits start at 8. Position moves
  // only once the whole element is accepted.
  std::size_t First = Position + Key.size() + 2;
  std::size_t Length = HexRunLength(Config.substr(First));
  if (Length == 0 || (First + Length < Config.size() && Config[First + Length] != u'&')) {
    return std::nullopt;
  }
  Position = First + Length;
  return Config.substr(First, Length);
}

// The byte of a VALUE at Index, counted from the least significant one;
// digits that the run lacks count as zeros.
UINT8 ValueByte(Text Digits, std::size_t Index) {
  // FromEnd counts digits from the last one. For "123", byte 0 is 0x23 and byte 1 is 0x01, its
  // missing high nibble read as 0.
  auto Nibble = [&](std::size_t FromEnd) -> UINT8 {
    return FromEnd < Digits.size() ? (UINT8)HexDigitValue(Digits[Digits.size() - 1 - FromEnd]) : 0;
  };
  return (UINT8)(Nibble(2 * Index + 1) << 4 | Nibble(2 * Index));
}

// Subtracting avoids the overflow that Offset + Width could have, and the first test keeps the
// subtraction from wrapping. In 8 bytes, offset 6 with width 2 fits and offset 7 does not.
bool FitsIn(const Block &Item, UINT64 Size) { return Item.Width <= Size && Item.Offset <= Size - Item.Width; }

// The blocks of a response up to its end, a further response or the first
// malformed block (whose start goes to *ErrorAt).
std::vector<Block> ResponseBlocks(Text Response, std::size_t &Position, std::optional<std::size_t> &ErrorAt) {
  std::vector<Block> Blocks;
  while (Position < Response.size() && !Response.substr(Position).starts_with(kNextResponse)) {
    std::optional<Block> Item = ParseBlock(Response, Position, true);
    // Fitting in the largest UINT64 means that Offset + Width cannot wrap, which the size sum in
    // ConfigToBlock relies on.
    if (!Item || Item->ValueDigits.size() > 2 * Item->Width || !FitsIn(*Item, ~(UINT64)0)) {
      ErrorAt = Position;
      break;
    }
    Blocks.push_back(*Item);
    Position = Item->End;
  }
  return Blocks;
}

}  // namespace

std::optional<Block> ParseBlock(Text Config, std::size_t Position, bool WithValue) {
  Block Item;
  Item.Start = Position;
  std::optional<Text> Offset = ReadElement(Config, Position, u"OFFSET");
  std::optional<Text> Width = Offset ? ReadElement(Config, Position, u"WIDTH") : std::nullopt;
  // Without WithValue a "&VALUE=" stays unread, and the next ParseBlock at that place fails on it.
  std::optional<Text> Value = Width && WithValue ? ReadElement(Config, Position, u"VALUE") : std::nullopt;
  if (!Width || (WithValue && !Value)) {
    return std::nullopt;
  }
  std::optional<UINT64> OffsetNumber = HexNumber(*Offset);
  std::optional<UINT64> WidthNumber = HexNumber(*Width);
  if (!OffsetNumber || !WidthNumber || *WidthNumber == 0) {
    return std::nullopt;
  }
  Item.End = Position;
  Item.Offset = *OffsetNumber;
  Item.Width = *WidthNumber;
  // The digits are kept beside the numbers so that BlockToConfig can repeat them with their
  // padding. They are views into Config.
  Item.OffsetDigits = *Offset;
  Item.WidthDigits = *Width;
  Item.ValueDigits = Value.value_or(Text());
  return Item;
}

std::u16string RangesToRequest(std::span<const Range> Ranges, unsigned OffsetDigits) {
  std::u16string Out;
  for (const Range &Item : Ranges) {
    Out += u"&OFFSET=" + NumberToHex(Item.Offset, OffsetDigits) + u"&WIDTH=" + NumberToHex(Item.Width, 4);
  }
  return Out;
}

Conversion BlockToConfig(Text Request, std::span<const UINT8> Bytes) {
  Conversion Result;
  if (!Request.starts_with(kGuidKey)) {
    Result.Status = EFI_INVALID_PARAMETER;
    return Result;
  }
  std::size_t Position = HeaderEnd(Request);
  Result.Config = std::u16string(Request.substr(0, Position));
  while (Position < Request.size()) {
    std::optional<Block> Item = ParseBlock(Request, Position, false);
    // Position still marks the start of this block, since it moves only after a block is written.
    // A "&GUID=" here counts as malformed, unlike in ConfigToBlock.
    if (!Item || !FitsIn(*Item, Bytes.size())) {
      Result.Status = Item ? EFI_DEVICE_ERROR : EFI_INVALID_PARAMETER;
      Result.Progress = Position;
      Result.Config.clear();
      return Result;
    }
    Result.Config += u"&OFFSET=" + LowerCase(Item->OffsetDigits) + u"&WIDTH=" + LowerCase(Item->WidthDigits) +
                     u"&VALUE=" + ValueToHex(Bytes.subspan(Item->Offset, Item->Width));
    Position = Item->End;
  }
  Result.Progress = Position;
  return Result;
}

Conversion ConfigToBlock(Text Response, std::span<UINT8> Bytes) {
  Conversion Result;
  if (!Response.starts_with(kGuidKey)) {
    Result.Status = EFI_INVALID_PARAMETER;
    return Result;
  }
  std::size_t Position = HeaderEnd(Response);
  // Only the text before the first "&OFFSET=" is searched, so a default section that follows
  // settings does not trigger this.
  std::size_t AltCfg = Response.substr(0, Position).find(kAltCfgKey);
  if (AltCfg != Text::npos) {
    Result.Status = EFI_INVALID_PARAMETER;
    Result.Progress = AltCfg;
    return Result;
  }
  std::optional<std::size_t> ErrorAt;
  std::vector<Block> Blocks = ResponseBlocks(Response, Position, ErrorAt);

  auto TooLarge = std::find_if(Blocks.begin(), Blocks.end(),
                               [&](const Block &Item) { return !FitsIn(Item, Bytes.size()); });
  for (const Block &Item : Blocks) {
    // The size is the furthest end, not the sum of widths: blocks 0/2 and 6/2 need 8 bytes.
    Result.BlockSize = std::max<UINTN>(Result.BlockSize, Item.Offset + Item.Width);
  }
  // This comes before the malformed block is reported, so a string with both faults gives
  // EFI_BUFFER_TOO_SMALL.
  if (TooLarge != Blocks.end()) {
    Result.Status = EFI_BUFFER_TOO_SMALL;
    Result.Progress = TooLarge->Start;
    return Result;
  }
  for (const Block &Item : Blocks) {
    for (UINT64 Index = 0; Index < Item.Width; Index++) {
      Bytes[Item.Offset + Index] = ValueByte(Item.ValueDigits, Index);
    }
  }
  Result.Status = ErrorAt ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
  Result.Progress = ErrorAt.value_or(Position);
  return Result;
}

}  // namespace emu::config
