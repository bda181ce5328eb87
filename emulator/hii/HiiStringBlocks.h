// The edits that the HII String protocol makes to a string package, over
// the blocks as the string-package reader (content/compiler/StringDecoder.h)
// finds them.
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
// StringReplacement gives what WithString changes, as the bytes that take
// the place of the id's block, so that a package can be edited in place.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "content/compiler/StringDecoder.h"
#include "platform/HiiPackage.h"

namespace emu {

using setupcc::FindStringBlock;
using setupcc::ReadPackageString;
using setupcc::ReadStringBlocks;
using setupcc::ReadStringPackage;
using setupcc::ReadStringPackageHeader;
using setupcc::ReadViewString;
using setupcc::StringBlock;
using setupcc::StringPackageView;
using setupcc::StringRead;
using setupcc::StringReadFault;

inline constexpr size_t kMaxStringPackageLength = 0xFFFFFF;

// The blocks that take the place of Block (which covers Id) when Id gets
// Text.
std::vector<UINT8> StringReplacement(std::span<const UINT8> Package, const StringBlock &Block, EFI_STRING_ID Id,
                                     std::u16string_view Text);

// Edits; none when the package would outgrow its 24-bit length. WithString
// needs an id that the blocks reach.
std::optional<std::vector<UINT8>> WithString(std::span<const UINT8> Package, const StringPackageView &View,
                                             EFI_STRING_ID Id, std::u16string_view Text);
std::optional<std::vector<UINT8>> WithAddedId(std::span<const UINT8> Package, const StringPackageView &View,
                                              EFI_STRING_ID Id, const std::u16string *Text);

// A new string package for Language with no strings, only its END block.
std::vector<UINT8> EmptyStringPackage(const std::string &Language, EFI_STRING_ID LanguageName);

}  // namespace emu
