// The HII String protocol over the database's string packages.
#include "emulator/hii/HiiString.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

#include "emulator/hii/HiiStringBlocks.h"
#include "emulator/support/Ucs2.h"

namespace emu {

// Serves the string protocol from the string packages held in the HII Database. The table
// functions turn This back into the object by a cast, which works only while Protocol stays the
// first member here. Members look up the list, gather its readable string packages with their
// parsed views, and then read or edit them by language. Parsed views are kept in Indexes_ under
// the package's serial, so an edit, which brings a new serial, leaves the old view behind.
// NewString notes the ids it gives out in Reserved_, which lets SetString fill them in for other
// languages.
struct HiiString::ProtocolRecord {
  EFI_HII_STRING_PROTOCOL Protocol;
  UINT64 Signature;
  HiiString *Self;
};

namespace {

constexpr UINT64 kRecordSignature = 0x5254534949485545ull;  // "EUHIISTR"

HiiString *Self(const EFI_HII_STRING_PROTOCOL *This) {
  return HiiString::FromProtocol(This);
}

// The font argument is accepted and ignored; NewString has no parameter for it.
EFI_STATUS EFIAPI StrNewString(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList, EFI_STRING_ID *StringId,
                               const CHAR8 *Language, const CHAR16 *LanguageName, const EFI_STRING String,
                               const EFI_FONT_INFO *) {
  return Self(This) ? Self(This)->NewString(PackageList, StringId, Language, LanguageName, String)
                    : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI StrGetString(const EFI_HII_STRING_PROTOCOL *This, const CHAR8 *Language, EFI_HII_HANDLE PackageList,
                               EFI_STRING_ID StringId, EFI_STRING String, UINTN *StringSize,
                               EFI_FONT_INFO **StringFontInfo) {
  return Self(This) ? Self(This)->GetString(Language, PackageList, StringId, String, StringSize, StringFontInfo)
                    : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI StrSetString(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                               const CHAR8 *Language, const EFI_STRING String, const EFI_FONT_INFO *) {
  return Self(This) ? Self(This)->SetString(PackageList, StringId, Language, String) : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI StrGetLanguages(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList, CHAR8 *Languages,
                                  UINTN *LanguagesSize) {
  return Self(This) ? Self(This)->GetLanguages(PackageList, Languages, LanguagesSize) : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI StrGetSecondaryLanguages(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                           const CHAR8 *PrimaryLanguage, CHAR8 *SecondaryLanguages,
                                           UINTN *SecondaryLanguagesSize) {
  return Self(This) ? Self(This)->GetSecondaryLanguages(PackageList, PrimaryLanguage, SecondaryLanguages,
                                                        SecondaryLanguagesSize)
                    : EFI_INVALID_PARAMETER;
}

// Entries under serials that no package has any more are never looked up again, so the cache is
// emptied once it holds more than this many.
constexpr size_t kIndexLimit = 1024;

}  // namespace

// One string package of a list: its place among the list's packages, its
// bytes and what the reader found in it.
struct HiiString::StringPackage {
  // Counts all packages of the list, not only string packages, because SplicePackage and
  // ReplacePackage take that position.
  UINTN Index;
  const HiiPackage *Package;
  std::span<const UINT8> Bytes;
  // Points into Indexes_, so the entry must stay where it is while this record is in use, even as
  // other packages are indexed.
  const PackageIndex *Found;
  const StringPackageView &View() const { return Found->View; }
};

// Parses a package once per serial. A failed parse is kept too, so a faulty package is not read
// again on each call.
const HiiString::PackageIndex &HiiString::IndexOf(const HiiPackage &Package) const {
  auto [Entry, Added] = Indexes_.try_emplace(Package.Serial);
  if (Added) {
    PackageIndex &Index = Entry->second;
    StringPackageView Header;
    Index.Complete = ReadStringPackage(Package.Bytes, Index.View);
    // Header is scratch space: only whether the header reads well is kept from this second
    // attempt, which is needed only when the full read failed.
    Index.HeaderRead = Index.Complete || ReadStringPackageHeader(Package.Bytes, Header);
  }
  return Entry->second;
}

// Called where no index is in use, at the start of every member.
void HiiString::DropStaleIndexes() const {
  if (Indexes_.size() > kIndexLimit) {
    Indexes_.clear();
  }
}

// The list's string packages that read well, in list order: those with a
// sound header, or (Depth Blocks) with sound blocks as well. Reading a
// string needs the headers only, editing the blocks as well.
std::vector<HiiString::StringPackage> HiiString::StringPackagesOf(const HiiPackageList &List, Reading Depth) const {
  std::vector<StringPackage> Found;
  for (UINTN Index = 0; Index < List.Packages.size(); Index++) {
    const HiiPackage &Package = List.Packages[Index];
    if (Package.Type != EFI_HII_PACKAGE_STRINGS) {
      continue;
    }
    const PackageIndex &Read = IndexOf(Package);
    if (Depth == Reading::Header ? Read.HeaderRead : Read.Complete) {
      Found.push_back({Index, &Package, Package.Bytes, &Read});
    }
  }
  return Found;
}

namespace {

// Ignores case but compares the whole tag: "en-us" matches "en-US", while "en" does not.
bool SameLanguage(const std::string &A, const char *B) {
  return strcasecmp(A.c_str(), B) == 0;
}

// When two packages share a language, the first in list order wins. The result points into
// Packages and lasts only as long as that vector is left alone.
template <typename Entry>
const Entry *PackageOf(const std::vector<Entry> &Packages, const CHAR8 *Language) {
  auto Found = std::find_if(Packages.begin(), Packages.end(),
                            [&](const Entry &Package) { return SameLanguage(Package.View().Language, Language); });
  return Found == Packages.end() ? nullptr : &*Found;
}

// The blocks before a fault are kept, so an id before it reads as it did
// when each read went only as far as its id.
template <typename Entry>
bool Defines(const Entry &Package, EFI_STRING_ID Id) {
  // A block can cover an id without giving it a text, as happens for ids that are skipped, so
  // finding the block is not enough.
  const StringBlock *Block = FindStringBlock(Package.View(), Id);
  return Block != nullptr && Block->Defines;
}

// Copies Text with its terminator to a caller's buffer sized in bytes.
EFI_STATUS CopyOut(const void *Text, UINTN Size, void *Buffer, UINTN *BufferSize) {
  // Compared before *BufferSize is overwritten with the size needed, which the caller gets in both
  // cases. For "en" a call with size 0 gets 3 and EFI_BUFFER_TOO_SMALL. Callers count the
  // terminator in Size, so a null buffer of size 0 never reaches the copy.
  bool Fits = *BufferSize >= Size;
  *BufferSize = Size;
  if (!Fits) {
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(Buffer, Text, Size);
  return EFI_SUCCESS;
}

// The package of a language that the list lacks: the name string at
// NameId (none when 0), then Text at Id, the ids before them skipped.
std::vector<UINT8> NewLanguagePackage(const std::string &Language, EFI_STRING_ID NameId, std::u16string_view Name,
                                      EFI_STRING_ID Id, const std::u16string &Text) {
  std::vector<UINT8> Package = EmptyStringPackage(Language, NameId);
  StringPackageView View;
  if (NameId != 0) {
    std::u16string NameText(Name);
    ReadStringPackage(Package, View);
    Package = *WithAddedId(Package, View, NameId, &NameText);
  }
  // Adding the name changed the bytes, so the view has to be read again before the second
  // addition. If the list's last id was 7, the name takes 8 and the text 9.
  ReadStringPackage(Package, View);
  return *WithAddedId(Package, View, Id, &Text);
}

// A null buffer is allowed when the size is 0, which is how a caller asks for the size needed.
bool BadBuffer(const void *Buffer, const UINTN *Size) {
  return Size == nullptr || (*Size > 0 && Buffer == nullptr);
}

}  // namespace

// The functions are listed in the order of the protocol's members. The record holds this object's
// address and the database is kept by reference, so the object must stay in place and the database
// must outlive it.
HiiString::HiiString(HiiDatabase &Database)
    : Record_(new ProtocolRecord{{StrNewString, StrGetString, StrSetString, StrGetLanguages, StrGetSecondaryLanguages},
                                 kRecordSignature,
                                 this}),
      Database_(Database) {}

HiiString::~HiiString() = default;

EFI_HII_STRING_PROTOCOL *HiiString::Protocol() {
  return &Record_->Protocol;
}

HiiString *HiiString::FromProtocol(const EFI_HII_STRING_PROTOCOL *This) {
  if (This == nullptr) {
    return nullptr;
  }
  const ProtocolRecord *Record = reinterpret_cast<const ProtocolRecord *>(This);
  return Record->Signature == kRecordSignature ? Record->Self : nullptr;
}

// False means an unknown handle only; a list without readable string packages gives true and an
// empty vector.
bool HiiString::PackagesOf(EFI_HII_HANDLE PackageList, Reading Depth, std::vector<StringPackage> *Packages) const {
  const HiiPackageList *List = Database_.Find(PackageList);
  if (List == nullptr) {
    return false;
  }
  DropStaleIndexes();
  *Packages = StringPackagesOf(*List, Depth);
  return true;
}

std::vector<std::string> HiiString::Languages(EFI_HII_HANDLE PackageList) const {
  DropStaleIndexes();
  std::vector<std::string> Languages;
  if (const HiiPackageList *List = Database_.Find(PackageList)) {
    for (const StringPackage &Package : StringPackagesOf(*List, Reading::Header)) {
      // Keeps the spelling and place of a language's first package and drops later ones that
      // differ only in case.
      if (std::none_of(Languages.begin(), Languages.end(),
                       [&](const std::string &Known) { return SameLanguage(Known, Package.View().Language.c_str()); })) {
        Languages.push_back(Package.View().Language);
      }
    }
  }
  return Languages;
}

EFI_STATUS HiiString::GetLanguages(EFI_HII_HANDLE PackageList, CHAR8 *Languages, UINTN *LanguagesSize) const {
  if (PackageList == nullptr || BadBuffer(Languages, LanguagesSize)) {
    return EFI_INVALID_PARAMETER;
  }
  // Tested here because Languages gives an empty vector both for an unknown handle and for a list
  // without languages.
  if (Database_.Find(PackageList) == nullptr) {
    return EFI_NOT_FOUND;
  }
  std::string Joined;
  // The qualified name is needed since the parameter Languages hides the member. "en-US" and
  // "fr-FR" join to "en-US;fr-FR", 12 bytes with the NUL; no languages give an empty string of
  // size 1.
  for (const std::string &Language : HiiString::Languages(PackageList)) {
    Joined += (Joined.empty() ? "" : ";") + Language;
  }
  return CopyOut(Joined.c_str(), Joined.size() + 1, Languages, LanguagesSize);
}

EFI_STATUS HiiString::GetSecondaryLanguages(EFI_HII_HANDLE PackageList, const CHAR8 *PrimaryLanguage,
                                            CHAR8 *SecondaryLanguages, UINTN *SecondaryLanguagesSize) const {
  if (PackageList == nullptr || PrimaryLanguage == nullptr || BadBuffer(SecondaryLanguages, SecondaryLanguagesSize)) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<StringPackage> Packages;
  if (!PackagesOf(PackageList, Reading::Header, &Packages)) {
    return EFI_NOT_FOUND;
  }
  const StringPackage *Package = PackageOf(Packages, PrimaryLanguage);
  if (Package == nullptr) {
    return EFI_INVALID_LANGUAGE;
  }
  const std::string &Secondary = Package->View().SecondaryLanguages;
  return CopyOut(Secondary.c_str(), Secondary.size() + 1, SecondaryLanguages, SecondaryLanguagesSize);
}

EFI_STATUS HiiString::GetString(const CHAR8 *Language, EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                                CHAR16 *String, UINTN *StringSize, EFI_FONT_INFO **StringFontInfo) const {
  if (Language == nullptr || PackageList == nullptr || StringId == 0 || BadBuffer(String, StringSize)) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<StringPackage> Packages;
  if (!PackagesOf(PackageList, Reading::Header, &Packages)) {
    return EFI_NOT_FOUND;
  }
  const StringPackage *Package = PackageOf(Packages, Language);
  // Tells a missing translation from a missing string: an id that some other language defines
  // gives EFI_INVALID_LANGUAGE, an id that none defines EFI_NOT_FOUND.
  if (Package == nullptr || !Defines(*Package, StringId)) {
    bool Elsewhere = std::any_of(Packages.begin(), Packages.end(),
                                 [&](const StringPackage &Other) { return Defines(Other, StringId); });
    return Elsewhere ? EFI_INVALID_LANGUAGE : EFI_NOT_FOUND;
  }
  std::u16string Text;
  if (ReadViewString(Package->Bytes, Package->View(), StringId, Text) != StringRead::Found) {
    return EFI_UNSUPPORTED;
  }
  if (StringFontInfo != nullptr) {
    *StringFontInfo = nullptr;
  }
  // Sizes are in bytes, not characters: "Yes" needs (3 + 1) * 2 = 8.
  return CopyOut(Text.c_str(), (Text.size() + 1) * sizeof(CHAR16), String, StringSize);
}

bool HiiString::IsReserved(EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId) const {
  auto Found = Reserved_.find(PackageList);
  return Found != Reserved_.end() && Found->second.count(StringId) != 0;
}

std::optional<std::u16string> HiiString::Read(EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                                              const std::string &Language) const {
  UINTN Size = 0;
  // Even an empty string needs 2 bytes for its terminator, so with size 0 an existing string gives
  // EFI_BUFFER_TOO_SMALL and any other status means there is nothing to read.
  if (GetString(Language.c_str(), PackageList, StringId, nullptr, &Size, nullptr) != EFI_BUFFER_TOO_SMALL) {
    return std::nullopt;
  }
  std::u16string Text(Size / sizeof(CHAR16), u'\0');
  if (GetString(Language.c_str(), PackageList, StringId, reinterpret_cast<CHAR16 *>(Text.data()), &Size, nullptr) !=
      EFI_SUCCESS) {
    return std::nullopt;
  }
  // The buffer had room for the terminator, which is cut off here: a Size of 8 gives 4 units, then
  // a text of 3.
  Text.resize(Size / sizeof(CHAR16) - 1);
  return Text;
}

EFI_STATUS HiiString::SetString(EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId, const CHAR8 *Language,
                                const CHAR16 *String) {
  if (PackageList == nullptr || StringId == 0 || Language == nullptr || String == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<StringPackage> Packages;
  if (!PackagesOf(PackageList, Reading::Header, &Packages)) {
    return EFI_NOT_FOUND;
  }
  const StringPackage *Package = PackageOf(Packages, Language);
  // An id from NewString may have no text yet in this language, so a reserved id is accepted as
  // well. Complete is tested after the package is chosen, so a faulty package is refused rather
  // than passed over for a later one of the same language.
  if (Package == nullptr || !(Defines(*Package, StringId) || IsReserved(PackageList, StringId)) ||
      !Package->Found->Complete) {
    return EFI_NOT_FOUND;
  }
  const StringPackageView &View = Package->View();
  const StringBlock *Block = FindStringBlock(View, StringId);
  if (Block == nullptr) {
    return EFI_NOT_FOUND;
  }
  // The whole block is exchanged, not just one string, so the replacement has to account for every
  // id the block covers.
  std::vector<UINT8> Replacement = StringReplacement(Package->Bytes, *Block, StringId, Ucs2View(String));
  if (Package->Bytes.size() - Block->Size + Replacement.size() > kMaxStringPackageLength) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The serial and the block's position are taken before the edit: the splice gives the package a
  // new serial, and UpdateIndex then moves away the vector that Block points into.
  UINT64 OldSerial = Package->Package->Serial;
  size_t BlockIndex = static_cast<size_t>(Block - View.Blocks.data());
  EFI_STATUS Status =
      Database_.SplicePackage(PackageList, Package->Index, Block->Offset, Block->Size, Replacement);
  if (Status == EFI_SUCCESS) {
    UpdateIndex(OldSerial, *Package->Package, BlockIndex, Replacement.size());
  }
  return Status;
}

// The blocks of an edited package: those of the replacement read in place
// of the one replaced, those after it moved by the change in size; the
// index then goes with the package's new serial.
void HiiString::UpdateIndex(UINT64 OldSerial, const HiiPackage &Edited, size_t BlockIndex,
                            size_t ReplacementSize) const {
  auto Old = Indexes_.find(OldSerial);
  if (Old == Indexes_.end()) {
    return;
  }
  // Taken out of the cache first, so that if the replacement does not read well, neither serial
  // keeps an index.
  PackageIndex Index = std::move(Old->second);
  Indexes_.erase(Old);
  std::vector<StringBlock> &Blocks = Index.View.Blocks;
  StringBlock Replaced = Blocks[BlockIndex];
  std::vector<StringBlock> Read;
  if (!ReadStringBlocks(Edited.Bytes, Replaced.Offset, Replaced.Offset + ReplacementSize, Replaced.FirstId, Read)) {
    return;  // read anew at the next use
  }
  // Signed, because the replacement may be shorter. If a block of 10 bytes at offset 52 becomes 14
  // bytes, Moved is 4 and the next block goes from 62 to 66. Later blocks keep their FirstId, so
  // the replacement must cover the same ids as the old block.
  ptrdiff_t Moved = static_cast<ptrdiff_t>(ReplacementSize) - static_cast<ptrdiff_t>(Replaced.Size);
  for (size_t After = BlockIndex + 1; After < Blocks.size(); After++) {
    Blocks[After].Offset += Moved;
  }
  Index.View.EndOffset += Moved;
  // One block for one is overwritten in place; only a block that became several, or none, makes
  // the vector shift its tail.
  if (Read.size() == 1) {
    Blocks[BlockIndex] = Read.front();
  } else {
    Blocks.erase(Blocks.begin() + static_cast<ptrdiff_t>(BlockIndex));
    Blocks.insert(Blocks.begin() + static_cast<ptrdiff_t>(BlockIndex), Read.begin(), Read.end());
  }
  Indexes_.emplace(Edited.Serial, std::move(Index));
}

EFI_STATUS HiiString::NewString(EFI_HII_HANDLE PackageList, EFI_STRING_ID *StringId, const CHAR8 *Language,
                                const CHAR16 *LanguageName, const CHAR16 *String) {
  if (PackageList == nullptr || StringId == nullptr || Language == nullptr || String == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<StringPackage> Packages;
  if (!PackagesOf(PackageList, Reading::Blocks, &Packages)) {
    return EFI_NOT_FOUND;
  }
  // The new id follows the highest one in any of the gathered packages, so it is unused in each.
  // If English ends at 7 and French at 5, the new id is 8 for both.
  EFI_STRING_ID Last = 0;
  for (const StringPackage &Package : Packages) {
    Last = std::max(Last, Package.View().LastId());
  }
  const StringPackage *Target = PackageOf(Packages, Language);
  // A new package takes its language name as a string of its own, first.
  bool Named = Target == nullptr && LanguageName != nullptr;
  // Computed wider than 16 bits, before the casts below could wrap. With Last at 0xFFFE one more
  // id still fits, but a name and a text together do not.
  if (Last + (Named ? 2u : 1u) > 0xFFFFu) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STRING_ID NameId = Named ? static_cast<EFI_STRING_ID>(Last + 1) : 0;
  EFI_STRING_ID NewId = static_cast<EFI_STRING_ID>(Last + (Named ? 2 : 1));

  // Every edit is made first, then stored, so that a failure changes nothing.
  std::vector<std::pair<UINTN, std::vector<UINT8>>> Replacements;
  std::u16string Text(Ucs2View(String));
  // Each language gets the new id, so that the packages stay in step; only the target gets the
  // text. Target is recognised by address, which works because Packages is not changed after the
  // lookup.
  for (const StringPackage &Package : Packages) {
    std::optional<std::vector<UINT8>> Grown =
        WithAddedId(Package.Bytes, Package.View(), NewId, &Package == Target ? &Text : nullptr);
    if (!Grown) {
      return EFI_OUT_OF_RESOURCES;
    }
    Replacements.emplace_back(Package.Index, std::move(*Grown));
  }
  std::vector<UINT8> Added;
  if (Target == nullptr) {
    Added = NewLanguagePackage(Language, NameId, Named ? Ucs2View(LanguageName) : std::u16string_view(), NewId, Text);
  }
  // Replacing leaves the positions of the packages unchanged, so the collected indexes hold
  // throughout. The spans and views gathered above describe the old bytes and must not be used
  // from here on.
  for (const auto &[Index, Bytes] : Replacements) {
    Database_.ReplacePackage(PackageList, Index, Bytes);
  }
  // Lets SetString supply this id later in languages where it has no text.
  Reserved_[PackageList].insert(NewId);
  if (Named) {
    Reserved_[PackageList].insert(NameId);
  }
  if (!Added.empty()) {
    Database_.AppendPackage(PackageList, Added);
  }
  *StringId = NewId;
  // *StringId is written on this path only; the refusals above leave it as it was.
  return EFI_SUCCESS;
}

}  // namespace emu
