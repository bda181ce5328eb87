// ValueToUcs2: checks in order, width, fill, separators and cutting.
//
// Each case writes into a buffer pre-filled with a unit that is no
// terminator; a failure must leave all of it as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/Print.h"

namespace {

constexpr char16_t FillUnit = 0x5A5A;
constexpr UINTN ArenaUnits = 64;
constexpr INT64 Int64Min = (INT64)0x8000000000000000ull;

struct VALUE_CASE {
  UINTN Flags;
  INT64 Value;
  UINTN Width;
  UINTN BufferSize;  // bytes
  EFI_STATUS Status;
  const char16_t *Expected;  // null on failure
};

const VALUE_CASE ValueCases[] = {
    // Width cuts digits from the right
    {0, 12345, 4, 128, EFI_SUCCESS, u"1234"},
    {0, 12345, 0, 128, EFI_SUCCESS, u"12345"},
    {0, 12345, 5, 128, EFI_SUCCESS, u"12345"},
    {0, 12345, 9, 128, EFI_SUCCESS, u"12345"},
    {0, 0, 0, 128, EFI_SUCCESS, u"0"},
    {VALUE_LEFT, 7, 3, 128, EFI_SUCCESS, u"7"},
    // Sign
    {0, -42, 0, 128, EFI_SUCCESS, u"-42"},
    {0, -42, 2, 128, EFI_SUCCESS, u"-4"},
    {0, Int64Min, 0, 128, EFI_SUCCESS, u"-9223372036854775808"},
    // Hexadecimal; a negative value as its 64-bit pattern
    {VALUE_HEX, 11, 2, 128, EFI_SUCCESS, u"B"},
    {VALUE_HEX, 0xABCDEF, 0, 128, EFI_SUCCESS, u"ABCDEF"},
    {VALUE_HEX, -1, 0, 128, EFI_SUCCESS, u"FFFFFFFFFFFFFFFF"},
    {VALUE_HEX | VALUE_ZERO, 0x1A, 4, 128, EFI_SUCCESS, u"001A"},
    // Zero fill to the width
    {VALUE_ZERO, 5, 3, 128, EFI_SUCCESS, u"005"},
    {VALUE_ZERO, -5, 4, 128, EFI_SUCCESS, u"-005"},
    {VALUE_ZERO, 12345, 3, 128, EFI_SUCCESS, u"123"},
    {VALUE_ZERO, 5, 0, 128, EFI_SUCCESS, u"5"},
    {VALUE_ZERO, 5, 37, 128, EFI_SUCCESS, u"0000000000000000000000000000000000005"},
    // Separators; they drop the zero fill
    {VALUE_COMMA, 1234567, 0, 128, EFI_SUCCESS, u"1,234,567"},
    {VALUE_COMMA, 123, 0, 128, EFI_SUCCESS, u"123"},
    {VALUE_COMMA, -1234, 0, 128, EFI_SUCCESS, u"-1,234"},
    {VALUE_COMMA, 1234567, 5, 128, EFI_SUCCESS, u"1,234"},
    {VALUE_COMMA | VALUE_ZERO, 1234, 8, 128, EFI_SUCCESS, u"1,234"},
    {VALUE_COMMA, Int64Min, 0, 128, EFI_SUCCESS, u"-9,223,372,036,854,775,808"},
    // The buffer must hold Width characters and the terminator
    {0, 12345, 4, 9, EFI_BUFFER_TOO_SMALL, nullptr},
    {0, 12345, 4, 10, EFI_SUCCESS, u"1234"},
    {0, 5, 0, 3, EFI_BUFFER_TOO_SMALL, nullptr},
    {0, 5, 0, 4, EFI_SUCCESS, u"5"},
    {VALUE_ZERO, 5, 6, 13, EFI_BUFFER_TOO_SMALL, nullptr},
    {0, 5, 0, 2 * PRINT_MAX_CHARACTERS + 1, EFI_SUCCESS, u"5"},
    // Refused arguments, in the order they are checked
    {0, 5, 0, 2 * PRINT_MAX_CHARACTERS + 2, EFI_INVALID_PARAMETER, nullptr},
    {VALUE_COMMA | VALUE_HEX, 5, 0, 128, EFI_INVALID_PARAMETER, nullptr},
    {0x02, 5, 0, 128, EFI_INVALID_PARAMETER, nullptr},
    {0x100, 5, 0, 128, EFI_INVALID_PARAMETER, nullptr},
    {0, 5, 37, 128, EFI_SUCCESS, u"5"},
    {0, 5, 38, 128, EFI_INVALID_PARAMETER, nullptr},
    {0, 5, 38, 2, EFI_INVALID_PARAMETER, nullptr},
};

TEST(PrintValueToUcs2, EachCase) {
  for (const VALUE_CASE &Case : ValueCases) {
    SCOPED_TRACE(testing::Message() << "flags " << Case.Flags << " value " << Case.Value << " width "
                                    << Case.Width << " size " << Case.BufferSize);
    std::vector<char16_t> Arena(ArenaUnits, FillUnit);
    EXPECT_EQ(ValueToUcs2(Arena.data(), Case.BufferSize, Case.Flags, Case.Value, Case.Width), Case.Status);
    if (Case.Expected == nullptr) {
      EXPECT_EQ(Arena, std::vector<char16_t>(ArenaUnits, FillUnit));
      continue;
    }
    std::u16string Expected = Case.Expected;
    EXPECT_EQ(std::u16string(Arena.data()), Expected);
    for (UINTN Index = Expected.size() + 1; Index < ArenaUnits; Index++) {
      EXPECT_EQ(Arena[Index], FillUnit) << "written past the terminator at " << Index;
    }
  }
}

TEST(PrintValueToUcs2, NullBufferIsRefused) {
  EXPECT_EQ(ValueToUcs2(nullptr, 128, 0, 5, 0), EFI_INVALID_PARAMETER);
}

}  // namespace
