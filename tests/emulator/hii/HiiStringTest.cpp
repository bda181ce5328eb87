// The emulated HII String protocol: reading across every kind of string
// block, the sizes and statuses of GetString and GetLanguages, SetString
// growing a package in place, NewString reserving its id in the other
// languages, and the package list as exported afterwards.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "emulator/hii/HiiPackageCheck.h"
#include "emulator/hii/HiiStringBlocks.h"
#include "lib/HiiStrings.h"
#include "startup/Setup.h"
#include "tests/emulator/EmulatorFixture.h"
#include "tests/emulator/StringPackageBuilder.h"

namespace {

using emu_test::BYTES;
using emu_test::StringPackageBuilder;

// The two differ because a database takes a list GUID once. The fixture registers kList for every
// test, so a test that needs a second list uses kCopy.
constexpr EFI_GUID kList = {0x5E7A1C01, 0x1111, 0x4A4A, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID kCopy = {0x5E7A1C02, 0x2222, 0x4B4B, {1, 2, 3, 4, 5, 6, 7, 8}};

// en-US defines 1-7, 10-12, 313 and 314 through every kind of block;
// fr-FR defines 1 and 10 only.
BYTES English() {
  // Ids are not stored but follow from counting through the blocks, so adding or removing one here
  // shifts the ids after it and the tests that name them. After 7, Skip1(2) takes 8 and 9 and the
  // duplicate is 10; after 12, Skip2(300) ends at 312.
  return StringPackageBuilder("en-US")
      .Ucs2(u"English")                       // 1
      .Ucs2(u"Alpha")                         // 2
      .Ucs2Many({u"Red", u"Green", u"Blue"})  // 3-5
      .Ucs2Font(3, u"Bold")                   // 6
      .Scsu("caf\xE9")                        // 7
      .Skip1(2)                               // 8-9
      .Duplicate(2)                           // 10
      .Ext2(0x40, {1, 2, 3, 4, 5})            // a font: no id
      .ScsuManyFont(1, {"One", "Two"})        // 11-12
      .Skip2(300)                             // 13-312
      .Ucs2(u"Last")                          // 313
      .Scsu("\x01\x80")                       // 314: an SCSU tag
      .End()
      .Bytes();
}

BYTES French() {
  // The skip of 8 covers 2 to 9, so "Dix" is 10, the last id of this package. English reaches 314,
  // and that gap is what the tests of missing and reserved ids use.
  return StringPackageBuilder("fr-FR").Ucs2(u"Fran\u00E7ais").Skip2(8).Ucs2(u"Dix").End().Bytes();
}

class HiiStringTest : public emu_test::EmulatorTest {
 protected:
  // A constructor cannot use ASSERT macros, which return from the function, so failures are
  // recorded with EXPECT and the test body still runs.
  HiiStringTest() {
    EXPECT_EQ(EFI_SUCCESS, BS->LocateProtocol(&gEfiHiiStringProtocolGuid, nullptr, (VOID **)&Hs));
    // English is package 0 and French package 1. Several tests address them by these indexes, so
    // the order must stay.
    Handle = Register(emu_test::PackageListBytes(kList, {English(), French()}));
  }

  EFI_HII_HANDLE Register(const BYTES &List) {
    EFI_HII_HANDLE New = nullptr;
    EXPECT_EQ(EFI_SUCCESS, Machine.Hii().NewPackageList(emu_test::AsPackageList(List), nullptr, &New));
    return New;
  }

  // The string through the protocol, and the status it came with.
  EFI_STATUS Get(const char *Language, EFI_STRING_ID Id, std::u16string &Text, EFI_HII_HANDLE List = nullptr) {
    // Room for 127 characters and the terminator. Size is in bytes, 256, and a longer string would
    // come back as a failure with an empty text, not cut short.
    CHAR16 Buffer[128] = {};
    UINTN Size = sizeof(Buffer);
    // A null List means the fixture's own list, so Get cannot be used to try a null handle; that
    // test calls the protocol directly.
    EFI_STATUS Status = Hs->GetString(Hs, Language, List ? List : Handle, Id, Buffer, &Size, nullptr);
    // Text is cleared on failure, so a caller that reuses one variable cannot mistake an earlier
    // string for this one.
    Text = Status == EFI_SUCCESS ? std::u16string(Buffer) : std::u16string();
    return Status;
  }

  // Every id of a language that reads, with its text.
  std::map<EFI_STRING_ID, std::u16string> Readable(const char *Language, EFI_HII_HANDLE List = nullptr) {
    std::map<EFI_STRING_ID, std::u16string> Found;
    // 399 lies well above 317, the highest id these tests create; raise the bound if a test goes
    // further. Ids with any failing status are left out, so 314, which exists but cannot be
    // decoded, is missing from the map as well.
    for (UINT32 Id = 1; Id < 400; Id++) {
      std::u16string Text;
      if (Get(Language, EFI_STRING_ID(Id), Text, List) == EFI_SUCCESS) {
        Found[EFI_STRING_ID(Id)] = Text;
      }
    }
    return Found;
  }

  // The protocol takes a non-const string, hence the cast that lets tests pass literals. The last
  // argument is the font, and none is given.
  EFI_STATUS Set(const char *Language, EFI_STRING_ID Id, const CHAR16 *Text) {
    return Hs->SetString(Hs, Handle, Id, Language, const_cast<CHAR16 *>(Text), nullptr);
  }

  // The list's string package of a language, read block by block.
  emu::StringPackageView View(const std::string &Language) {
    // Reads the package from the database's bytes and not through the protocol. The result
    // describes the package as it is now, so ask for a new view after an edit. A missing language
    // is recorded as a failure and gives an empty view, on which the test goes on.
    for (std::span<const UINT8> Package : Machine.Hii().StringPackages(Handle)) {
      emu::StringPackageView Found;
      if (emu::ReadStringPackage(Package, Found) && Found.Language == Language) {
        return Found;
      }
    }
    ADD_FAILURE() << "no package of " << Language;
    return {};
  }

  std::string Languages() {
    CHAR8 Buffer[128] = {};
    UINTN Size = sizeof(Buffer);
    EXPECT_EQ(EFI_SUCCESS, Hs->GetLanguages(Hs, Handle, Buffer, &Size));
    return Buffer;
  }

  EFI_HII_STRING_PROTOCOL *Hs = nullptr;
  EFI_HII_HANDLE Handle = nullptr;
};

// ---------------------------------------------------------------------------
// Reading

TEST_F(HiiStringTest, TheMachineInstallsTheProtocolAtPowerOn) {
  EXPECT_EQ(Machine.HiiStrings().Protocol(), Hs);
}

TEST_F(HiiStringTest, GetStringReadsEveryBlockKindAndTellsAbsenceByLanguage) {
  struct Case {
    const char *Language;
    EFI_STRING_ID Id;
    EFI_STATUS Status;
    std::u16string Text;
  };
  // A missing string has two statuses. If another language defines the id it is
  // EFI_INVALID_LANGUAGE, and if none does it is EFI_NOT_FOUND, even when the language has no
  // package, as for German and 8. Id 314 is defined but cannot be decoded, so it is
  // EFI_UNSUPPORTED and not reported as absent.
  const Case Cases[] = {
      {"en-US", 1, EFI_SUCCESS, u"English"},     {"en-US", 2, EFI_SUCCESS, u"Alpha"},
      {"en-US", 4, EFI_SUCCESS, u"Green"},                                            // inside STRINGS_UCS2
      {"en-US", 5, EFI_SUCCESS, u"Blue"},        {"en-US", 6, EFI_SUCCESS, u"Bold"},  // STRING_UCS2_FONT
      {"en-US", 7, EFI_SUCCESS, u"caf\u00E9"},                                        // SCSU, one byte a character
      {"en-US", 10, EFI_SUCCESS, u"Alpha"},                                           // DUPLICATE of 2, after SKIP1
      {"en-US", 12, EFI_SUCCESS, u"Two"},    // STRINGS_SCSU_FONT after an EXT2 block
      {"en-US", 313, EFI_SUCCESS, u"Last"},  // after SKIP2
      {"EN-us", 2, EFI_SUCCESS, u"Alpha"},   // languages compare without case
      {"fr-FR", 10, EFI_SUCCESS, u"Dix"},        {"en-US", 314, EFI_UNSUPPORTED, u""},  // SCSU that uses a tag
      {"en-US", 8, EFI_NOT_FOUND, u""},                                                 // skipped in every language
      {"en-US", 200, EFI_NOT_FOUND, u""},        {"en-US", 315, EFI_NOT_FOUND, u""},    // beyond every package
      {"fr-FR", 2, EFI_INVALID_LANGUAGE, u""},    // skipped in French, defined in English
      {"fr-FR", 313, EFI_INVALID_LANGUAGE, u""},  // beyond the French blocks
      {"de-DE", 2, EFI_INVALID_LANGUAGE, u""},    // no German package
      {"de-DE", 8, EFI_NOT_FOUND, u""},          {"en-US", 0, EFI_INVALID_PARAMETER, u""},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(std::string(Each.Language) + " #" + std::to_string(Each.Id));
    std::u16string Text;
    EXPECT_EQ(Each.Status, Get(Each.Language, Each.Id, Text));
    EXPECT_EQ(Each.Text, Text);
  }
}

TEST_F(HiiStringTest, GetStringSizesInBytesWithTheTerminator) {
  CHAR16 Buffer[16];
  UINTN Size = 0;
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, Hs->GetString(Hs, "en-US", Handle, 2, nullptr, &Size, nullptr));
  // Five characters and the terminator at 2 bytes each. The failed call with 11 must write 12 back
  // into Size, which the successful call then uses as an exact fit.
  EXPECT_EQ(12u, Size);  // "Alpha" and its terminator
  Size = 11;
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, Hs->GetString(Hs, "en-US", Handle, 2, Buffer, &Size, nullptr));
  EXPECT_EQ(12u, Size);
  // Starts as a non-null pointer on purpose, so the null found afterwards must have been written
  // by the call: this string has no font.
  EFI_FONT_INFO *Font = reinterpret_cast<EFI_FONT_INFO *>(Buffer);
  ASSERT_EQ(EFI_SUCCESS, Hs->GetString(Hs, "en-US", Handle, 2, Buffer, &Size, &Font));
  EXPECT_EQ(std::u16string(u"Alpha"), Buffer);
  EXPECT_EQ(nullptr, Font);

  // Set back to the full 32 bytes, so that the calls below fail for their null argument or handle
  // and not for lack of room. A null list handle is an invalid parameter, an unknown one is not
  // found.
  Size = sizeof(Buffer);
  EXPECT_EQ(EFI_INVALID_PARAMETER, Hs->GetString(Hs, nullptr, Handle, 2, Buffer, &Size, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Hs->GetString(Hs, "en-US", Handle, 2, Buffer, nullptr, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Hs->GetString(Hs, "en-US", Handle, 2, nullptr, &Size, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Hs->GetString(Hs, "en-US", nullptr, 2, Buffer, &Size, nullptr));
  EXPECT_EQ(EFI_NOT_FOUND, Hs->GetString(Hs, "en-US", (EFI_HII_HANDLE)0x5151, 2, Buffer, &Size, nullptr));
}

TEST_F(HiiStringTest, GetLanguagesListsEachPackageLanguageOnceWithTheSizeProtocol) {
  // French appears twice in this list, yet its language must be named once. The list needs kCopy
  // because the fixture's own list already holds kList.
  EFI_HII_HANDLE Repeated = Register(emu_test::PackageListBytes(kCopy, {English(), French(), French()}));
  CHAR8 Buffer[32] = {};
  UINTN Size = 0;
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, Hs->GetLanguages(Hs, Repeated, nullptr, &Size));
  EXPECT_EQ(12u, Size);  // "en-US;fr-FR" and its terminator
  Size = 11;
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, Hs->GetLanguages(Hs, Repeated, Buffer, &Size));
  EXPECT_EQ(12u, Size);
  ASSERT_EQ(EFI_SUCCESS, Hs->GetLanguages(Hs, Repeated, Buffer, &Size));
  EXPECT_STREQ("en-US;fr-FR", Buffer);

  EXPECT_EQ(EFI_INVALID_PARAMETER, Hs->GetLanguages(Hs, Repeated, Buffer, nullptr));
  // A null buffer was a size query with 0 above and is an error with 4, although 4 is still too
  // small for the 12 bytes needed. What counts here is whether the caller claims to have a buffer.
  Size = 4;
  EXPECT_EQ(EFI_INVALID_PARAMETER, Hs->GetLanguages(Hs, Repeated, nullptr, &Size));
  EXPECT_EQ(EFI_NOT_FOUND, Hs->GetLanguages(Hs, (EFI_HII_HANDLE)0x5151, Buffer, &Size));
}

TEST_F(HiiStringTest, GetSecondaryLanguagesGivesTheRestOfAPackagesLanguageList) {
  // One package may name several languages, separated by semicolons. The first is its primary
  // language and the others are the secondary ones.
  BYTES Dual = StringPackageBuilder("en-US;en-GB;en-AU").Ucs2(u"English").End().Bytes();
  EFI_HII_HANDLE List = Register(emu_test::PackageListBytes(kCopy, {Dual, French()}));
  CHAR8 Buffer[32] = {};
  UINTN Size = sizeof(Buffer);
  ASSERT_EQ(EFI_SUCCESS, Hs->GetSecondaryLanguages(Hs, List, "en-US", Buffer, &Size));
  EXPECT_STREQ("en-GB;en-AU", Buffer);
  // Size is read and written by the call, so it is set afresh before the next one. A package with
  // a single language succeeds with an empty string; a language without a package is the error.
  Size = sizeof(Buffer);
  ASSERT_EQ(EFI_SUCCESS, Hs->GetSecondaryLanguages(Hs, List, "fr-FR", Buffer, &Size));
  EXPECT_STREQ("", Buffer);
  EXPECT_EQ(EFI_INVALID_LANGUAGE, Hs->GetSecondaryLanguages(Hs, List, "de-DE", Buffer, &Size));
  CHAR8 Languages[32] = {};
  Size = sizeof(Languages);
  ASSERT_EQ(EFI_SUCCESS, Hs->GetLanguages(Hs, List, Languages, &Size));
  EXPECT_STREQ("en-US;fr-FR", Languages);  // primary languages only
}

// ---------------------------------------------------------------------------
// SetString

TEST_F(HiiStringTest, SetStringGrowsThePackageInPlaceAndKeepsEveryOtherString) {
  std::map<EFI_STRING_ID, std::u16string> English = Readable("en-US");
  std::map<EFI_STRING_ID, std::u16string> French = Readable("fr-FR");
  // A copy of the packages and not a reference, since the edit changes the stored ones and the
  // comparison would otherwise set them against themselves.
  const std::vector<emu::HiiPackage> Before = Machine.Hii().Find(Handle)->Packages;
  const std::u16string Longer = u"Alpha, now a good deal longer than it was";

  ASSERT_EQ(EFI_SUCCESS, Set("en-US", 2, Longer.c_str()));

  English[2] = Longer;
  English[10] = Longer;  // a duplicate of 2 reads 2 as it stands
  EXPECT_EQ(English, Readable("en-US"));
  EXPECT_EQ(French, Readable("fr-FR"));
  const std::vector<emu::HiiPackage> &After = Machine.Hii().Find(Handle)->Packages;
  ASSERT_EQ(Before.size(), After.size());
  // Each character beyond the 5 of "Alpha" costs two bytes: 41 characters make 36 more, or 72
  // bytes. An exact match shows that nothing else in the package was added or rewritten at another
  // size.
  EXPECT_EQ(Before[0].Bytes.size() + 2 * (Longer.size() - 5), After[0].Bytes.size());
  EXPECT_EQ(Before[1].Bytes, After[1].Bytes);
}

// Each kind of block that defines an id is replaced by a UCS-2 string: a
// multi-string block is split around it, a font is kept, a duplicate stops
// being one.
TEST_F(HiiStringTest, SetStringReplacesTheIdAloneWhateverItsBlock) {
  struct Case {
    EFI_STRING_ID Id;
    UINT8 BlockAfter;
  };
  // The cases edit one list in turn, so each meets the blocks as the earlier ones left them. Id 2
  // is not among them, since changing it would also change what the duplicate at 10 reads.
  const Case Cases[] = {
      {4, EFI_HII_SIBT_STRING_UCS2},        // the middle of STRINGS_UCS2
      {6, EFI_HII_SIBT_STRING_UCS2_FONT},   // keeps its font
      {7, EFI_HII_SIBT_STRING_UCS2},        // SCSU
      {10, EFI_HII_SIBT_STRING_UCS2},       // a DUPLICATE of 2
      {11, EFI_HII_SIBT_STRING_UCS2_FONT},  // the start of STRINGS_SCSU_FONT
      {313, EFI_HII_SIBT_STRING_UCS2},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Id);
    std::map<EFI_STRING_ID, std::u16string> Expected = Readable("en-US");
    // The last digit of the id makes the texts differ, 313 giving "Changed #3" and 10 giving
    // "Changed #0".
    const std::u16string Text = u"Changed #" + std::u16string(1, char16_t(u'0' + Each.Id % 10));
    ASSERT_EQ(EFI_SUCCESS, Set("en-US", Each.Id, Text.c_str()));
    Expected[Each.Id] = Text;
    // Comparing the whole map catches damage to the neighbours: splitting the block of 3 to 5
    // around 4 must leave "Red" at 3 and "Blue" at 5.
    EXPECT_EQ(Expected, Readable("en-US"));
    emu::StringPackageView English = View("en-US");
    const emu::StringBlock *Block = emu::FindStringBlock(English, Each.Id);
    ASSERT_NE(nullptr, Block);
    EXPECT_EQ(Each.BlockAfter, Block->Type);
    // Replacing a string may neither add nor lose an id. A wrong count left in a split block would
    // move those after it and show up here.
    EXPECT_EQ(314, English.LastId());
  }
  std::u16string Font;
  EXPECT_EQ(EFI_SUCCESS, Get("en-US", 6, Font));
  emu::StringPackageView English = View("en-US");
  auto Package = Machine.Hii().StringPackages(Handle)[0];
  // In a UCS-2 block with a font the font id is the byte after the block type. It must still be
  // the 3 that English() gave to "Bold", although the text was replaced.
  EXPECT_EQ(3, Package[emu::FindStringBlock(English, 6)->Offset + 1]);  // the font id
}

TEST_F(HiiStringTest, SetStringRefusesIdsThatTheLanguageDoesNotDefine) {
  struct Case {
    const char *Language;
    EFI_STRING_ID Id;
    const CHAR16 *Text;
    EFI_STATUS Status;
  };
  const Case Cases[] = {
      {"fr-FR", 2, u"x", EFI_NOT_FOUND},   // skipped in French
      {"fr-FR", 11, u"x", EFI_NOT_FOUND},  // beyond the French blocks
      {"de-DE", 2, u"x", EFI_NOT_FOUND},   // no German package
      {"en-US", 8, u"x", EFI_NOT_FOUND},   // skipped
      {"en-US", 0, u"x", EFI_INVALID_PARAMETER}, {"en-US", 2, nullptr, EFI_INVALID_PARAMETER},
      {nullptr, 2, u"x", EFI_INVALID_PARAMETER},
  };
  // The whole list is kept as bytes and compared after all refusals, so a call that failed half
  // way through an edit would be noticed even if the strings still read the same.
  const BYTES Before = Machine.Hii().Export(Handle);
  for (const Case &Each : Cases) {
    // Building a std::string from a null pointer is undefined, so the case without a language gets
    // a name of its own in the trace.
    SCOPED_TRACE(std::string(Each.Language ? Each.Language : "(none)") + " #" + std::to_string(Each.Id));
    EXPECT_EQ(Each.Status, Set(Each.Language, Each.Id, Each.Text));
  }
  EXPECT_EQ(EFI_NOT_FOUND, Hs->SetString(Hs, (EFI_HII_HANDLE)0x5151, 2, "en-US", const_cast<CHAR16 *>(u"x"), nullptr));
  EXPECT_EQ(Before, Machine.Hii().Export(Handle));
}

// ---------------------------------------------------------------------------
// NewString

TEST_F(HiiStringTest, NewStringTakesTheNextIdAndReservesItInTheOtherLanguages) {
  std::map<EFI_STRING_ID, std::u16string> French = Readable("fr-FR");
  EFI_STRING_ID First = 0;
  ASSERT_EQ(EFI_SUCCESS, Hs->NewString(Hs, Handle, &First, "en-US", nullptr, const_cast<CHAR16 *>(u"Fresh"), nullptr));
  // One more than 314, the highest id in the list.
  EXPECT_EQ(315, First);
  std::u16string Text;
  EXPECT_EQ(EFI_SUCCESS, Get("en-US", 315, Text));
  EXPECT_EQ(u"Fresh", Text);
  EXPECT_EQ(EFI_INVALID_LANGUAGE, Get("fr-FR", 315, Text));
  // French ended at 10, so ids 11 to 315 are now skipped in its package. The id exists for the
  // list but has no French text, which is why reading it reports the language and not a missing
  // id.
  EXPECT_EQ(315, View("fr-FR").LastId());  // reserved: skipped up to it
  EXPECT_EQ(French, Readable("fr-FR"));

  EFI_STRING_ID Second = 0;
  ASSERT_EQ(EFI_SUCCESS, Hs->NewString(Hs, Handle, &Second, "fr-FR", nullptr, const_cast<CHAR16 *>(u"Neuf"), nullptr));
  // The next id counts over all languages. French has no text at 315 but may not take that id, as
  // it belongs to an English string.
  EXPECT_EQ(316, Second);
  EXPECT_EQ(EFI_SUCCESS, Get("fr-FR", 316, Text));
  EXPECT_EQ(u"Neuf", Text);
  EXPECT_EQ(EFI_INVALID_LANGUAGE, Get("en-US", 316, Text));
  EXPECT_EQ(EFI_SUCCESS, Set("fr-FR", 316, u"Neuf et plus long"));
}

// A reserved id takes each language's text as the driver stores it: the
// new string in one language, then SetString in the others.
TEST_F(HiiStringTest, SetStringGivesAReservedIdItsTextInTheOtherLanguages) {
  EFI_STRING_ID A = 0, B = 0, C = 0;
  ASSERT_EQ(EFI_SUCCESS, Hs->NewString(Hs, Handle, &A, "en-US", nullptr, const_cast<CHAR16 *>(u"One"), nullptr));
  ASSERT_EQ(EFI_SUCCESS, Hs->NewString(Hs, Handle, &B, "en-US", nullptr, const_cast<CHAR16 *>(u"Two"), nullptr));
  // The list has no German package, so this call creates one. No language name is given, so the
  // text itself takes the next id, 317.
  ASSERT_EQ(EFI_SUCCESS, Hs->NewString(Hs, Handle, &C, "de-DE", nullptr, const_cast<CHAR16 *>(u"Drei"), nullptr));
  ASSERT_EQ(std::vector<EFI_STRING_ID>({315, 316, 317}), std::vector<EFI_STRING_ID>({A, B, C}));
  std::map<EFI_STRING_ID, std::u16string> French = Readable("fr-FR");

  ASSERT_EQ(EFI_SUCCESS, Set("fr-FR", A, u"Un"));
  // The German skip must be divided into 1 to 314, the new string and a skip of 316 alone. "Drei"
  // stays at 317 and the last id does not move, as checked below.
  ASSERT_EQ(EFI_SUCCESS, Set("de-DE", A, u"Eins"));  // inside the German package's skip over 1-316
  ASSERT_EQ(EFI_SUCCESS, Set("en-US", C, u"Three"));

  French[A] = u"Un";
  EXPECT_EQ(French, Readable("fr-FR"));
  EXPECT_EQ((std::map<EFI_STRING_ID, std::u16string>{{A, u"Eins"}, {C, u"Drei"}}), Readable("de-DE"));
  std::u16string Text;
  // Id 316 was reserved but has had no German text, and setting its neighbour 315 may not make it
  // readable.
  EXPECT_EQ(EFI_INVALID_LANGUAGE, Get("de-DE", B, Text));
  EXPECT_EQ(EFI_SUCCESS, Get("en-US", C, Text));
  EXPECT_EQ(u"Three", Text);
  EXPECT_EQ(317, View("de-DE").LastId());
  // The ids the packages skipped as registered stay closed.
  EXPECT_EQ(EFI_NOT_FOUND, Set("fr-FR", 2, u"x"));
  // Id 2 lies in the same German skip that was opened for 315. What differs is that NewString did
  // not hand it out: English had it when the list was registered, and such ids cannot be filled in
  // later.
  EXPECT_EQ(EFI_NOT_FOUND, Set("de-DE", 2, u"x"));
}

// The driver's own routine, which creates a string in the first language
// and sets it in the others, works on this protocol.
TEST_F(HiiStringTest, TheDriversStoreHiiStringCreatesAStringInEveryLanguage) {
  // StoreHiiString belongs to the driver and works through these globals, so both must point at
  // the emulated services before it is called.
  gBS = BS;
  gHiiString = Hs;
  // An id of 0 asks for a new string and returns the id it got. The later call passes that id,
  // which changes the text in place and returns the same id.
  EFI_STRING_ID Id = StoreHiiString(Handle, 0, u"Everywhere");
  ASSERT_EQ(315, Id);
  for (const char *Language : {"en-US", "fr-FR"}) {
    SCOPED_TRACE(Language);
    std::u16string Text;
    EXPECT_EQ(EFI_SUCCESS, Get(Language, Id, Text));
    EXPECT_EQ(u"Everywhere", Text);
  }
  EXPECT_EQ(Id, StoreHiiString(Handle, Id, u"Changed"));
  std::u16string Text;
  EXPECT_EQ(EFI_SUCCESS, Get("fr-FR", Id, Text));
  EXPECT_EQ(u"Changed", Text);
  // Whatever the driver's routine took from the pool for its work must have been given back by
  // now.
  EXPECT_TRUE(Machine.Pool().Live().empty()) << Machine.Pool().LeakReport();
}

TEST_F(HiiStringTest, NewStringInALanguageTheListLacksAddsItsPackage) {
  EFI_STRING_ID Id = 0;
  // Given a name, a new language uses two ids: 315 for "Deutsch" and 316 for the text, and the
  // caller receives the second. The package's LanguageName field holds the first.
  ASSERT_EQ(EFI_SUCCESS, Hs->NewString(Hs, Handle, &Id, "de-DE", u"Deutsch", const_cast<CHAR16 *>(u"Hallo"), nullptr));
  EXPECT_EQ(316, Id);  // 315 is the language's name
  EXPECT_EQ("en-US;fr-FR;de-DE", Languages());
  emu::StringPackageView German = View("de-DE");
  EXPECT_EQ(315, German.LanguageName);
  std::u16string Text;
  EXPECT_EQ(EFI_SUCCESS, Get("de-DE", 315, Text));
  EXPECT_EQ(u"Deutsch", Text);
  EXPECT_EQ(EFI_SUCCESS, Get("de-DE", 316, Text));
  EXPECT_EQ(u"Hallo", Text);
  EXPECT_EQ(EFI_INVALID_LANGUAGE, Get("de-DE", 2, Text));
  EXPECT_EQ(EFI_INVALID_LANGUAGE, Get("en-US", 316, Text));
  // Both ids are reserved in English, the name's too. If the packages ended at different ids, the
  // next string could get an id that one of them had already used.
  EXPECT_EQ(316, View("en-US").LastId());

  EFI_STRING_ID Unnamed = 0;
  ASSERT_EQ(EFI_SUCCESS, Hs->NewString(Hs, Handle, &Unnamed, "it-IT", nullptr, const_cast<CHAR16 *>(u"Ciao"), nullptr));
  EXPECT_EQ(317, Unnamed);
  // Without a name there is nothing to refer to, so the field is 0 and the string takes a single
  // id, 317.
  EXPECT_EQ(0, View("it-IT").LanguageName);
}

TEST_F(HiiStringTest, NewStringChecksItsArguments) {
  EFI_STRING_ID Id = 0;
  CHAR16 *Text = const_cast<CHAR16 *>(u"x");
  EXPECT_EQ(EFI_INVALID_PARAMETER, Hs->NewString(Hs, Handle, nullptr, "en-US", nullptr, Text, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Hs->NewString(Hs, Handle, &Id, nullptr, nullptr, Text, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Hs->NewString(Hs, Handle, &Id, "en-US", nullptr, nullptr, nullptr));
  EXPECT_EQ(EFI_NOT_FOUND, Hs->NewString(Hs, (EFI_HII_HANDLE)0x5151, &Id, "en-US", nullptr, Text, nullptr));
  // The refused calls must not have appended a string or reserved an id, so English still ends
  // where it was built to.
  EXPECT_EQ(314, View("en-US").LastId());
}

// ---------------------------------------------------------------------------
// Export

TEST_F(HiiStringTest, TheExportedListCarriesTheChangesAndIsWellFormed) {
  EFI_STRING_ID Id = 0;
  // Three kinds of edit are combined: splitting a block, adding to a package and adding a new
  // package. Id is reused and ends as 317, after 315 for the French text and 316 for the Dutch
  // name.
  ASSERT_EQ(EFI_SUCCESS, Set("en-US", 4, u"Emerald"));
  ASSERT_EQ(EFI_SUCCESS, Hs->NewString(Hs, Handle, &Id, "fr-FR", nullptr, const_cast<CHAR16 *>(u"Nouveau"), nullptr));
  ASSERT_EQ(EFI_SUCCESS,
            Hs->NewString(Hs, Handle, &Id, "nl-BE", u"Nederlands", const_cast<CHAR16 *>(u"Nieuw"), nullptr));

  UINTN Size = 0;
  ASSERT_EQ(EFI_BUFFER_TOO_SMALL, Machine.Hii().ExportPackageLists(Handle, &Size, nullptr));
  BYTES Exported(Size);
  ASSERT_EQ(EFI_SUCCESS,
            Machine.Hii().ExportPackageLists(Handle, &Size, (EFI_HII_PACKAGE_LIST_HEADER *)Exported.data()));
  std::string Fault;
  // The same check that guards registration is run over the export, so every length changed by the
  // edits must agree with the bytes that follow it.
  ASSERT_EQ(EFI_SUCCESS, emu::CheckPackageList(Exported.data(), Exported.size(), &Fault)) << Fault;

  // The bytes, registered as another list, read as the edited one does.
  std::memcpy(Exported.data(), &kCopy, sizeof(kCopy));
  // Accepted because the GUID in the first 16 bytes was overwritten with kCopy. Under its own GUID
  // the list would be a duplicate and be refused.
  EFI_HII_HANDLE Copy = Register(Exported);
  for (const char *Language : {"en-US", "fr-FR", "nl-BE"}) {
    SCOPED_TRACE(Language);
    EXPECT_EQ(Readable(Language), Readable(Language, Copy));
  }
  std::u16string Text;
  EXPECT_EQ(EFI_SUCCESS, Get("en-US", 4, Text, Copy));
  EXPECT_EQ(u"Emerald", Text);
  EXPECT_EQ(EFI_SUCCESS, Get("nl-BE", Id, Text, Copy));
  EXPECT_EQ(u"Nieuw", Text);
}

// The protocol keeps what it read of a package only while the package
// stays as it is: a package replaced behind its back is read anew, and its
// own edits read back through what it kept as through a fresh reading.
TEST_F(HiiStringTest, ReadsAPackageChangedBehindItsBack) {
  std::u16string Text;
  // This first read gives the protocol the chance to keep what it learned of the package. Without
  // it, the replacement below would test nothing.
  ASSERT_EQ(EFI_SUCCESS, Get("en-US", 1, Text));
  EXPECT_EQ(u"English", Text);
  BYTES Changed = StringPackageBuilder("en-US").Ucs2(u"Anglais").Ucs2(u"Beta").End().Bytes();
  // Goes straight to the database, so the protocol is not told. The new package defines just 1 and
  // 2, and id 3, which used to read "Red", must be gone with the old one.
  ASSERT_EQ(EFI_SUCCESS, Machine.Hii().ReplacePackage(Handle, 0, Changed));
  ASSERT_EQ(EFI_SUCCESS, Get("en-US", 1, Text));
  EXPECT_EQ(u"Anglais", Text);
  EXPECT_EQ(EFI_NOT_FOUND, Get("en-US", 3, Text));
  // The lengths go up, down to nothing and up again, so the string after the first one moves in
  // both directions.
  const std::u16string Texts[] = {u"A much longer text than before", u"", u"Mid"};
  for (const std::u16string &Each : Texts) {
    ASSERT_EQ(EFI_SUCCESS, Set("en-US", 1, Each.c_str()));
    // Setting id 1 has just moved the block of id 2. If the protocol had kept the old offset, this
    // call would write into the wrong place and the map below would differ.
    ASSERT_EQ(EFI_SUCCESS, Set("en-US", 2, (Each + u"!").c_str()));
    EXPECT_EQ((std::map<EFI_STRING_ID, std::u16string>{{1, Each}, {2, Each + u"!"}}), Readable("en-US"));
    std::u16string Fresh;
    // Decodes the stored bytes without the protocol. Agreement with the map above shows that the
    // package itself is right, and not just what the protocol remembers of it.
    ASSERT_EQ(emu::StringRead::Found, emu::ReadPackageString(Machine.Hii().StringPackages(Handle)[0], 2, Fresh));
    EXPECT_EQ(Each + u"!", Fresh);
  }
}

}  // namespace
