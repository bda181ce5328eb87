// The string information blocks of one HII string package: reading them,
// and the edits that the HII String protocol makes.
//
// Ids start at 1 with the first block and go up through the blocks:
//   STRING_SCSU, STRING_SCSU_FONT, STRING_UCS2, STRING_UCS2_FONT and
//   DUPLICATE define one id; STRINGS_* define StringCount ids;
//   SKIP1 and SKIP2 pass over SkipCount ids, which this package lacks;
//   EXT1, EXT2 and EXT4 (fonts among them) define none;
//   END closes the blocks.
// A package whose blocks run past its end, or that holds a block type
// outside these, is malformed. Blocks after END are not read.
//
// SCSU strings are read in SCSU's initial state, where a byte stands for
// the code point of the same value; a string that uses SCSU's tags
// (bytes 0x01-0x08, 0x0B, 0x0E-0x1F) cannot be read.
//
// The edits give a new package, the header's Length updated, every block
// they do not touch kept byte for byte:
//   - WithString: the id's block replaced by a STRING_UCS2 block (by a
//     STRING_UCS2_FONT block with the same font when it had one); a
//     STRINGS_* block or a SKIP block is split around the id, which a
//     skip then defines;
//   - WithAddedId: the blocks grown up to the id, with SKIP blocks over
//     the ids between, then the id as a string or as a SKIP1 block, before
//     END (an END block is added when the package had none).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/HiiPackage.h"

namespace emu {

struct StringBlock {
  UINT8 Type = 0;
  size_t Offset = 0;  // from the start of the package
  size_t Size = 0;
  EFI_STRING_ID FirstId = 0;
  UINT16 IdCount = 0;         // ids the block defines or skips
  bool Defines = false;       // false for SKIP blocks
  std::vector<size_t> Texts;  // offsets of the strings' texts
};

struct StringPackageView {
  std::string Language;            // the primary language, before any ';'
  std::string SecondaryLanguages;  // the rest of the header's list, ';'-separated
  EFI_STRING_ID LanguageName = 0;
  std::vector<StringBlock> Blocks;  // up to and without END
  size_t EndOffset = 0;             // of the END block, or the package's end
  bool Ended = false;               // an END block was found
  EFI_STRING_ID LastId() const;     // the last id the blocks reach, 0 for none
};

// Reads the header and the blocks; false, with *Fault, for a malformed
// package. The header alone gives the languages and the name (Blocks empty,
// EndOffset where the blocks start).
bool ReadStringPackage(std::span<const UINT8> Package, StringPackageView &View, std::string *Fault = nullptr);
bool ReadStringPackageHeader(std::span<const UINT8> Package, StringPackageView &View, std::string *Fault = nullptr);

// The block that covers Id, or null when the blocks end before it. The
// second form reads the blocks only as far as Id, so that one string of a
// large package is found without reading the rest; a malformed block on
// the way gives none.
const StringBlock *FindStringBlock(const StringPackageView &View, EFI_STRING_ID Id);
std::optional<StringBlock> LocateStringBlock(std::span<const UINT8> Package, EFI_STRING_ID Id);

enum class StringRead {
  Found,       // Text holds the string
  Absent,      // the package does not define the id (skipped or beyond)
  Unreadable,  // defined, but in a form this reader cannot decode
};
StringRead ReadPackageString(std::span<const UINT8> Package, EFI_STRING_ID Id, std::u16string &Text);

// Edits; none when the package would outgrow its 24-bit length. WithString
// needs an id that the blocks reach.
std::optional<std::vector<UINT8>> WithString(std::span<const UINT8> Package, const StringPackageView &View,
                                             EFI_STRING_ID Id, std::u16string_view Text);
std::optional<std::vector<UINT8>> WithAddedId(std::span<const UINT8> Package, const StringPackageView &View,
                                              EFI_STRING_ID Id, const std::u16string *Text);

// A new string package for Language with no strings, only its END block.
std::vector<UINT8> EmptyStringPackage(const std::string &Language, EFI_STRING_ID LanguageName);

}  // namespace emu
