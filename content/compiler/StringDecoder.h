// Reading HII string packages: the one reader of the compiler (checking
// what it produced), the emulated HII String protocol and the Setup
// program's dumps.
//
// The reader takes every block kind. Ids start at 1 with the first block
// and go up through the blocks:
//   STRING_SCSU, STRING_SCSU_FONT, STRING_UCS2, STRING_UCS2_FONT and
//   DUPLICATE define one id; STRINGS_* define StringCount ids;
//   SKIP1 and SKIP2 pass over SkipCount ids, which the package lacks;
//   EXT1, EXT2 and EXT4 (fonts among them) define none;
//   END closes the blocks.
// A package whose blocks run past its end, whose ids run past 0xFFFF, or
// that holds a block type outside these, is malformed. Blocks after END
// are not read.
//
// SCSU strings are read in SCSU's initial state, where a byte stands for
// the code point of the same value; a string that uses SCSU's tags
// (bytes 0x01-0x08, 0x0B, 0x0E-0x1F) cannot be read.
//
// The records carry the field names of the package format.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "content/compiler/Bytes.h"
#include "content/compiler/StringModel.h"

namespace setupcc {

struct StringBlock {
  uint8_t Type = 0;
  size_t Offset = 0;  // from the start of the package
  size_t Size = 0;
  uint16_t FirstId = 0;
  uint16_t IdCount = 0;  // ids the block defines or skips
  bool Defines = false;  // false for SKIP and extension blocks
};

struct StringPackageView {
  std::string Language;            // the primary language, before any ';'
  std::string SecondaryLanguages;  // the rest of the header's list, ';'-separated
  uint16_t LanguageName = 0;
  uint32_t HdrSize = 0;
  uint32_t StringInfoOffset = 0;
  std::array<uint16_t, 16> LanguageWindow{};
  std::vector<StringBlock> Blocks;  // in order, up to and without END
  size_t EndOffset = 0;             // of the END block, or the package's end
  bool Ended = false;               // an END block was found
  uint16_t LastId() const;          // the last id the blocks reach, 0 for none
};

// Where and why a package is malformed.
struct StringReadFault {
  size_t Offset = 0;
  std::string Message;
};

// Reads the header (the languages, the name and the fields) and the blocks.
// False, with *Fault, for a malformed package; View then holds the header
// and the blocks before the fault. The header alone leaves Blocks empty and
// EndOffset where the blocks start.
bool ReadStringPackage(ByteView Package, StringPackageView &View, StringReadFault *Fault = nullptr);
bool ReadStringPackageHeader(ByteView Package, StringPackageView &View, StringReadFault *Fault = nullptr);

// Reads the blocks from Offset, the first of them holding FirstId, up to
// Limit (an END block there or before it also ends the reading), appending
// them to Blocks; the offset reached, or none for a malformed block.
std::optional<size_t> ReadStringBlocks(ByteView Package, size_t Offset, size_t Limit, uint32_t FirstId,
                                       std::vector<StringBlock> &Blocks, StringReadFault *Fault = nullptr);

// The block that covers Id (defined or skipped), or null when the blocks
// end before it. The blocks are searched by halves.
const StringBlock *FindStringBlock(const StringPackageView &View, uint16_t Id);

// The offset of text Index of a string block (Index = the block's string
// count gives the block's end), and whether its texts are UCS-2.
size_t StringTextOffset(ByteView Package, const StringBlock &Block, size_t Index);
bool IsUcs2Block(uint8_t Type);
bool IsFontBlock(uint8_t Type);     // a FontIdentifier byte follows the type
bool IsStringsBlock(uint8_t Type);  // a StringCount word follows

enum class StringRead {
  Found,       // Text holds the string
  Absent,      // the package does not define the id (skipped or beyond)
  Unreadable,  // defined, but in a form this reader cannot decode
};
// The text of Id, following DUPLICATE blocks.
StringRead ReadViewString(ByteView Package, const StringPackageView &View, uint16_t Id, std::u16string &Text);
StringRead ReadPackageString(ByteView Package, uint16_t Id, std::u16string &Text);

// ---------------------------------------------------------------------------
// The compiler's check of a package it wrote: every string by id, the
// header fields and the sequence of block types.

struct DecodedStringPackage {
  StringPackage package;
  uint32_t headerSize = 0;
  uint32_t stringInfoOffset = 0;
  std::array<uint16_t, 16> languageWindow{};
  std::vector<uint8_t> blockTypes;  // in order, the END block last
};

struct StringDecodeResult {
  std::optional<DecodedStringPackage> decoded;
  std::string error;  // empty on success
  size_t errorOffset = 0;
};

// Reads every block kind, and asks of the package as a whole that its
// Length is its size, that it ends in an END block and that every string
// it defines can be read.
StringDecodeResult DecodeStringPackage(ByteView package);

}  // namespace setupcc
