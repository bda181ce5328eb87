// The HII string and package-list routines over the fake HII String and
// HII Database protocols. Every returned buffer is taken and freed, and the
// fixture proves on exit that nothing else was left behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HiiTestServices.h"
#include "lib/HiiStrings.h"
#include "platform/SetupProtocols.h"

namespace {

using hii_test::Hii;
using hii_test::Take;
using hii_test::Variables;
using lib_test::Pool;

constexpr EFI_GUID ListGuidA = {0x3A6BD0E2, 0x1C57, 0x4E0B, {0x9A, 0x11, 0x52, 0x7F, 0x03, 0xC4, 0xB8, 0x61}};
constexpr EFI_GUID ListGuidB = {0x77C0F1A9, 0x2B6D, 0x4D38, {0x80, 0x4E, 0xE1, 0x95, 0x2A, 0x6C, 0x0D, 0x3F}};

class HiiStringsTest : public hii_test::HiiServicesFixture {
 protected:
  // Stores the code as single bytes. With Terminated false the variable is exactly as long as the
  // code: "de" then takes two bytes, and nothing after them marks the end.
  void SetPlatformLanguage(const std::string &Code, bool Terminated = true) {
    std::vector<UINT8> Data(Code.begin(), Code.end());
    if (Terminated) {
      Data.push_back(0);
    }
    Variables.Put(u"PlatformLang", gEfiGlobalVariableGuid, Data);
  }
};

// ---------------------------------------------------------------------------
// PickLanguage

struct PICK_CASE {
  // Becomes part of the gtest name through the generator at the end of the instantiation, so it
  // must be unique and hold letters, digits or underscores.
  const char *Name;
  const char *Supported;
  // At most four entries, because Pick copies them into an array of four slots without checking
  // the count.
  std::vector<const char *> Candidates;
  const char *Expected;  // nullptr: none
};

class PickLanguageTest : public HiiStringsTest, public ::testing::WithParamInterface<PICK_CASE> {};

// Turns the vector into the null-ended argument list PickLanguage takes. Slots without a candidate
// stay null, so two candidates arrive as C[0], C[1], null and the list ends there.
std::optional<std::string> Pick(const char *Supported, const std::vector<const char *> &Candidates) {
  const char *C[4] = {nullptr, nullptr, nullptr, nullptr};
  for (size_t Index = 0; Index < Candidates.size(); Index++) {
    C[Index] = Candidates[Index];
  }
  // The closing null ends the list when all four slots are in use.
  CHAR8 *Chosen = PickLanguage(Supported, C[0], C[1], C[2], C[3], nullptr);
  return hii_test::Take(Chosen);
}

TEST_P(PickLanguageTest, ChoosesTheFirstEntryThatBeginsWithTheCandidate) {
  const PICK_CASE &Case = GetParam();
  auto Chosen = Pick(Case.Supported, Case.Candidates);
  if (Case.Expected == nullptr) {
    // The text after << is evaluated when the check has failed, and then Chosen does hold a value
    // to dereference.
    EXPECT_FALSE(Chosen.has_value()) << *Chosen;
  } else {
    ASSERT_TRUE(Chosen.has_value());
    EXPECT_EQ(Case.Expected, *Chosen);
  }
}

// Each candidate is tried whole and then cut back at its dashes before the next one gets a turn.
// "zh-Hant-TW" goes through "zh-Hant" to "zh", which the entry "zh-TW" begins with. The comparison
// is a plain prefix test, so "en" also takes "eng", while "en-US" does not match the shorter entry
// "en" until it has been cut to "en". A candidate that is itself a list counts with its first code
// alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickLanguageTest,
    ::testing::Values(
        PICK_CASE{"RegionCutBackToLanguage", "en-US;fr-FR", {"fr-CA"}, "fr-FR"},
        PICK_CASE{"PlainPrefixMatch", "eng;en-US", {"en"}, "eng"},
        PICK_CASE{"EmptyCandidateSkipped", "en-US;fr-FR", {"", "de-DE", "en-US;fr-FR"}, "en-US"},
        PICK_CASE{"OnlyFirstCodeOfCandidateTried", "de-DE;en-US", {"fr-FR;en-US"}, nullptr},
        PICK_CASE{"ExactEntryWins", "en-US;fr-FR", {"fr-FR"}, "fr-FR"},
        PICK_CASE{"CutRepeatedly", "en-US", {"en-US-x-y"}, "en-US"},
        PICK_CASE{"CutToFirstSubtag", "zh-TW;zh-CN", {"zh-Hant-TW"}, "zh-TW"},
        PICK_CASE{"LeadingSeparatorsSkipped", ";;en-US;;fr-FR;", {"fr"}, "fr-FR"},
        PICK_CASE{"CaseSensitive", "en-US", {"EN-US"}, nullptr},
        PICK_CASE{"EarlierCandidateWinsOverBetterLaterOne", "en-US;fr-FR", {"fr", "en-US"}, "fr-FR"},
        PICK_CASE{"EntryShorterThanCandidateDoesNotMatch", "en;de-DE", {"en-US"}, "en"},
        PICK_CASE{"NoCandidates", "en-US", {}, nullptr},
        PICK_CASE{"EmptySupportedList", "", {"en-US"}, nullptr},
        PICK_CASE{"DashOnlyCandidate", "en-US", {"-"}, nullptr}),
    [](const ::testing::TestParamInfo<PICK_CASE> &Info) { return std::string(Info.param.Name); });

// Allocations counts the requests made so far and FailAllocation names the one to refuse, so
// adding one hits the very next request.
TEST_F(HiiStringsTest, PickLanguageGivesNoneWhenTheCopyCannotBeAllocated) {
  Pool.FailAllocation = Pool.Allocations + 1;
  EXPECT_EQ(nullptr, PickLanguage("en-US", "en", nullptr));
}

TEST_F(HiiStringsTest, PickLanguageWithoutSupportedListGivesNone) {
  EXPECT_EQ(nullptr, PickLanguage(nullptr, "en-US", nullptr));
}

// ---------------------------------------------------------------------------
// ListHiiLanguages

TEST_F(HiiStringsTest, ListHiiLanguagesGivesTheListOfTheHandle) {
  EFI_HII_HANDLE Handle = Hii.Add(ListGuidA, "en-US;fr-FR;x-UEFI-ns");
  EXPECT_EQ("en-US;fr-FR;x-UEFI-ns", Take(ListHiiLanguages(Handle)));
}

// An unknown handle, a failing protocol and a refused allocation all have to look the same to the
// caller: null. The value 0x9999 cannot belong to a list, since the handles the fake gives out are
// multiples of 0x10.
TEST_F(HiiStringsTest, ListHiiLanguagesFailuresGiveNone) {
  EFI_HII_HANDLE Handle = Hii.Add(ListGuidA, "en-US");
  EXPECT_EQ(nullptr, ListHiiLanguages(reinterpret_cast<EFI_HII_HANDLE>(0x9999)));
  Hii.FailGetLanguages = true;
  EXPECT_EQ(nullptr, ListHiiLanguages(Handle));
  Hii.FailGetLanguages = false;
  Pool.FailAllocation = Pool.Allocations + 1;
  EXPECT_EQ(nullptr, ListHiiLanguages(Handle));
}

// ---------------------------------------------------------------------------
// FetchHiiString and its fall-back

class FetchHiiStringTest : public HiiStringsTest {
 protected:
  // String 10 exists in all three languages and 11 in English alone, while 12 is left out
  // everywhere. The tests below rely on these three situations.
  void SetUp() override {
    HiiStringsTest::SetUp();
    Handle = Hii.Add(ListGuidA, "en-US;fr-FR;de-DE");
    Hii.Put(Handle, "en-US", 10, u"Hello");
    Hii.Put(Handle, "fr-FR", 10, u"Bonjour");
    Hii.Put(Handle, "de-DE", 10, u"Hallo");
    Hii.Put(Handle, "en-US", 11, u"English only");
  }
  EFI_HII_HANDLE Handle = nullptr;
};

// No PlatformLang variable is stored here and no language is passed, which leaves the first entry
// of the handle's list, "en-US".
TEST_F(FetchHiiStringTest, WithoutLanguageOrPlatformLanguageReadsTheFirstLanguage) {
  EXPECT_EQ(u"Hello", Take(FetchHiiString(Handle, 10, nullptr)));
}

// The order of preference is the caller's language, then the platform's. "fr" is enough to select
// "fr-FR", because the choice follows the prefix rule of PickLanguage.
TEST_F(FetchHiiStringTest, PlatformLanguageIsUsedAndAGivenLanguageComesFirst) {
  SetPlatformLanguage("de-DE");
  EXPECT_EQ(u"Hallo", Take(FetchHiiString(Handle, 10, nullptr)));
  EXPECT_EQ(u"Bonjour", Take(FetchHiiString(Handle, 10, "fr")));
  // A language the list does not have gives way to the platform language.
  EXPECT_EQ(u"Hallo", Take(FetchHiiString(Handle, 10, "ja-JA")));
}

// The two stored bytes have no end mark, so the reader must take the length from the variable's
// size. A read running on past them would not give the clean "de" that selects "de-DE".
TEST_F(FetchHiiStringTest, PlatformLanguageStoredWithoutTerminatorIsReadWithinTheVariable) {
  SetPlatformLanguage("de", false);
  EXPECT_EQ(u"Hallo", Take(FetchHiiString(Handle, 10, nullptr)));
}

// The language is chosen from the list of languages and not by where the string exists. French is
// chosen for string 11, the fake has no French text for it, and no other language is tried.
TEST_F(FetchHiiStringTest, AStringMissingInTheChosenLanguageGivesNone) {
  SetPlatformLanguage("fr-FR");
  EXPECT_EQ(std::nullopt, Take(FetchHiiString(Handle, 11, nullptr)));
  EXPECT_EQ(std::nullopt, Take(FetchHiiString(Handle, 12, "en-US")));
}

// The fall-back steps in where the plain fetch gives none: string 11 comes back in English, string
// 10 stays French because the first try succeeds, and string 12 is missing in both languages.
TEST_F(FetchHiiStringTest, FallbackGivesTheEnglishTextWhateverThePlatformLanguage) {
  SetPlatformLanguage("fr-FR");
  EXPECT_EQ(u"English only", Take(FetchHiiStringWithFallback(Handle, 11)));
  EXPECT_EQ(u"Bonjour", Take(FetchHiiStringWithFallback(Handle, 10)));
  EXPECT_EQ(std::nullopt, Take(FetchHiiStringWithFallback(Handle, 12)));
}

// A failure part of the way through must free what was allocated before it. With Failing at 3, for
// instance, the language list and the chosen language already exist when the string's buffer is
// refused.
TEST_F(FetchHiiStringTest, FailuresLeaveNoBufferBehind) {
  Hii.FailGetLanguages = true;
  EXPECT_EQ(nullptr, FetchHiiString(Handle, 10, nullptr));
  Hii.FailGetLanguages = false;
  // Each allocation in turn: the language list, the chosen language, the
  // string.
  for (UINTN Failing = 1; Failing <= 3; Failing++) {
    Pool.FailAllocation = Pool.Allocations + Failing;
    EXPECT_EQ(nullptr, FetchHiiString(Handle, 10, nullptr)) << "allocation " << Failing;
    // Zero switches the fault off, so the next round starts with a working pool.
    Pool.FailAllocation = 0;
  }
}

// The main form set's list alone must not satisfy the lookup. Later the same id 814 also exists in
// an unrelated list, so a search by id over all lists could return the wrong text. French is
// offered by the right list but has no text there, which makes this pass through the English
// fall-back as well.
TEST_F(FetchHiiStringTest, FetchSetupStringReadsTheStringsOnlyList) {
  Hii.Add(gMainFormSetGuid, "en-US");
  EXPECT_EQ(nullptr, FetchSetupString(10));
  EFI_HII_HANDLE Strings = Hii.Add(gSetupStringsPackageListGuid, "en-US;fr-FR");
  Hii.Put(Strings, "en-US", 814, u"OK");
  Hii.Put(Handle, "en-US", 814, u"not this one");
  SetPlatformLanguage("fr-FR");
  EXPECT_EQ(u"OK", Take(FetchSetupString(814)));
}

// ---------------------------------------------------------------------------
// StoreHiiString

class StoreHiiStringTest : public HiiStringsTest {
 protected:
  // Languages in the order the protocol was called. The fake records a call before judging it, so
  // refused languages appear here too.
  std::vector<std::string> CallLanguages() const {
    std::vector<std::string> Languages;
    for (const auto &Call : Hii.StringCalls) {
      Languages.push_back(Call.Language);
    }
    return Languages;
  }
};

// The list's highest id is 1149, so the created string gets 1150, and that id must be carried into
// the SetString calls for the remaining languages. "x-UEFI-ns" is a keyword language and not one
// for display, so it gets neither call nor text.
TEST_F(StoreHiiStringTest, NewStringIsCreatedInTheFirstLanguageAndSetInTheOthers) {
  EFI_HII_HANDLE Handle = Hii.Add(ListGuidA, "en-US;x-UEFI-ns;fr-FR;de-DE", 1149);
  EXPECT_EQ(1150, StoreHiiString(Handle, 0, u"Text"));
  ASSERT_EQ((std::vector<std::string>{"en-US", "fr-FR", "de-DE"}), CallLanguages());
  EXPECT_TRUE(Hii.StringCalls[0].Created);
  EXPECT_FALSE(Hii.StringCalls[1].Created);
  EXPECT_EQ(1150, Hii.StringCalls[2].Id);
  EXPECT_EQ(u"Text", Hii.Text(Handle, "de-DE", 1150));
  EXPECT_EQ(std::nullopt, Hii.Text(Handle, "x-UEFI-ns", 1150));
}

// The doubled and the trailing semicolon produce empty entries, which must be skipped and not
// passed to the protocol as a language. Id 848 lies below the fake's default highest id of 1200
// and is therefore accepted.
TEST_F(StoreHiiStringTest, ExistingStringIsSetInEveryDisplayLanguage) {
  EFI_HII_HANDLE Handle = Hii.Add(ListGuidA, "en-US;;fr-FR;");
  EXPECT_EQ(848, StoreHiiString(Handle, 848, u"ASSET"));
  EXPECT_EQ((std::vector<std::string>{"en-US", "fr-FR"}), CallLanguages());
  EXPECT_EQ(u"ASSET", Hii.Text(Handle, "fr-FR", 848));
}

// Both forms count as keyword languages, with and without a suffix after "x-UEFI". Zero is no
// valid string id, so it can serve as the failure answer for new and existing strings alike.
TEST_F(StoreHiiStringTest, OnlyKeywordLanguagesGiveZeroAndChangeNothing) {
  EFI_HII_HANDLE Handle = Hii.Add(ListGuidA, "x-UEFI-a;x-UEFI");
  EXPECT_EQ(0, StoreHiiString(Handle, 0, u"Text"));
  EXPECT_EQ(0, StoreHiiString(Handle, 848, u"Text"));
  EXPECT_TRUE(Hii.StringCalls.empty());
}

// The refused "fr-FR" call is recorded, "de-DE" is not reached, and the English text already
// written is not rolled back. A zero result therefore does not mean that nothing changed.
TEST_F(StoreHiiStringTest, AFailedLanguageEndsTheWalkAndGivesZero) {
  EFI_HII_HANDLE Handle = Hii.Add(ListGuidA, "en-US;fr-FR;de-DE");
  Hii.FailLanguages = {"fr-FR"};
  EXPECT_EQ(0, StoreHiiString(Handle, 848, u"Text"));
  EXPECT_EQ((std::vector<std::string>{"en-US", "fr-FR"}), CallLanguages());
  EXPECT_EQ(u"Text", Hii.Text(Handle, "en-US", 848));  // the language before keeps it
}

TEST_F(StoreHiiStringTest, NoLanguageListGivesZero) {
  EXPECT_EQ(0, StoreHiiString(reinterpret_cast<EFI_HII_HANDLE>(0x9999), 848, u"Text"));
  EXPECT_TRUE(Hii.StringCalls.empty());
}

// ---------------------------------------------------------------------------
// AllocIntoEmptySlot

TEST_F(HiiStringsTest, AllocIntoEmptySlotFillsOnlyAnEmptySlot) {
  UINT8 *Slot = nullptr;
  ASSERT_EQ(EFI_SUCCESS, AllocIntoEmptySlot(&Slot, 24));
  ASSERT_NE(nullptr, Slot);
  EXPECT_EQ(24u, Pool.LastSize);
  EXPECT_EQ(std::vector<UINT8>(24, 0), std::vector<UINT8>(Slot, Slot + 24));

  // A slot in use is refused and left as it is. Overwriting it would lose the one pointer through
  // which the first buffer can be freed.
  UINT8 *Held = Slot;
  EXPECT_EQ(EFI_INVALID_PARAMETER, AllocIntoEmptySlot(&Slot, 24));
  EXPECT_EQ(Held, Slot);
  lib_test::FakeFreePool(Slot);

  // A zero size, a null slot and a refused allocation each have their own check here; after all of
  // them the slot must still be null, so the caller has nothing to free.
  UINT8 *Empty = nullptr;
  EXPECT_EQ(EFI_INVALID_PARAMETER, AllocIntoEmptySlot(&Empty, 0));
  EXPECT_EQ(EFI_INVALID_PARAMETER, AllocIntoEmptySlot(static_cast<VOID **>(nullptr), 8));
  Pool.FailAllocation = Pool.Allocations + 1;
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, AllocIntoEmptySlot(&Empty, 8));
  EXPECT_EQ(nullptr, Empty);
}

// ---------------------------------------------------------------------------
// PackageListGuidOf and FindHiiHandles

TEST_F(HiiStringsTest, PackageListGuidOfReadsTheExportedHeader) {
  EFI_HII_HANDLE Handle = Hii.Add(ListGuidB, "en-US");
  EFI_GUID Guid{};
  ASSERT_EQ(EFI_SUCCESS, PackageListGuidOf(Handle, &Guid));
  EXPECT_TRUE(GuidEquals(ListGuidB, Guid));
}

// Four different failures, each with its own status, so a caller can tell a missing list from a
// lack of memory or a malformed export.
TEST_F(HiiStringsTest, PackageListGuidOfReportsTheExportsFailure) {
  EFI_HII_HANDLE Handle = Hii.Add(ListGuidB, "en-US");
  EFI_GUID Guid{};
  EXPECT_EQ(EFI_NOT_FOUND, PackageListGuidOf(reinterpret_cast<EFI_HII_HANDLE>(0x9999), &Guid));
  // The fault hits that one numbered request and is spent afterwards, so the calls below can
  // allocate again without a reset.
  Pool.FailAllocation = Pool.Allocations + 1;
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, PackageListGuidOf(Handle, &Guid));
  // An export too short to hold a GUID is not read past its end.
  Hii.ShortExport = 8;
  EXPECT_EQ(EFI_BAD_BUFFER_SIZE, PackageListGuidOf(Handle, &Guid));
  // The short export is still in force, yet the answer is the one for a bad argument: the null
  // GUID pointer is noticed before the size of the export matters.
  EXPECT_EQ(EFI_INVALID_PARAMETER, PackageListGuidOf(Handle, nullptr));
}

// A database whose export misbehaves in one of these ways; otherwise it
// exports as the fake does.
enum class ExportQuirk { None, SuccessWithoutBuffer, FillClaimsMore, FillFails };
// Lives outside the fixture, so SetUp does not reset it; a test that changes it must put None
// back.
ExportQuirk Quirk = ExportQuirk::None;

// Stands in for the fake's export and bends one step of the usual pair of calls, a size query
// without a buffer followed by the fill.
EFI_STATUS EFIAPI QuirkyExport(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle, UINTN *Size,
                               EFI_HII_PACKAGE_LIST_HEADER *Buffer) {
  // Succeeds on the size query itself, where a caller expects EFI_BUFFER_TOO_SMALL, and reports
  // size 0, so there is nothing to allocate for.
  if (Quirk == ExportQuirk::SuccessWithoutBuffer) {
    *Size = 0;
    return EFI_SUCCESS;
  }
  // The size query still works, so the failure comes when the caller already holds a buffer that
  // it must free.
  if (Buffer != nullptr && Quirk == ExportQuirk::FillFails) {
    return EFI_DEVICE_ERROR;
  }
  EFI_STATUS Status = hii_test::FakeExportPackageLists(This, Handle, Size, Buffer);
  // The fill writes 24 bytes but reports 124. A caller that believed the figure would read 100
  // bytes beyond its allocation.
  if (Buffer != nullptr && Quirk == ExportQuirk::FillClaimsMore) {
    *Size += 100;
  }
  return Status;
}

// The export into pool: the list with its size, never more than was
// allocated; on every failure no buffer, size 0 and nothing left in the pool.
TEST_F(HiiStringsTest, ExportPackageListHandsOutTheListOrNothing) {
  EFI_HII_HANDLE Handle = Hii.Add(ListGuidB, "en-US");
  // The fixture has pointed gHiiDatabase at this member, so replacing the function here is enough
  // to reach the code under test.
  DatabaseProtocol.ExportPackageLists = QuirkyExport;
  // The header takes 20 bytes, a GUID of 16 and a length of 4, and the end package 4 more, 24 in
  // all.
  const UINTN Exported = sizeof(EFI_HII_PACKAGE_LIST_HEADER) + 4;
  const struct {
    const char *What;
    ExportQuirk Quirk;
    EFI_STATUS Status;
    UINTN Size;
  } Cases[] = {
      {"a plain export", ExportQuirk::None, EFI_SUCCESS, Exported},
      {"a size query answered with success", ExportQuirk::SuccessWithoutBuffer, EFI_NOT_FOUND, 0},
      {"a fill that claims more than was asked for", ExportQuirk::FillClaimsMore, EFI_SUCCESS, Exported},
      {"a fill that fails", ExportQuirk::FillFails, EFI_DEVICE_ERROR, 0},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.What);
    Quirk = Case.Quirk;
    // Both outputs start with values that are plainly wrong, so a failure path that forgets to
    // clear them is noticed. The address must not be dereferenced or freed.
    EFI_HII_PACKAGE_LIST_HEADER *List = reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(UINTN{0x1000});
    UINTN Size = 1;
    EXPECT_EQ(Case.Status, ExportPackageList(Handle, &List, &Size));
    EXPECT_EQ(Case.Size, Size);
    if (Case.Status == EFI_SUCCESS) {
      ASSERT_NE(nullptr, List);
      EXPECT_TRUE(GuidEquals(ListGuidB, List->PackageListGuid));
      lib_test::FakeFreePool(List);
    } else {
      EXPECT_EQ(nullptr, List);
    }
  }
  // The GUID lookup reads nothing from a list that was never handed out.
  Quirk = ExportQuirk::SuccessWithoutBuffer;
  // Starts as the other GUID, which shows that a failed lookup leaves the caller's value alone.
  EFI_GUID Guid = ListGuidA;
  EXPECT_EQ(EFI_NOT_FOUND, PackageListGuidOf(Handle, &Guid));
  EXPECT_TRUE(GuidEquals(ListGuidA, Guid));
  Quirk = ExportQuirk::None;
}

// Copies a handle array that ends with a null entry, then frees it. A null array becomes an empty
// vector, so the tests can compare "none found" like any other result.
std::vector<EFI_HII_HANDLE> TakeHandles(EFI_HII_HANDLE *Handles) {
  std::vector<EFI_HII_HANDLE> Listed;
  if (Handles == nullptr) {
    return Listed;
  }
  for (UINTN Index = 0; Handles[Index] != nullptr; Index++) {
    Listed.push_back(Handles[Index]);
  }
  lib_test::FakeFreePool(Handles);
  return Listed;
}

// A null GUID asks for every list. The two GUIDs are interleaved, so the filter has to skip
// entries between matches and still keep the database's order.
TEST_F(HiiStringsTest, FindHiiHandlesKeepsTheMatchingListsInOrder) {
  EFI_HII_HANDLE A1 = Hii.Add(ListGuidA, "en-US");
  EFI_HII_HANDLE B1 = Hii.Add(ListGuidB, "en-US");
  EFI_HII_HANDLE A2 = Hii.Add(ListGuidA, "en-US");
  EFI_HII_HANDLE B2 = Hii.Add(ListGuidB, "en-US");
  EXPECT_EQ((std::vector<EFI_HII_HANDLE>{A1, B1, A2, B2}), TakeHandles(FindHiiHandles(nullptr)));
  EXPECT_EQ((std::vector<EFI_HII_HANDLE>{B1, B2}), TakeHandles(FindHiiHandles(&ListGuidB)));
  // A list that cannot be exported does not match.
  Hii.Find(A1)->ExportFails = true;
  EXPECT_EQ((std::vector<EFI_HII_HANDLE>{A2}), TakeHandles(FindHiiHandles(&ListGuidA)));
}

// Each way to come out empty must give null and not an array holding just the end mark: an empty
// database, no match, a failed listing and a refused allocation.
TEST_F(HiiStringsTest, FindHiiHandlesGivesNoneWhenNothingIsListedOrMatches) {
  EXPECT_EQ(nullptr, FindHiiHandles(nullptr));
  Hii.Add(ListGuidA, "en-US");
  EXPECT_EQ(nullptr, FindHiiHandles(&ListGuidB));
  // The size query counts as a call of its own and succeeds, so the fault strikes when the handle
  // array has already been allocated.
  Hii.FailListCall = Hii.ListCalls + 2;  // the second, filling call
  EXPECT_EQ(nullptr, FindHiiHandles(nullptr));
  Pool.FailAllocation = Pool.Allocations + 1;
  EXPECT_EQ(nullptr, FindHiiHandles(nullptr));
}

// With the lookup cache open, every lookup gives what it gives without it,
// while the database is listed and each list exported only at the first
// one; the cache is dropped at the end, so a list added later is found.
TEST_F(HiiStringsTest, FindHiiHandlesWithTheCacheOpenReadsEachListOnce) {
  constexpr EFI_GUID Unknown = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EFI_HII_HANDLE A1 = Hii.Add(ListGuidA, "en-US");
  Hii.Add(ListGuidB, "en-US");
  Hii.Add(ListGuidA, "en-US");
  Hii.Add(ListGuidB, "en-US");
  Hii.Find(A1)->ExportFails = true;
  // The null query comes first and needs no GUIDs, and the repeated ListGuidA checks that an
  // answer from the cache does not use it up.
  const EFI_GUID *Queries[] = {nullptr, &ListGuidA, &ListGuidB, &Unknown, &ListGuidA};
  std::vector<std::vector<EFI_HII_HANDLE>> Uncached;
  for (const EFI_GUID *Guid : Queries) {
    Uncached.push_back(TakeHandles(FindHiiHandles(Guid)));
  }
  // The uncached round above has already raised both counters, so the checks below work with
  // differences.
  UINTN Lists = Hii.ListCalls;
  UINTN Exports = Hii.ExportCalls;
  HiiHandleCacheBegin();
  for (size_t Index = 0; Index < std::size(Queries); Index++) {
    SCOPED_TRACE(Index);
    EXPECT_EQ(Uncached[Index], TakeHandles(FindHiiHandles(Queries[Index])));
  }
  EXPECT_EQ(2u, Hii.ListCalls - Lists);        // the size, then the handles
  // Three lists export with a size query and a fill each, which makes 6, and A1 fails at its size
  // query, which makes 7.
  EXPECT_EQ(7u, Hii.ExportCalls - Exports);    // two per list, one for the failing one
  HiiHandleCacheEnd();
  constexpr EFI_GUID Later = {0x9, 0x8, 0x7, {6, 5, 4, 3, 2, 1, 0, 1}};
  // Added after the cache was closed: finding it proves that the lookup goes back to the database.
  EFI_HII_HANDLE Added = Hii.Add(Later, "en-US");
  EXPECT_EQ((std::vector<EFI_HII_HANDLE>{Added}), TakeHandles(FindHiiHandles(&Later)));
}

// A database that cannot be listed leaves the cache empty: each lookup
// tries anew, as without the cache, and none is found while listing fails.
TEST_F(HiiStringsTest, FindHiiHandlesWithTheCacheOpenRetriesAFailedListing) {
  EFI_HII_HANDLE A = Hii.Add(ListGuidA, "en-US");
  HiiHandleCacheBegin();
  // Just the next listing fails. The first lookup finds nothing, and the second, still with the
  // cache open, must list again and not reuse the empty result.
  Hii.FailListCall = Hii.ListCalls + 1;
  EXPECT_EQ(nullptr, FindHiiHandles(&ListGuidA));
  EXPECT_EQ((std::vector<EFI_HII_HANDLE>{A}), TakeHandles(FindHiiHandles(&ListGuidA)));
  HiiHandleCacheEnd();
}

TEST_F(HiiStringsTest, FindHiiHandlesOfTheStringsOnlyListGivesOneHandle) {
  Hii.Add(gMainFormSetGuid, "en-US");
  EFI_HII_HANDLE Strings = Hii.Add(gSetupStringsPackageListGuid, "en-US");
  EFI_HII_HANDLE *Handles = FindHiiHandles(&gSetupStringsPackageListGuid);
  ASSERT_NE(nullptr, Handles);
  EXPECT_EQ(Strings, Handles[0]);
  // The array ends with a null handle, which is how callers find its length.
  EXPECT_EQ(nullptr, Handles[1]);
  lib_test::FakeFreePool(Handles);
}

}  // namespace
