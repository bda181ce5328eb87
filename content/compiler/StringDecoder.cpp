// String packages block by block.
#include "content/compiler/StringDecoder.h"

#include <algorithm>
#include <cstring>

#include "content/compiler/PackageBlock.h"
#include "platform/HiiPackage.h"

namespace setupcc {

namespace {

// The size of the header up to the language code, whose length varies; the code starts at this
// offset.
constexpr size_t kFixedHeader = OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, Language);
// The most blocks ReadViewString looks at for one id. 15 duplicates in a row still reach their
// text, and a ring of duplicates comes to an end.
constexpr int kMaxDuplicateChain = 16;

// The blocks that hold strings: the bytes before the first text, and how
// the texts are stored.
struct StringKind {
  uint8_t type;
  bool font;   // a FontIdentifier byte follows the type
  bool multi;  // a StringCount word follows (after the font)
  bool wide;   // UCS-2 texts, else SCSU bytes
};

constexpr StringKind kStringKinds[] = {
    {EFI_HII_SIBT_STRING_SCSU, false, false, false}, {EFI_HII_SIBT_STRING_SCSU_FONT, true, false, false},
    {EFI_HII_SIBT_STRINGS_SCSU, false, true, false}, {EFI_HII_SIBT_STRINGS_SCSU_FONT, true, true, false},
    {EFI_HII_SIBT_STRING_UCS2, false, false, true},  {EFI_HII_SIBT_STRING_UCS2_FONT, true, false, true},
    {EFI_HII_SIBT_STRINGS_UCS2, false, true, true},  {EFI_HII_SIBT_STRINGS_UCS2_FONT, true, true, true},
};

// The extension blocks: the size of their own length field, after the type
// and the second type byte.
struct ExtensionKind {
  uint8_t type;
  size_t lengthSize;
};

constexpr ExtensionKind kExtensionKinds[] = {{EFI_HII_SIBT_EXT1, 1}, {EFI_HII_SIBT_EXT2, 2}, {EFI_HII_SIBT_EXT4, 4}};

// The blocks of a fixed size: DUPLICATE (its id), SKIP2 and SKIP1 (their
// counts).
struct FixedKind {
  uint8_t type;
  size_t size;
  // Whether the ids the block counts are strings; when false they are gaps in the numbering.
  bool defines;
};

constexpr FixedKind kFixedKinds[] = {
    {EFI_HII_SIBT_DUPLICATE, 3, true}, {EFI_HII_SIBT_SKIP2, 3, false}, {EFI_HII_SIBT_SKIP1, 2, false}};

// Null is an ordinary answer: ReadBlock goes on to its next table, and the Is...Block tests answer
// false.
template <typename Kind, size_t N>
const Kind *FindKind(const Kind (&Kinds)[N], uint8_t Type) {
  for (const Kind &Each : Kinds) {
    if (Each.type == Type) return &Each;
  }
  return nullptr;
}

// The type, the font byte and the count word: the first text of a STRING_UCS2 block lies 1 byte
// in, that of a STRINGS_UCS2_FONT block 4 bytes in. The count, where there is one, is always the
// last two bytes.
size_t Prefix(const StringKind &Kind) { return 1 + (Kind.font ? 1 : 0) + (Kind.multi ? 2 : 0); }

// One past the terminator of the text at Offset, or 0 when the package
// ends first.
size_t TextEnd(ByteView Package, size_t Offset, bool Wide) {
  // 0 can stand for failure because even an empty text ends at least one byte past Offset.
  if (!Wide) {
    const void *Nul = Offset < Package.size() ? std::memchr(Package.data() + Offset, 0, Package.size() - Offset) : nullptr;
    return Nul == nullptr ? 0 : static_cast<const uint8_t *>(Nul) - Package.data() + 1;
  }
  // Unit by unit, two bytes at a time.
  const uint8_t *Bytes = Package.data();
  // A single byte left at the end is not read. The unit is copied out because a text may start at
  // an odd offset, as it can after a prefix of one byte.
  for (size_t At = Offset, End = Package.size(); At + 2 <= End; At += 2) {
    uint16_t Unit;
    std::memcpy(&Unit, Bytes + At, sizeof(Unit));
    if (Unit == 0) return At + 2;
  }
  return 0;
}

// A reading position. The readers of the block kinds take it const and only fill in a StringBlock;
// ReadStringBlocks alone moves it.
struct Cursor {
  ByteView package;
  size_t offset;
  size_t limit;
  StringReadFault *fault;

  // Gives the start of the block as the place of the fault, and returns false so that a reader can
  // return the call itself.
  bool Fail(const std::string &Why) const {
    if (fault != nullptr) *fault = {offset, Why};
    return false;
  }
  // Needs offset at or below limit, or the difference wraps. ReadStringBlocks reads a block only
  // while offset is below limit.
  size_t Left() const { return limit - offset; }
};

bool ReadStringKind(const Cursor &At, const StringKind &Kind, StringBlock &Block) {
  if (At.Left() < Prefix(Kind)) return At.Fail("the block runs past the package");
  // The count word sits at byte 1 of the block without a font and at byte 2 with one, so it is
  // found from the end of the prefix.
  size_t Count = Kind.multi ? ReadUnsigned(At.package, At.offset + Prefix(Kind) - 2, 2) : 1;
  size_t Offset = At.offset + Prefix(Kind);
  ByteView Room = At.package.first(At.limit);
  // Only the terminators tell how long the block is, so every text is walked. A count of 0 leaves
  // a block of its prefix alone, with no ids.
  for (size_t Index = 0; Index < Count; Index++) {
    Offset = TextEnd(Room, Offset, Kind.wide);
    if (Offset == 0) return At.Fail("a string runs past the package");
  }
  Block.Size = Offset - At.offset;
  Block.IdCount = static_cast<uint16_t>(Count);
  Block.Defines = true;
  return true;
}

// The length field counts the whole block, its own bytes and the two type bytes included, so an
// EXT2 block is at least 4 long. Refusing less also keeps the reading moving forward.
bool ReadExtension(const Cursor &At, const ExtensionKind &Kind, StringBlock &Block) {
  if (At.Left() < 2 + Kind.lengthSize) return At.Fail("the block runs past the package");
  Block.Size = ReadUnsigned(At.package, At.offset + 2, Kind.lengthSize);
  return (Block.Size >= 2 + Kind.lengthSize && Block.Size <= At.Left()) ||
         At.Fail("extension block length " + std::to_string(Block.Size) + " does not fit");
}

bool ReadFixed(const Cursor &At, const FixedKind &Kind, StringBlock &Block) {
  if (At.Left() < Kind.size) return At.Fail("the block runs past the package");
  Block.Size = Kind.size;
  Block.Defines = Kind.defines;
  // A DUPLICATE is one id, and its target is read only when the string is looked up. For the
  // skips, all bytes after the type are the count: two for SKIP2, one for SKIP1.
  Block.IdCount = Kind.defines ? 1 : static_cast<uint16_t>(ReadUnsigned(At.package, At.offset + 1, Kind.size - 1));
  return true;
}

// The size and the ids of the block at the cursor; false when it is
// malformed or of an unknown type.
bool ReadBlock(const Cursor &At, uint32_t NextId, StringBlock &Block) {
  uint8_t Type = At.package[At.offset];
  // No ids and not defining is what an extension block keeps, as ReadExtension sets only the size;
  // the other readers overwrite both.
  Block = {Type, At.offset, 0, static_cast<uint16_t>(NextId), 0, false};
  if (const StringKind *Kind = FindKind(kStringKinds, Type)) return ReadStringKind(At, *Kind, Block);
  if (const ExtensionKind *Kind = FindKind(kExtensionKinds, Type)) return ReadExtension(At, *Kind, Block);
  if (const FixedKind *Kind = FindKind(kFixedKinds, Type)) return ReadFixed(At, *Kind, Block);
  return At.Fail("unsupported string block type " + std::to_string(Type));
}

// Offset must be the start of a text whose terminator TextEnd has found, as the loop stops only
// there. The low byte comes first: 0x41 0x00 is U+0041.
std::u16string DecodeWide(ByteView Package, size_t Offset) {
  std::u16string Text;
  for (size_t At = Offset; Package[At] != 0 || Package[At + 1] != 0; At += 2) {
    Text.push_back(static_cast<char16_t>(Package[At] | (Package[At + 1] << 8)));
  }
  return Text;
}

// Tab, line feed and carriage return stand for themselves. Zero would count as a tag here, but
// DecodeScsu stops at it before asking.
bool IsScsuTag(uint8_t Byte) { return Byte < 0x20 && Byte != 0x09 && Byte != 0x0A && Byte != 0x0D; }

bool DecodeScsu(ByteView Package, size_t Offset, std::u16string &Text) {
  Text.clear();
  for (size_t At = Offset; Package[At] != 0; At++) {
    if (IsScsuTag(Package[At])) return false;
    // In the initial state the byte is the code point, so 0xE9 becomes U+00E9.
    Text.push_back(static_cast<char16_t>(Package[At]));
  }
  return true;
}

}  // namespace

// Skipped ids count too. A last block without ids gives the id before it: FirstId 6 with a count
// of 0 gives 5.
uint16_t StringPackageView::LastId() const {
  return Blocks.empty() ? 0 : static_cast<uint16_t>(Blocks.back().FirstId + Blocks.back().IdCount - 1);
}

bool IsUcs2Block(uint8_t Type) {
  const StringKind *Kind = FindKind(kStringKinds, Type);
  return Kind != nullptr && Kind->wide;
}

bool IsFontBlock(uint8_t Type) {
  const StringKind *Kind = FindKind(kStringKinds, Type);
  return Kind != nullptr && Kind->font;
}

bool IsStringsBlock(uint8_t Type) {
  const StringKind *Kind = FindKind(kStringKinds, Type);
  return Kind != nullptr && Kind->multi;
}

bool ReadStringPackageHeader(ByteView Package, StringPackageView &View, StringReadFault *Fault) {
  // Nothing of an earlier package may stay, above all in Blocks, to which ReadStringBlocks
  // appends.
  View = {};
  auto Fail = [&](size_t Offset, std::string Why) {
    if (Fault != nullptr) *Fault = {Offset, std::move(Why)};
    return false;
  };
  if (Package.size() < kFixedHeader) return Fail(0, "the string package header is cut short");
  View.HdrSize = static_cast<uint32_t>(ReadUnsigned(Package, OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, HdrSize), 4));
  View.StringInfoOffset =
      static_cast<uint32_t>(ReadUnsigned(Package, OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset), 4));
  for (size_t Index = 0; Index < View.LanguageWindow.size(); Index++) {
    View.LanguageWindow[Index] = static_cast<uint16_t>(
        ReadUnsigned(Package, OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, LanguageWindow) + 2 * Index, 2));
  }
  View.LanguageName =
      static_cast<uint16_t>(ReadUnsigned(Package, OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, LanguageName), 2));
  // A header of just the fixed part is refused too, as the language code needs at least its NUL.
  if (View.HdrSize <= kFixedHeader || View.HdrSize > Package.size()) {
    return Fail(OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, HdrSize),
                "header size " + std::to_string(View.HdrSize) + " does not fit the package");
  }
  // An offset equal to the package's size passes and gives a view without blocks;
  // DecodeStringPackage is stricter and refuses it in CheckEnd.
  if (View.StringInfoOffset < View.HdrSize || View.StringInfoOffset > Package.size()) {
    return Fail(OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset),
                "string information offset lies outside the package's blocks");
  }
  const uint8_t *Language = Package.data() + kFixedHeader;
  const void *Nul = std::memchr(Language, 0, View.HdrSize - kFixedHeader);
  if (Nul == nullptr) return Fail(kFixedHeader, "language code is not NUL-terminated in the header");
  std::string Languages(reinterpret_cast<const char *>(Language), static_cast<const uint8_t *>(Nul) - Language);
  // Only the first ';' splits: "en;fr;de" gives "en" and "fr;de".
  size_t Split = Languages.find(';');
  View.Language = Languages.substr(0, Split);
  View.SecondaryLanguages = Split == std::string::npos ? "" : Languages.substr(Split + 1);
  View.EndOffset = View.StringInfoOffset;  // where the blocks start
  return true;
}

std::optional<size_t> ReadStringBlocks(ByteView Package, size_t Offset, size_t Limit, uint32_t FirstId,
                                       std::vector<StringBlock> &Blocks, StringReadFault *Fault) {
  Cursor At{Package, Offset, std::min(Limit, Package.size()), Fault};
  uint32_t NextId = FirstId;
  while (At.offset < At.limit && Package[At.offset] != EFI_HII_SIBT_END) {
    StringBlock Block;
    if (!ReadBlock(At, NextId, Block)) return std::nullopt;
    // NextId may reach 0x10000, which means that id 0xFFFF is taken and no more fit. It is wider
    // than an id so that this sum does not wrap.
    if (NextId + Block.IdCount > 0x10000) {
      At.Fail("string ids run past 65535");
      return std::nullopt;
    }
    NextId += Block.IdCount;
    // Each reader that succeeds sets a Size of at least 1 that fits before the limit, so the loop
    // advances and never passes the limit.
    At.offset += Block.Size;
    Blocks.push_back(Block);
  }
  return At.offset;
}

bool ReadStringPackage(ByteView Package, StringPackageView &View, StringReadFault *Fault) {
  if (!ReadStringPackageHeader(Package, View, Fault)) return false;
  std::optional<size_t> End = ReadStringBlocks(Package, View.StringInfoOffset, Package.size(), 1, View.Blocks, Fault);
  if (!End) return false;
  View.EndOffset = *End;
  // Without an END block the reading goes on to the package's very end, so stopping short of it
  // means that one was found.
  View.Ended = *End < Package.size();
  return true;
}

const StringBlock *FindStringBlock(const StringPackageView &View, uint16_t Id) {
  // The last block that starts at or below Id; blocks of no ids share the
  // first id of the block after them, so they are passed over backwards.
  auto After = std::upper_bound(View.Blocks.begin(), View.Blocks.end(), Id,
                                [](uint16_t Wanted, const StringBlock &Block) { return Wanted < Block.FirstId; });
  while (After != View.Blocks.begin()) {
    const StringBlock &Block = *--After;
    if (Block.IdCount != 0) {
      // The blocks cover the ids without holes, so only an Id past the last one fails here. A
      // block of 3 ids from 2 covers 2 to 4; 5 gives a difference of 3 and null.
      return Id - Block.FirstId < Block.IdCount ? &Block : nullptr;
    }
  }
  return nullptr;
}

size_t StringTextOffset(ByteView Package, const StringBlock &Block, size_t Index) {
  const StringKind *Kind = FindKind(kStringKinds, Block.Type);
  if (Kind == nullptr) return Block.Offset + Block.Size;
  size_t Offset = Block.Offset + Prefix(*Kind);
  // Texts have no index, so reaching one means passing every terminator before it. An Index beyond
  // the count stops at the block's end.
  for (size_t Step = 0; Step < Index && Offset < Block.Offset + Block.Size; Step++) {
    Offset = TextEnd(Package.first(Block.Offset + Block.Size), Offset, Kind->wide);
  }
  return Offset;
}

StringRead ReadViewString(ByteView Package, const StringPackageView &View, uint16_t Id, std::u16string &Text) {
  for (int Hop = 0; Hop < kMaxDuplicateChain; Hop++) {
    const StringBlock *Block = FindStringBlock(View, Id);
    // A skipped id has a block but no string. This also catches a duplicate whose target is 0 or
    // is not defined.
    if (Id == 0 || Block == nullptr || !Block->Defines) return StringRead::Absent;
    if (Block->Type == EFI_HII_SIBT_DUPLICATE) {
      // The target may stand before or after the duplicate, since all blocks are already in the
      // view.
      Id = static_cast<uint16_t>(ReadUnsigned(Package, Block->Offset + 1, 2));
      continue;
    }
    size_t TextOffset = StringTextOffset(Package, *Block, Id - Block->FirstId);
    if (IsUcs2Block(Block->Type)) {
      Text = DecodeWide(Package, TextOffset);
      return StringRead::Found;
    }
    return DecodeScsu(Package, TextOffset, Text) ? StringRead::Found : StringRead::Unreadable;
  }
  return StringRead::Unreadable;  // a chain of duplicates that does not end
}

StringRead ReadPackageString(ByteView Package, uint16_t Id, std::u16string &Text) {
  StringPackageView View;
  // A malformed package counts as one without strings, even for ids that stand before the fault.
  if (!ReadStringPackage(Package, View)) return StringRead::Absent;
  return ReadViewString(Package, View, Id, Text);
}

// ---------------------------------------------------------------------------

namespace {

struct Failure {
  size_t offset;
  std::string message;
};

std::optional<Failure> CheckWhole(ByteView package) {
  // The size is tested first, so that the length field is read only from a package that has one.
  if (package.size() < kFixedHeader + 1 || PackageLength(package) != package.size()) {
    return Failure{0, "package length does not match its bytes"};
  }
  if (PackageType(package) != EFI_HII_PACKAGE_STRINGS) return Failure{3, "package is no string package"};
  return std::nullopt;
}

std::optional<Failure> CheckEnd(ByteView package, const StringPackageView &view) {
  if (view.StringInfoOffset >= package.size()) {
    return Failure{OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset),
                   "string information offset lies outside the package's blocks"};
  }
  if (!view.Ended) return Failure{package.size(), "package ends inside a field"};
  // The END block is a single byte, so with END at offset 59 the package must be 60 bytes long.
  if (view.EndOffset + 1 != package.size()) return Failure{view.EndOffset, "bytes follow the END block"};
  return std::nullopt;
}

std::optional<Failure> ReadTexts(ByteView package, const StringPackageView &view, StringPackage &strings) {
  for (const StringBlock &block : view.Blocks) {
    for (uint16_t index = 0; block.Defines && index < block.IdCount; ++index) {
      uint16_t id = static_cast<uint16_t>(block.FirstId + index);
      // The text is decoded straight into the map's entry. A duplicate is stored under its own id
      // with its target's text, as if it were a string of its own.
      if (ReadViewString(package, view, id, strings.strings[id]) != StringRead::Found) {
        return Failure{block.Offset, "string " + std::to_string(id) + " cannot be read"};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

StringDecodeResult DecodeStringPackage(ByteView package) {
  StringDecodeResult result;
  StringPackageView view;
  StringReadFault fault;
  // Each step runs only if those before it passed: CheckEnd and ReadTexts rely on a view that was
  // read in full, and the first failure is the one reported.
  std::optional<Failure> failure = CheckWhole(package);
  if (!failure && !ReadStringPackage(package, view, &fault)) failure = Failure{fault.Offset, fault.Message};
  if (!failure) failure = CheckEnd(package, view);
  DecodedStringPackage decoded;
  if (!failure) failure = ReadTexts(package, view, decoded.package);
  if (failure) {
    result.error = failure->message;
    result.errorOffset = failure->offset;
    return result;
  }
  decoded.package.language =
      view.SecondaryLanguages.empty() ? view.Language : view.Language + ";" + view.SecondaryLanguages;
  decoded.package.languageName = view.LanguageName;
  decoded.headerSize = view.HdrSize;
  decoded.stringInfoOffset = view.StringInfoOffset;
  decoded.languageWindow = view.LanguageWindow;
  for (const StringBlock &block : view.Blocks) decoded.blockTypes.push_back(block.Type);
  // The view leaves END out, but CheckEnd has made sure that it is there.
  decoded.blockTypes.push_back(EFI_HII_SIBT_END);
  result.decoded = std::move(decoded);
  return result;
}

}  // namespace setupcc
