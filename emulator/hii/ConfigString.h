// Configuration strings of the HII routing model as the emulated platform
// reads and writes them: hex runs, the <ConfigHdr>, OFFSET/WIDTH/VALUE
// blocks, and the two conversions between blocks of bytes and strings that
// the Config Routing protocol offers (BlockToConfig, ConfigToBlock).
//
// Rules the conversions follow:
//   - A string starts with "GUID="; its header runs up to the first
//     "&OFFSET=" (or the end). The header is copied, not checked: which
//     store it names is the driver's business.
//   - A block is "&OFFSET=<hex>&WIDTH=<hex>" in a request, followed by
//     "&VALUE=<hex>" in a response. OFFSET and WIDTH are numbers of 1 to 16
//     significant digits; WIDTH is at least 1.
//   - VALUE digits give the bytes from the last to the first: for the bytes
//     {01,00,00} VALUE is 000001. Read back, VALUE is that little-endian
//     number: fewer digits than 2 x WIDTH (an odd count too) are taken with
//     leading zeros, more are refused.
//   - BlockToConfig copies the header as it came and writes each block's
//     OFFSET and WIDTH digits as given, in lower case, with a lower-case
//     VALUE after them. A header alone converts to itself.
//   - ConfigToBlock stops without complaint at "&GUID=" (a further response,
//     such as an ALTCFG section, that it leaves alone). A response whose
//     header holds an ALTCFG element (a default section, not settings) is
//     EFI_INVALID_PARAMETER with *Progress at the "&" of "&ALTCFG=", as
//     EDK2's ConfigToBlock refuses it.
//   - On an error *Progress is the "&" that opens the first block not
//     converted, or the start of the string when the header is wrong. On
//     success it is the terminating null (ConfigToBlock: or the "&GUID=" it
//     stopped at).
//   - Nothing is read or written outside the block: a block past its end is
//     EFI_DEVICE_ERROR (BlockToConfig) or EFI_BUFFER_TOO_SMALL with the size
//     needed and nothing written (ConfigToBlock). A malformed block is
//     EFI_INVALID_PARAMETER; ConfigToBlock has then written the blocks before
//     it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/support/Hex.h"
#include "platform/UefiBaseType.h"

namespace emu::config {

using Text = std::u16string_view;

// ---------------------------------------------------------------------------
// Hex runs

// A digit's value is emu::HexDigitValue (either case).
// The number of hex digits at the start of Digits.
std::size_t HexRunLength(Text Digits);
// The number that a whole run of hex digits gives; none for an empty run,
// a non-digit, or a value beyond 64 bits.
std::optional<UINT64> HexNumber(Text Digits);
// Two digits per byte, high nibble first; none for an odd count or a
// non-digit.
std::optional<std::vector<UINT8>> HexBytes(Text Digits);

// Lower-case hex: bytes in memory order; a number with at least MinDigits
// digits; bytes as a VALUE (the last byte first).
std::u16string BytesToHex(std::span<const UINT8> Bytes);
std::u16string NumberToHex(UINT64 Value, unsigned MinDigits = 1);
std::u16string ValueToHex(std::span<const UINT8> Bytes);
std::u16string LowerCase(Text Source);

// ---------------------------------------------------------------------------
// Headers

// "GUID=<32 digits>&NAME=<4 digits per character>&PATH=<path bytes>", all
// hex in lower case, the GUID and the path in memory order.
std::u16string ConfigHeader(const EFI_GUID &Guid, Text Name, std::span<const UINT8> DevicePath);

// The GUID and name a header gives, when its GUID has 32 digits and its
// NAME four per character.
struct StoreName {
  EFI_GUID Guid{};
  std::u16string Name;
};
std::optional<StoreName> ParseStoreName(Text Header);

// The digits of element Key ("PATH") in the header part of Segment, i.e.
// the run after "&PATH=" up to the next "&"; none when there is no such
// element.
std::optional<Text> HeaderElement(Text Segment, Text Key);

// The position of the first "&OFFSET=" in Config, or its length.
std::size_t HeaderEnd(Text Config);

// Where each request of a multi-request string starts: 0, then every
// "&GUID=" after it (at the "G"). Segment I runs up to the "&" before
// segment I + 1.
std::vector<std::size_t> SegmentStarts(Text Config);

// ---------------------------------------------------------------------------
// Blocks

struct Block {
  std::size_t Start = 0;  // the "&" of "&OFFSET="
  std::size_t End = 0;    // just past the block's last digit
  UINT64 Offset = 0;
  UINT64 Width = 0;
  Text OffsetDigits;
  Text WidthDigits;
  Text ValueDigits;  // responses only
};

// The block at Position of Config, with or without VALUE; none when it is
// malformed.
std::optional<Block> ParseBlock(Text Config, std::size_t Position, bool WithValue);

// A byte range of a store.
struct Range {
  UINT64 Offset = 0;
  UINT64 Width = 0;
  bool operator==(const Range &) const = default;
};

// "&OFFSET=<hex>&WIDTH=<4+ hex digits>" for each range, as the emulated
// platform writes its requests; OFFSET with at least OffsetDigits digits
// (the routing writes four, as EDK2's does).
std::u16string RangesToRequest(std::span<const Range> Ranges, unsigned OffsetDigits = 1);

// ---------------------------------------------------------------------------
// The conversions

struct Conversion {
  EFI_STATUS Status = EFI_SUCCESS;
  std::size_t Progress = 0;  // index into the string converted
  std::u16string Config;     // BlockToConfig's result on success
  UINTN BlockSize = 0;       // ConfigToBlock: the bytes covered, or needed
};

Conversion BlockToConfig(Text Request, std::span<const UINT8> Block);
// Block may be empty (a size query).
Conversion ConfigToBlock(Text Response, std::span<UINT8> Block);

}  // namespace emu::config
