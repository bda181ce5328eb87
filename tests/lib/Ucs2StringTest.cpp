// Bounded UCS-2 and ASCII string routines.
//
// The writing routines are run on one arena of units that holds both the
// destination and the source, so that a case can place them apart, side by
// side or overlapping. A failure must leave the whole arena as it was; a
// success must change nothing but the units the result occupies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "lib/Ucs2String.h"

namespace {

constexpr CHAR16 Fill = 0x5A5A;  // not a terminator, so unwritten units read as text
// Every text placed must fit with its terminator, since Place does not check. The furthest one
// starts at unit 40.
constexpr UINTN ArenaUnits = 64;
// Capacities are counted in units and include the terminator, so the longest string that can be
// written has Limit - 1 units.
constexpr UINTN Limit = UCS2_STRING_MAX_LENGTH;

typedef std::vector<CHAR16> ARENA;

// Test names from the cases' descriptions.
template <typename CASE>
std::string CaseName(const ::testing::TestParamInfo<CASE> &Info) {
  // gtest accepts only letters, digits and underscores in these names and wants them unique within
  // a suite. Two descriptions that differ only in punctuation or spaces would collide. The cast
  // matters because isalnum is undefined for negative char values.
  std::string Name = Info.param.Name;
  std::replace_if(Name.begin(), Name.end(), [](char C) { return !std::isalnum((unsigned char)C); }, '_');
  return Name;
}

ARENA NewArena() { return ARENA(ArenaUnits, Fill); }

// Writes the text and its terminator without a range check: Offset plus the length must stay below
// ArenaUnits. Units after the terminator keep what they held.
void Place(ARENA &Arena, UINTN Offset, const CHAR16 *Text) {
  std::u16string String(Text);
  std::copy(String.begin(), String.end(), Arena.begin() + Offset);
  Arena[Offset + String.size()] = 0;
}

// ---------------------------------------------------------------------------
struct COPY_CASE {
  const char *Name;
  UINTN DestOffset;
  // Capacity in units with the terminator included. The overlap check covers this whole range, not
  // just the units the text would fill.
  UINTN DestMax;
  UINTN SourceOffset;
  const CHAR16 *Source;
  EFI_STATUS Expected;
};

// Nine units and a terminator need capacity 10. With capacity 20, a source at unit 10 is refused
// although "abc" would fill only units 0 to 3. A source at unit 6 ends with its terminator at unit
// 9 and may sit before a destination at 10; moved to unit 7, its terminator lands on unit 10 and
// the copy is refused. The last case breaks both rules and shows that the size is judged first.
const COPY_CASE CopyCases[] = {
    {"nine units into capacity ten", 0, 10, 40, u"ABCDEFGHI", EFI_SUCCESS},
    {"nine units into capacity nine", 0, 9, 40, u"ABCDEFGHI", EFI_BUFFER_TOO_SMALL},
    {"empty source into capacity one", 0, 1, 40, u"", EFI_SUCCESS},
    {"one unit into capacity one", 0, 1, 40, u"A", EFI_BUFFER_TOO_SMALL},
    {"capacity zero", 0, 0, 40, u"", EFI_INVALID_PARAMETER},
    {"source equal to destination", 0, 10, 0, u"abc", EFI_ACCESS_DENIED},
    {"source inside the capacity beyond the text", 0, 20, 10, u"abc", EFI_ACCESS_DENIED},
    {"destination starting inside the source", 42, 10, 40, u"abcdefgh", EFI_ACCESS_DENIED},
    {"source right after the capacity", 0, 10, 10, u"abc", EFI_SUCCESS},
    {"source terminator right before the destination", 10, 5, 6, u"abc", EFI_SUCCESS},
    {"source terminator on the destination's first unit", 10, 5, 7, u"abc", EFI_ACCESS_DENIED},
    {"too long is reported before the overlap", 0, 3, 0, u"abcdef", EFI_BUFFER_TOO_SMALL},
};

class Ucs2CopyCases : public ::testing::TestWithParam<COPY_CASE> {};

TEST_P(Ucs2CopyCases, WritesOnlyOnSuccess) {
  const COPY_CASE &Case = GetParam();
  ARENA Arena = NewArena();
  Place(Arena, Case.SourceOffset, Case.Source);
  // The expected arena is built independently: a copy of the starting state, with the text placed
  // at the destination only if the case should succeed. Comparing whole arenas catches stray
  // writes anywhere, including into the source.
  ARENA Expected = Arena;
  if (Case.Expected == EFI_SUCCESS) {
    Place(Expected, Case.DestOffset, Case.Source);
  }

  EXPECT_EQ(Case.Expected,
            Ucs2Copy(Arena.data() + Case.DestOffset, Case.DestMax, Arena.data() + Case.SourceOffset));
  EXPECT_EQ(Expected, Arena);
}

INSTANTIATE_TEST_SUITE_P(Ucs2String, Ucs2CopyCases, ::testing::ValuesIn(CopyCases),
                         CaseName<COPY_CASE>);

// ---------------------------------------------------------------------------
struct APPEND_CASE {
  const char *Name;
  // Capacity of the whole destination, counting the text already there and the terminator.
  UINTN DestMax;
  const CHAR16 *DestText;  // placed at unit 0; null leaves no terminator at all
  UINTN SourceOffset;
  const CHAR16 *Source;
  EFI_STATUS Expected;
};

// The old text, the new text and one terminator must fit together: 5 + 4 + 1 = 10 is accepted, 5 +
// 5 + 1 = 11 is not. A ten-unit text has its terminator at unit 10, outside capacity 10, so the
// destination counts as unterminated even for an empty source. Limit + 1 promises more units than
// the arena has, which works because that capacity is refused before any unit is read.
const APPEND_CASE AppendCases[] = {
    {"four units after five in capacity ten", 10, u"hello", 40, u"wxyz", EFI_SUCCESS},
    {"five units after five in capacity ten", 10, u"hello", 40, u"vwxyz", EFI_BUFFER_TOO_SMALL},
    {"no terminator in the capacity", 10, nullptr, 40, u"a", EFI_BAD_BUFFER_SIZE},
    {"terminator just past the capacity", 10, u"0123456789", 40, u"", EFI_BAD_BUFFER_SIZE},
    {"empty source into the last free unit", 10, u"012345678", 40, u"", EFI_SUCCESS},
    {"one unit into a full destination", 10, u"012345678", 40, u"a", EFI_BUFFER_TOO_SMALL},
    {"empty destination", 4, u"", 40, u"abc", EFI_SUCCESS},
    {"capacity zero is checked first", 0, nullptr, 40, u"a", EFI_INVALID_PARAMETER},
    {"capacity above the limit", Limit + 1, u"", 40, u"a", EFI_INVALID_PARAMETER},
    {"source inside the capacity beyond the text", 20, u"ab", 10, u"cd", EFI_ACCESS_DENIED},
    {"source right after the capacity", 10, u"ab", 10, u"cd", EFI_SUCCESS},
    {"source equal to destination", 10, u"ab", 0, u"ab", EFI_ACCESS_DENIED},
};

class Ucs2AppendCases : public ::testing::TestWithParam<APPEND_CASE> {};

TEST_P(Ucs2AppendCases, WritesOnlyOnSuccess) {
  const APPEND_CASE &Case = GetParam();
  ARENA Arena = NewArena();
  // With null the destination stays all fill units, so no terminator can be found within the
  // capacity.
  if (Case.DestText != nullptr) {
    Place(Arena, 0, Case.DestText);
  }
  Place(Arena, Case.SourceOffset, Case.Source);
  ARENA Expected = Arena;
  if (Case.Expected == EFI_SUCCESS) {
    // The appended text starts on the old terminator, at the unit equal to the old length. A case
    // that expects success must have a DestText, because a string cannot be built from null.
    Place(Expected, std::u16string(Case.DestText).size(), Case.Source);
  }

  EXPECT_EQ(Case.Expected, Ucs2Append(Arena.data(), Case.DestMax, Arena.data() + Case.SourceOffset));
  EXPECT_EQ(Expected, Arena);
}

INSTANTIATE_TEST_SUITE_P(Ucs2String, Ucs2AppendCases, ::testing::ValuesIn(AppendCases),
                         CaseName<APPEND_CASE>);

// ---------------------------------------------------------------------------
TEST(Ucs2String, NullPointersAreInvalid) {
  // The buffer holds the valid text "x", so the append calls can fail only because of their null
  // argument. The checks at the end show that none of the calls wrote to it.
  CHAR16 Buffer[4] = {u'x', 0, Fill, Fill};
  CHAR8 Ascii[] = "a";
  EXPECT_EQ(EFI_INVALID_PARAMETER, Ucs2Copy(nullptr, 4, u"a"));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Ucs2Copy(Buffer, 4, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Ucs2Append(nullptr, 4, u"a"));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Ucs2Append(Buffer, 4, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, AsciiToUcs2(nullptr, Buffer, 4));
  EXPECT_EQ(EFI_INVALID_PARAMETER, AsciiToUcs2(Ascii, nullptr, 4));
  EXPECT_EQ(u'x', Buffer[0]);
  EXPECT_EQ(0, Buffer[1]);
  EXPECT_EQ(Fill, Buffer[2]);
}

// The capacity limit: one above it is refused before anything is looked
// at, the limit itself is a working capacity.
TEST(Ucs2String, CapacityLimit) {
  // One unit more than the largest capacity, for two reasons: the buffer really has the Limit + 1
  // units that are refused, and a write past the limit shows up in the last unit.
  std::vector<CHAR16> Destination(Limit + 1, Fill);
  std::vector<CHAR16> Source(Limit + 1, u'a');
  Source[Limit - 1] = 0;  // Limit - 1 units and the terminator

  EXPECT_EQ(EFI_INVALID_PARAMETER, Ucs2Copy(Destination.data(), Limit + 1, u""));
  EXPECT_EQ(EFI_INVALID_PARAMETER, AsciiToUcs2("", Destination.data(), Limit + 1));
  EXPECT_EQ(Fill, Destination[0]);

  ASSERT_EQ(EFI_SUCCESS, Ucs2Copy(Destination.data(), Limit, Source.data()));
  // The last text unit is at Limit - 2 and the terminator at Limit - 1. The unit after the
  // capacity keeps its fill.
  EXPECT_EQ(u'a', Destination[Limit - 2]);
  EXPECT_EQ(0, Destination[Limit - 1]);
  EXPECT_EQ(Fill, Destination[Limit]);

  Source[Limit - 1] = u'a';
  Source[Limit] = 0;  // Limit units: no room for the terminator
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, Ucs2Copy(Destination.data(), Limit, Source.data()));
}

// ---------------------------------------------------------------------------
struct WIDEN_CASE {
  const char *Name;
  const char *Source;
  UINTN DestMax;
  EFI_STATUS Expected;
  // Used only for cases that succeed; a failing case expects the destination unchanged.
  std::u16string Result;
};

// Bytes from 80 up are sign-extended: E9 is -23 as a signed byte and becomes FFE9, not 00E9. 7F is
// the last byte that keeps its value. Three characters need capacity 4.
const WIDEN_CASE WidenCases[] = {
    {"plain text", "abc", 4, EFI_SUCCESS, u"abc"},
    {"no room for the terminator", "abc", 3, EFI_BUFFER_TOO_SMALL, u""},
    {"empty text", "", 1, EFI_SUCCESS, u""},
    {"capacity zero", "abc", 0, EFI_INVALID_PARAMETER, u""},
    {"byte E9 widens as a signed byte", "\xE9", 2, EFI_SUCCESS, {char16_t(0xFFE9)}},
    {"bytes around the sign bit", "\x7F\x80\xFF", 4, EFI_SUCCESS,
     {char16_t(0x007F), char16_t(0xFF80), char16_t(0xFFFF)}},
};

class AsciiToUcs2Cases : public ::testing::TestWithParam<WIDEN_CASE> {};

TEST_P(AsciiToUcs2Cases, Widens) {
  const WIDEN_CASE &Case = GetParam();
  std::vector<CHAR16> Destination(8, Fill);
  // Starts as the untouched destination, so a failure is compared with fill units and a success
  // also shows that nothing after the terminator changed.
  std::vector<CHAR16> Expected = Destination;
  if (Case.Expected == EFI_SUCCESS) {
    std::copy(Case.Result.begin(), Case.Result.end(), Expected.begin());
    Expected[Case.Result.size()] = 0;
  }

  EXPECT_EQ(Case.Expected, AsciiToUcs2(Case.Source, Destination.data(), Case.DestMax));
  EXPECT_EQ(Expected, Destination);
}

INSTANTIATE_TEST_SUITE_P(Ucs2String, AsciiToUcs2Cases, ::testing::ValuesIn(WidenCases),
                         CaseName<WIDEN_CASE>);

// Source and destination in one byte arena: the destination's capacity is
// 2 * DestMax bytes, the source's extent its bytes and its terminator.
struct WIDEN_OVERLAP_CASE {
  // Offsets here are in bytes, while DestMax counts two-byte units. DestByte has to be even to
  // keep the destination aligned; SourceByte may be odd.
  UINTN DestByte;
  UINTN DestMax;
  UINTN SourceByte;
  EFI_STATUS Expected;
};

TEST(Ucs2String, AsciiToUcs2RefusesOverlap) {
  // A destination at byte 0 with 8 units covers bytes 0 to 15, so a source at 16 is clear of it
  // and one at 15 is not. In front of a destination at byte 20, "abc" with its terminator fills
  // bytes 16 to 19; one byte later the terminator lands on byte 20.
  const WIDEN_OVERLAP_CASE Cases[] = {
      {0, 8, 16, EFI_SUCCESS},        // source right after the 16 capacity bytes
      {0, 8, 15, EFI_ACCESS_DENIED},  // first source byte on the last capacity byte
      {0, 8, 8, EFI_ACCESS_DENIED},   // source inside the capacity
      {20, 4, 16, EFI_SUCCESS},       // source terminator right before the destination
      {20, 4, 17, EFI_ACCESS_DENIED}, // source terminator on the first destination byte
  };
  for (const WIDEN_OVERLAP_CASE &Case : Cases) {
    alignas(2) UINT8 Arena[64];
    std::fill(std::begin(Arena), std::end(Arena), 0x5A);
    // Four bytes, so the terminator is copied too.
    std::memcpy(Arena + Case.SourceByte, "abc", 4);
    std::vector<UINT8> Before(std::begin(Arena), std::end(Arena));

    EFI_STATUS Status = AsciiToUcs2(reinterpret_cast<CHAR8 *>(Arena + Case.SourceByte),
                                    reinterpret_cast<CHAR16 *>(Arena + Case.DestByte), Case.DestMax);

    SCOPED_TRACE(testing::Message() << "dest byte " << Case.DestByte << ", source byte " << Case.SourceByte);
    EXPECT_EQ(Case.Expected, Status);
    if (Status == EFI_SUCCESS) {
      const CHAR16 *Result = reinterpret_cast<const CHAR16 *>(Arena + Case.DestByte);
      EXPECT_EQ(std::u16string(u"abc"), std::u16string(Result));
    } else {
      EXPECT_EQ(Before, std::vector<UINT8>(std::begin(Arena), std::end(Arena)));
    }
  }
}

// ---------------------------------------------------------------------------
TEST(Ucs2String, LengthCountsUnitsBeforeTheTerminator) {
  EXPECT_EQ(0u, Ucs2Length(nullptr));
  EXPECT_EQ(0u, Ucs2Length(u""));
  EXPECT_EQ(3u, Ucs2Length(u"abc"));
  // The count ends at the first terminator, even when the array goes on after it.
  EXPECT_EQ(1u, Ucs2Length(u"a\0bc"));
}

// The terminator lies at unit Limit + 4, out of reach, so the result is Limit and not the real
// length. A result of Limit therefore means that no terminator was found in the first Limit units.
TEST(Ucs2String, LengthStopsAtTheLimit) {
  std::vector<CHAR16> Text(Limit + 5, u'a');
  Text.back() = 0;
  EXPECT_EQ(Limit, Ucs2Length(Text.data()));

  // With the terminator in the last unit that is looked at, the length is still exact.
  Text[Limit - 1] = 0;
  EXPECT_EQ(Limit - 1, Ucs2Length(Text.data()));
}

// ---------------------------------------------------------------------------
struct EQUAL_CASE {
  const CHAR16 *Name;
  const CHAR16 *Expected;
  BOOLEAN Equal;
};

TEST(Ucs2String, EqualComparesWholeStrings) {
  const EQUAL_CASE Cases[] = {
      {u"BuildId", u"BuildId", TRUE},
      {u"", u"", TRUE},
      {u"BuildIdX", u"BuildId", FALSE},  // Expected is a prefix of Name
      {u"Build", u"BuildId", FALSE},     // Name is a prefix of Expected
      {u"buildId", u"BuildId", FALSE},   // exact case
      {u"BuildIe", u"BuildId", FALSE},   // the last unit differs
      {u"", u"BuildId", FALSE},
      {u"BuildId", u"", FALSE},
      {nullptr, u"BuildId", FALSE},
      {u"BuildId", nullptr, FALSE},
  };
  for (const EQUAL_CASE &Case : Cases) {
    // The trace prints lengths to tell the cases apart. Ucs2Length gives 0 for null, so the null
    // cases can be traced as well.
    SCOPED_TRACE(testing::Message() << "length " << Ucs2Length(Case.Name) << " against length "
                                    << Ucs2Length(Case.Expected));
    EXPECT_EQ(Case.Equal, Ucs2Equal(Case.Name, Case.Expected));
  }

  // The walk stops at the first difference: nothing past it is read.
  std::vector<CHAR16> Unterminated(4, u'B');
  Unterminated[1] = u'x';
  EXPECT_FALSE(Ucs2Equal(Unterminated.data(), u"BuildId"));
}

// ---------------------------------------------------------------------------
struct KEYWORD_CASE {
  const CHAR16 *Text;
  INTN Position;  // -1: not found
};

TEST(Ucs2String, FindOffsetKeyword) {
  // In the third case two parts of seven units each come before the keyword, so it starts at 14.
  // In "OFFSOFFSET" the first try fails at unit 4, which is itself the start of the real match, so
  // the search must not skip the units it has already compared. The first match wins, it needs no
  // separator in front, and letter case counts.
  const KEYWORD_CASE Cases[] = {
      {u"OFFSET", 0},
      {u"OFFSET=0&WIDTH=4", 0},
      {u"GUID=x&NAME=y&OFFSET", 14},
      {u"OFFSOFFSET", 4},
      {u"aOFFSETbOFFSET", 1},
      {u"offset", -1},
      {u"OFFSE", -1},
      {u"OFFSeT", -1},
      {u"", -1},
  };
  for (const KEYWORD_CASE &Case : Cases) {
    const CHAR16 *Found = FindOffsetKeyword(Case.Text);
    SCOPED_TRACE(testing::Message() << "case at position " << Case.Position << ", length "
                                    << Ucs2Length(Case.Text));
    if (Case.Position < 0) {
      EXPECT_EQ(nullptr, Found);
    } else {
      EXPECT_EQ(Case.Text + Case.Position, Found);
    }
  }
  // The cast selects the form for constant text; a bare nullptr would not say which form is meant.
  EXPECT_EQ(nullptr, FindOffsetKeyword(static_cast<const CHAR16 *>(nullptr)));

  // Searching writable text gives a writable pointer into the same array, here to unit 2, just
  // after "A&".
  CHAR16 Mutable[] = u"A&OFFSET=1";
  CHAR16 *Writable = FindOffsetKeyword(Mutable);
  EXPECT_EQ(Mutable + 2, Writable);
}

}  // namespace
