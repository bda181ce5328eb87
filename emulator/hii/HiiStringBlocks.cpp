// String packages block by block.
#include "emulator/hii/HiiStringBlocks.h"

#include <cstring>

namespace emu {
namespace {

constexpr size_t kFixedHeader = OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, Language);
constexpr size_t kMaxPackageLength = 0xFFFFFF;
constexpr int kMaxDuplicateChain = 16;

// The blocks that hold strings: the bytes before the first text, and how
// the texts are stored.
struct StringKind {
  UINT8 Type;
  bool Font;   // a FontIdentifier byte follows the type
  bool Multi;  // a StringCount word follows (after the font)
  bool Wide;   // UCS-2 texts, else SCSU bytes
};

constexpr StringKind kStringKinds[] = {
    {EFI_HII_SIBT_STRING_SCSU, false, false, false}, {EFI_HII_SIBT_STRING_SCSU_FONT, true, false, false},
    {EFI_HII_SIBT_STRINGS_SCSU, false, true, false}, {EFI_HII_SIBT_STRINGS_SCSU_FONT, true, true, false},
    {EFI_HII_SIBT_STRING_UCS2, false, false, true},  {EFI_HII_SIBT_STRING_UCS2_FONT, true, false, true},
    {EFI_HII_SIBT_STRINGS_UCS2, false, true, true},  {EFI_HII_SIBT_STRINGS_UCS2_FONT, true, true, true},
};

// The extension blocks: where their own length field sits and its size.
struct ExtensionKind {
  UINT8 Type;
  size_t LengthSize;
};

constexpr ExtensionKind kExtensionKinds[] = {{EFI_HII_SIBT_EXT1, 1}, {EFI_HII_SIBT_EXT2, 2}, {EFI_HII_SIBT_EXT4, 4}};

const StringKind *FindStringKind(UINT8 Type) {
  for (const StringKind &Kind : kStringKinds) {
    if (Kind.Type == Type) {
      return &Kind;
    }
  }
  return nullptr;
}

const ExtensionKind *FindExtensionKind(UINT8 Type) {
  for (const ExtensionKind &Kind : kExtensionKinds) {
    if (Kind.Type == Type) {
      return &Kind;
    }
  }
  return nullptr;
}

size_t Prefix(const StringKind &Kind) {
  return 1 + (Kind.Font ? 1 : 0) + (Kind.Multi ? 2 : 0);
}

UINT64 ReadLe(std::span<const UINT8> Bytes, size_t Offset, size_t Size) {
  UINT64 Value = 0;
  for (size_t Index = Size; Index > 0; Index--) {
    Value = (Value << 8) | Bytes[Offset + Index - 1];
  }
  return Value;
}

void AppendLe(std::vector<UINT8> &Out, UINT64 Value, size_t Size) {
  for (size_t Index = 0; Index < Size; Index++) {
    Out.push_back(static_cast<UINT8>(Value >> (8 * Index)));
  }
}

// One past the terminator of the text at Offset, or 0 when the package
// ends first.
size_t TextEnd(std::span<const UINT8> Package, size_t Offset, bool Wide) {
  size_t Unit = Wide ? 2 : 1;
  for (size_t At = Offset; At + Unit <= Package.size(); At += Unit) {
    if (Package[At] == 0 && (!Wide || Package[At + 1] == 0)) {
      return At + Unit;
    }
  }
  return 0;
}

struct BlockCursor {
  std::span<const UINT8> Package;
  size_t Offset;
  UINT32 NextId;  // may reach 0x10000 after the last id
  std::string *Fault;
  bool KeepTexts = true;  // record where each string's text starts

  bool Fail(const std::string &Why) {
    if (Fault != nullptr) {
      *Fault = "string block at offset " + std::to_string(Offset) + ": " + Why;
    }
    return false;
  }
  size_t Left() const { return Package.size() - Offset; }
};

bool ReadStringBlock(BlockCursor &Cursor, const StringKind &Kind, StringBlock &Block) {
  if (Cursor.Left() < Prefix(Kind)) {
    return Cursor.Fail("the block's header runs past the package");
  }
  size_t Count = Kind.Multi ? ReadLe(Cursor.Package, Cursor.Offset + Prefix(Kind) - 2, 2) : 1;
  size_t At = Cursor.Offset + Prefix(Kind);
  for (size_t Index = 0; Index < Count; Index++) {
    if (Cursor.KeepTexts) {
      Block.Texts.push_back(At);
    }
    At = TextEnd(Cursor.Package, At, Kind.Wide);
    if (At == 0) {
      return Cursor.Fail("a string runs past the package");
    }
  }
  Block.Size = At - Cursor.Offset;
  Block.IdCount = static_cast<UINT16>(Count);
  Block.Defines = true;
  return true;
}

// The size and the ids of the block at the cursor; false when it is
// malformed or of an unknown type.
bool ReadBlock(BlockCursor &Cursor, StringBlock &Block) {
  UINT8 Type = Cursor.Package[Cursor.Offset];
  Block = {Type, Cursor.Offset, 0, static_cast<EFI_STRING_ID>(Cursor.NextId), 0, false, {}};
  if (const StringKind *Kind = FindStringKind(Type)) {
    return ReadStringBlock(Cursor, *Kind, Block);
  }
  if (const ExtensionKind *Kind = FindExtensionKind(Type)) {
    if (Cursor.Left() < 2 + Kind->LengthSize) {
      return Cursor.Fail("the extension block's header runs past the package");
    }
    Block.Size = ReadLe(Cursor.Package, Cursor.Offset + 2, Kind->LengthSize);
    return (Block.Size >= 2 + Kind->LengthSize && Block.Size <= Cursor.Left()) ||
           Cursor.Fail("extension block length " + std::to_string(Block.Size) + " does not fit");
  }
  struct Fixed {
    UINT8 Type;
    size_t Size;
    bool Defines;
  };
  static constexpr Fixed kFixed[] = {
      {EFI_HII_SIBT_DUPLICATE, 3, true}, {EFI_HII_SIBT_SKIP2, 3, false}, {EFI_HII_SIBT_SKIP1, 2, false}};
  for (const Fixed &Entry : kFixed) {
    if (Entry.Type == Type) {
      if (Cursor.Left() < Entry.Size) {
        return Cursor.Fail("the block runs past the package");
      }
      Block.Size = Entry.Size;
      Block.Defines = Entry.Defines;
      Block.IdCount =
          Entry.Defines ? 1 : static_cast<UINT16>(ReadLe(Cursor.Package, Cursor.Offset + 1, Entry.Size - 1));
      return true;
    }
  }
  return Cursor.Fail("unknown block type " + std::to_string(Type));
}

std::u16string DecodeWide(std::span<const UINT8> Package, size_t Offset) {
  std::u16string Text;
  for (size_t At = Offset; Package[At] != 0 || Package[At + 1] != 0; At += 2) {
    Text.push_back(static_cast<char16_t>(Package[At] | (Package[At + 1] << 8)));
  }
  return Text;
}

bool IsScsuTag(UINT8 Byte) {
  return Byte < 0x20 && Byte != 0x09 && Byte != 0x0A && Byte != 0x0D;
}

bool DecodeScsu(std::span<const UINT8> Package, size_t Offset, std::u16string &Text) {
  Text.clear();
  for (size_t At = Offset; Package[At] != 0; At++) {
    if (IsScsuTag(Package[At])) {
      return false;
    }
    Text.push_back(static_cast<char16_t>(Package[At]));
  }
  return true;
}

void AppendBytes(std::vector<UINT8> &Out, std::span<const UINT8> Package, size_t From, size_t To) {
  Out.insert(Out.end(), Package.begin() + static_cast<std::ptrdiff_t>(From),
             Package.begin() + static_cast<std::ptrdiff_t>(To));
}

void AppendUcs2Block(std::vector<UINT8> &Out, std::u16string_view Text, std::optional<UINT8> Font) {
  Out.push_back(Font ? EFI_HII_SIBT_STRING_UCS2_FONT : EFI_HII_SIBT_STRING_UCS2);
  if (Font) {
    Out.push_back(*Font);
  }
  for (char16_t Unit : Text) {
    AppendLe(Out, Unit, 2);
  }
  AppendLe(Out, 0, 2);
}

// Strings [First, Last) of a STRINGS_* block, as a block of the same kind.
void AppendStringsPart(std::vector<UINT8> &Out, std::span<const UINT8> Package, const StringBlock &Block,
                       const StringKind &Kind, size_t First, size_t Last) {
  if (First == Last) {
    return;
  }
  AppendBytes(Out, Package, Block.Offset, Block.Offset + Prefix(Kind) - 2);
  AppendLe(Out, Last - First, 2);
  size_t End = Last < Block.Texts.size() ? Block.Texts[Last] : Block.Offset + Block.Size;
  AppendBytes(Out, Package, Block.Texts[First], End);
}

void AppendSkips(std::vector<UINT8> &Out, size_t Count) {
  while (Count > 0) {
    size_t Step = Count <= 0xFF ? Count : std::min<size_t>(Count, 0xFFFF);
    Out.push_back(Step <= 0xFF ? EFI_HII_SIBT_SKIP1 : EFI_HII_SIBT_SKIP2);
    AppendLe(Out, Step, Step <= 0xFF ? 1 : 2);
    Count -= Step;
  }
}

std::optional<std::vector<UINT8>> Sealed(std::vector<UINT8> Package) {
  if (Package.size() > kMaxPackageLength) {
    return std::nullopt;
  }
  for (size_t Index = 0; Index < 3; Index++) {
    Package[Index] = static_cast<UINT8>(Package.size() >> (8 * Index));
  }
  return Package;
}

}  // namespace

EFI_STRING_ID StringPackageView::LastId() const {
  return Blocks.empty() ? 0 : static_cast<EFI_STRING_ID>(Blocks.back().FirstId + Blocks.back().IdCount - 1);
}

bool ReadStringPackageHeader(std::span<const UINT8> Package, StringPackageView &View, std::string *Fault) {
  View = {};
  size_t HdrSize =
      Package.size() > kFixedHeader ? ReadLe(Package, OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, HdrSize), 4) : 0;
  size_t InfoOffset = HdrSize != 0 ? ReadLe(Package, OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset), 4) : 0;
  const UINT8 *Language = Package.data() + kFixedHeader;
  const void *Nul =
      HdrSize > kFixedHeader && HdrSize <= Package.size() ? std::memchr(Language, 0, HdrSize - kFixedHeader) : nullptr;
  if (Nul == nullptr || InfoOffset < HdrSize || InfoOffset > Package.size()) {
    if (Fault != nullptr) {
      *Fault = "the string package header is cut short or malformed";
    }
    return false;
  }
  std::string Languages(reinterpret_cast<const char *>(Language), static_cast<const UINT8 *>(Nul) - Language);
  size_t Split = Languages.find(';');
  View.Language = Languages.substr(0, Split);
  View.SecondaryLanguages = Split == std::string::npos ? "" : Languages.substr(Split + 1);
  View.LanguageName =
      static_cast<EFI_STRING_ID>(ReadLe(Package, OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, LanguageName), 2));
  View.EndOffset = InfoOffset;  // where the blocks start
  return true;
}

bool ReadStringPackage(std::span<const UINT8> Package, StringPackageView &View, std::string *Fault) {
  if (!ReadStringPackageHeader(Package, View, Fault)) {
    return false;
  }
  BlockCursor Cursor{Package, View.EndOffset, 1, Fault};
  while (Cursor.Offset < Package.size() && Package[Cursor.Offset] != EFI_HII_SIBT_END) {
    StringBlock Block;
    if (!ReadBlock(Cursor, Block)) {
      return false;
    }
    if (Cursor.NextId + Block.IdCount > 0x10000) {
      return Cursor.Fail("the ids run past 0xFFFF");
    }
    Cursor.NextId += Block.IdCount;
    Cursor.Offset += Block.Size;
    View.Blocks.push_back(std::move(Block));
  }
  View.EndOffset = Cursor.Offset;
  View.Ended = Cursor.Offset < Package.size();
  return true;
}

const StringBlock *FindStringBlock(const StringPackageView &View, EFI_STRING_ID Id) {
  for (const StringBlock &Block : View.Blocks) {
    if (Id >= Block.FirstId && Id - Block.FirstId < Block.IdCount) {
      return &Block;
    }
  }
  return nullptr;
}

std::optional<StringBlock> LocateStringBlock(std::span<const UINT8> Package, EFI_STRING_ID Id) {
  StringPackageView Header;
  if (Id == 0 || !ReadStringPackageHeader(Package, Header)) {
    return std::nullopt;
  }
  BlockCursor Cursor{Package, Header.EndOffset, 1, nullptr, false};
  while (Cursor.Offset < Package.size() && Package[Cursor.Offset] != EFI_HII_SIBT_END) {
    StringBlock Block;
    if (!ReadBlock(Cursor, Block)) {
      return std::nullopt;
    }
    UINT32 After = Cursor.NextId + Block.IdCount;  // the block's ids start at or below Id
    if (Id < After) {
      Cursor.KeepTexts = true;
      ReadBlock(Cursor, Block);
      return Block;
    }
    Cursor.NextId = After;
    Cursor.Offset += Block.Size;
  }
  return std::nullopt;
}

StringRead ReadPackageString(std::span<const UINT8> Package, EFI_STRING_ID Id, std::u16string &Text) {
  for (int Hop = 0; Hop < kMaxDuplicateChain; Hop++) {
    std::optional<StringBlock> Block = LocateStringBlock(Package, Id);
    if (!Block || !Block->Defines) {
      return StringRead::Absent;
    }
    if (Block->Type == EFI_HII_SIBT_DUPLICATE) {
      Id = static_cast<EFI_STRING_ID>(ReadLe(Package, Block->Offset + 1, 2));
      continue;
    }
    size_t TextOffset = Block->Texts[Id - Block->FirstId];
    if (FindStringKind(Block->Type)->Wide) {
      Text = DecodeWide(Package, TextOffset);
      return StringRead::Found;
    }
    return DecodeScsu(Package, TextOffset, Text) ? StringRead::Found : StringRead::Unreadable;
  }
  return StringRead::Unreadable;  // a chain of duplicates that does not end
}

std::optional<std::vector<UINT8>> WithString(std::span<const UINT8> Package, const StringPackageView &View,
                                             EFI_STRING_ID Id, std::u16string_view Text) {
  const StringBlock *Block = FindStringBlock(View, Id);
  if (Block == nullptr) {
    return std::nullopt;
  }
  std::vector<UINT8> Out;
  AppendBytes(Out, Package, 0, Block->Offset);
  const StringKind *Kind = FindStringKind(Block->Type);
  std::optional<UINT8> Font;
  if (Kind != nullptr && Kind->Font) {
    Font = Package[Block->Offset + 1];
  }
  size_t Before = Id - Block->FirstId;
  size_t After = Block->IdCount - Before - 1;
  if (!Block->Defines) {
    AppendSkips(Out, Before);
  } else if (Kind != nullptr && Kind->Multi) {
    AppendStringsPart(Out, Package, *Block, *Kind, 0, Before);
  }
  AppendUcs2Block(Out, Text, Font);
  if (!Block->Defines) {
    AppendSkips(Out, After);
  } else if (Kind != nullptr && Kind->Multi) {
    AppendStringsPart(Out, Package, *Block, *Kind, Before + 1, Block->Texts.size());
  }
  AppendBytes(Out, Package, Block->Offset + Block->Size, Package.size());
  return Sealed(std::move(Out));
}

std::optional<std::vector<UINT8>> WithAddedId(std::span<const UINT8> Package, const StringPackageView &View,
                                              EFI_STRING_ID Id, const std::u16string *Text) {
  if (Id <= View.LastId()) {
    return std::nullopt;
  }
  std::vector<UINT8> Out;
  AppendBytes(Out, Package, 0, View.EndOffset);
  AppendSkips(Out, Id - 1 - View.LastId());
  if (Text != nullptr) {
    AppendUcs2Block(Out, *Text, std::nullopt);
  } else {
    AppendSkips(Out, 1);
  }
  if (View.Ended) {
    AppendBytes(Out, Package, View.EndOffset, Package.size());
  } else {
    Out.push_back(EFI_HII_SIBT_END);
  }
  return Sealed(std::move(Out));
}

std::vector<UINT8> EmptyStringPackage(const std::string &Language, EFI_STRING_ID LanguageName) {
  std::vector<UINT8> Out(kFixedHeader, 0);
  UINT32 HeaderSize = static_cast<UINT32>(kFixedHeader + Language.size() + 1);
  Out[3] = EFI_HII_PACKAGE_STRINGS;
  std::memcpy(&Out[OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, HdrSize)], &HeaderSize, 4);
  std::memcpy(&Out[OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset)], &HeaderSize, 4);
  std::memcpy(&Out[OFFSET_OF(EFI_HII_STRING_PACKAGE_HDR, LanguageName)], &LanguageName, 2);
  Out.insert(Out.end(), Language.begin(), Language.end());
  Out.push_back(0);
  Out.push_back(EFI_HII_SIBT_END);
  return *Sealed(std::move(Out));
}

}  // namespace emu
