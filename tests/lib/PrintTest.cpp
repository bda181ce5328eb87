// The print engine, through its entry points.
//
// Every call writes into a buffer pre-filled with a fill byte that is no
// terminator: a case checks the text, that the returned count matches it,
// and that nothing past the given buffer size was touched.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/Print.h"
#include "platform/DevicePath.h"

namespace {

// Nonzero, so a missing terminator shows up as fill read into the text instead of passing for an
// end.
constexpr UINT8 FillByte = 0x5A;
// Upper limit for the BufferSize given to Ascii and Ucs2: the engine writes into an arena of this
// size, and the bytes from BufferSize up to here are the ones watched for stray writes.
constexpr UINTN ArenaBytes = 256;

// The text an ASCII call left, checked against its count and its buffer.
template <typename... ARGS>
std::string Ascii(UINTN BufferSize, const char *Format, ARGS... Args) {
  std::vector<char> Arena(ArenaBytes, (char)FillByte);
  UINTN Written = FormatAscii(Arena.data(), BufferSize, Format, Args...);
  // strnlen stops at the arena's end. Without a terminator the fill would count as text, and the
  // two checks that follow would fail.
  std::string Text(Arena.data(), strnlen(Arena.data(), ArenaBytes));
  EXPECT_EQ(Written, Text.size());
  // Strictly less, because the terminator needs a place of its own inside BufferSize.
  EXPECT_LT(Text.size(), BufferSize);
  for (UINTN Index = BufferSize; Index < ArenaBytes; Index++) {
    EXPECT_EQ((UINT8)Arena[Index], FillByte) << "written beyond the buffer at " << Index;
  }
  return Text;
}

// Chosen when the first argument is the format itself. The whole arena is the buffer here, so the
// check for stray writes has nothing left to look at.
template <typename... ARGS>
std::string Ascii(const char *Format, ARGS... Args) {
  return Ascii(ArenaBytes, Format, Args...);
}

// The same for a UCS-2 call; BufferSize counts bytes.
template <typename... ARGS>
std::u16string Ucs2(UINTN BufferSize, const char16_t *Format, ARGS... Args) {
  // 0x5A * 0x101 is 0x5A5A: both bytes of each unit equal FillByte, which lets the check below go
  // byte by byte.
  std::vector<char16_t> Arena(ArenaBytes / 2, (char16_t)(FillByte * 0x101));
  UINTN Written = FormatUcs2(Arena.data(), BufferSize, Format, Args...);
  std::u16string Text;
  for (UINTN Index = 0; Index < Arena.size() && Arena[Index] != 0; Index++) {
    Text.push_back(Arena[Index]);
  }
  // The count is in characters although BufferSize is in bytes.
  EXPECT_EQ(Written, Text.size());
  const UINT8 *Bytes = (const UINT8 *)Arena.data();
  // An odd size is rounded down to whole characters: with 9 the check starts at byte 8, so the odd
  // byte must stay untouched too.
  for (UINTN Index = (BufferSize / 2) * 2; Index < ArenaBytes; Index++) {
    EXPECT_EQ(Bytes[Index], FillByte) << "written beyond the buffer at " << Index;
  }
  return Text;
}

template <typename... ARGS>
std::u16string Ucs2(const char16_t *Format, ARGS... Args) {
  return Ucs2(ArenaBytes, Format, Args...);
}

// ---------------------------------------------------------------------------
// Numbers. Both arguments fill a whole slot; a directive without 'l' reads
// the low half of its slot.
struct NUMBER_CASE {
  const char *Format;
  // Where the format has a '*', this is the width or precision and Second is the number, as in
  // "%*d" with 4 and 42.
  UINT64 First;
  UINT64 Second;
  const char *Expected;
};

// Unsigned negation wraps by definition. Minus(42) is 0xFFFFFFFFFFFFFFD6, whose low half
// 0xFFFFFFD6 reads as -42 for "%d", while the whole slot reads as -42 for "%ld".
constexpr UINT64 Minus(UINT64 Value) { return 0 - Value; }
// Its magnitude does not fit in a signed 64-bit number, so a plain signed negation in the engine
// would overflow on this value.
constexpr UINT64 Int64Min = 0x8000000000000000ull;
constexpr UINT64 Uint64Max = ~0ull;

// Rules that differ from C's printf: hexadecimal is upper case and fills its width with zeros
// unless left-justified ("%4X" of 26 gives 001A); "%+u" drops the plus, but "% u" keeps the blank
// and "%+x" keeps the plus; a comma groups decimal digits, turns off zero fill and precision, and
// does nothing for "%x". As in C, a precision turns off zero fill, and precision 0 prints no digit
// for zero but keeps a requested sign.
const NUMBER_CASE NumberCases[] = {
    // Width, sign and justification
    {"%05d", 42, 0, "00042"},
    {"%5d", Minus(42), 0, "  -42"},
    {"%-5d|", Minus(42), 0, "-42  |"},
    {"%+d", 7, 0, "+7"},
    {"%+d", Minus(7), 0, "-7"},
    {"% d", 7, 0, " 7"},
    {"%+ d", 7, 0, "+7"},
    {"%05d", Minus(42), 0, "-0042"},
    {"%+05d", 7, 0, "+0007"},
    {"%-05d|", 42, 0, "42   |"},
    {"%05.1d", 42, 0, "   42"},
    {"%3d", 12345, 0, "12345"},
    // 32-bit arguments are the low half of the slot; 'l' reads all of it
    {"%d", 0, 0, "0"},
    {"%d", 0x80000000ull, 0, "-2147483648"},
    {"%d", 4294967296ull, 0, "0"},
    {"%ld", 4294967296ull, 0, "4294967296"},
    {"%Ld", Minus(5), 0, "-5"},
    {"%ld", Int64Min, 0, "-9223372036854775808"},
    {"%u", Minus(1), 0, "4294967295"},
    {"%lu", Uint64Max, 0, "18446744073709551615"},
    {"%+u", 5, 0, "5"},
    {"% u", 5, 0, " 5"},
    // Separators
    {"%,d", 1234567, 0, "1,234,567"},
    {"%,d", 123, 0, "123"},
    {"%,d", 1234, 0, "1,234"},
    {"%,d", Minus(1234), 0, "-1,234"},
    {"%,ld", Int64Min, 0, "-9,223,372,036,854,775,808"},
    {"%,lu", Uint64Max, 0, "18,446,744,073,709,551,615"},
    {"%,08d", 1234, 0, "   1,234"},
    {"%,.5d", 12, 0, "12"},
    {"%,x", 0x12345, 0, "12345"},
    // Hexadecimal
    {"%x", 255, 0, "FF"},
    {"%x", 0xabcdef, 0, "ABCDEF"},
    {"%08x", Minus(1), 0, "FFFFFFFF"},
    {"%x", Minus(1), 0, "FFFFFFFF"},
    {"%lx", Minus(1), 0, "FFFFFFFFFFFFFFFF"},
    {"%016LX", 26, 0, "000000000000001A"},
    {"%4X", 26, 0, "001A"},
    {"%-4X|", 26, 0, "1A  |"},
    {"%+x", 255, 0, "+FF"},
    // Precision
    {"%.0d", 0, 0, ""},
    {"%+.0d", 0, 0, "+"},
    {"%5.0d|", 0, 0, "     |"},
    {"%.0d", 3, 0, "3"},
    {"%.3d", 5, 0, "005"},
    {"%.3d", Minus(5), 0, "-005"},
    {"%5.3d", 7, 0, "  007"},
    {"%.3x", 10, 0, "00A"},
    // Width and precision from arguments
    {"%*d", 4, 42, "  42"},
    {"%-*d|", 4, 42, "42  |"},
    {"%.*d", 3, 7, "007"},
    {"%0*d", 5, 42, "00042"},
    {"%0*d", 0, 0, "0"},
    // Numbers among text
    {"a%db%dc", 1, 2, "a1b2c"},
};

TEST(PrintNumber, FormatsEachCase) {
  for (const NUMBER_CASE &Case : NumberCases) {
    SCOPED_TRACE(Case.Format);
    // Both values are passed each time; a format with a single directive leaves the second unread,
    // which varargs allow.
    EXPECT_EQ(Ascii(Case.Format, Case.First, Case.Second), Case.Expected);
  }
}

TEST(PrintNumber, PointerIsUpperHexWithoutSign) {
  const VOID *Pointer = (const VOID *)(UINTN)0x1234;
  EXPECT_EQ(Ascii("%p", Pointer), "1234");
  EXPECT_EQ(Ascii("%8p", Pointer), "00001234");
  // Both sign flags are dropped for a pointer, whereas "%+x" keeps the plus.
  EXPECT_EQ(Ascii("%+ 8p", Pointer), "00001234");
  EXPECT_EQ(Ascii("%-8p|", Pointer), "1234    |");
  // The low 32 bits are zero, so reading half the slot would print just 0.
  EXPECT_EQ(Ascii("%p", (const VOID *)(UINTN)0xFEDCBA9800000000ull), "FEDCBA9800000000");
}

// ---------------------------------------------------------------------------
// Strings and characters
struct STRING_CASE {
  const char *Format;
  // May be null; the engine then prints a placeholder text.
  const char *Argument;
  const char *Expected;
};

// For strings a precision is both a cut and a minimum: "%.3a" shortens abcdef to abc, while "%.5a"
// pads abc to five places on the left. A precision without digits counts as 0, the zero flag still
// pads with blanks, and the null placeholder is cut like any other string.
const STRING_CASE AsciiStringCases[] = {
    {"%a", "abc", "abc"},
    {"%a", "", ""},
    {"%5a", "abc", "  abc"},
    {"%-5a|", "abc", "abc  |"},
    {"%3a|", "", "   |"},
    {"%05a", "ab", "   ab"},
    {"%.3a", "abcdef", "abc"},
    {"%.5a", "abc", "  abc"},
    {"%.a", "abc", ""},
    {"%6.2a|", "abc", "    ab|"},
    {"%a", nullptr, "<null string>"},
    {"%.4a", nullptr, "<nul"},
    {"[%a]", "x y", "[x y]"},
};

TEST(PrintString, AsciiArgument) {
  for (const STRING_CASE &Case : AsciiStringCases) {
    SCOPED_TRACE(Case.Format);
    EXPECT_EQ(Ascii(Case.Format, Case.Argument), Case.Expected);
  }
}

TEST(PrintString, Ucs2Argument) {
  EXPECT_EQ(Ascii("%s", u"abc"), "abc");
  EXPECT_EQ(Ascii("%S", u"abc"), "abc");
  EXPECT_EQ(Ascii("%.2s", u"abc"), "ab");
  EXPECT_EQ(Ascii("%-4s|", u"ab"), "ab  |");
  EXPECT_EQ(Ascii("%s", (const char16_t *)nullptr), "<null string>");
  // U+263A does not fit in one byte, so it survives only if the character is never narrowed on the
  // way.
  EXPECT_EQ(Ucs2(u"%s", u"\u263A!"), u"\u263A!");
}

// Into ASCII output a UCS-2 character keeps its low byte; into UCS-2 output
// an ASCII character gets a zero high byte, whatever its top bit.
TEST(PrintString, CharactersConvertToTheOutputWidth) {
  // 0x0141 and 0x0142 have the low bytes 0x41 and 0x42, which are A and B.
  EXPECT_EQ(Ascii("%s", u"\u0141\u0142"), "AB");
  // Where char is signed, 0xE9 is negative; widening it with its sign would give 0xFFE9 instead of
  // 0x00E9.
  EXPECT_EQ(Ucs2(u"%a", "\xE9z"), u"\u00E9z");

  char16_t Wide[8];
  // Output and format widths are chosen separately: here the format is ASCII and the output UCS-2,
  // so the literal 0xE9 in the format has to be widened without its sign as well.
  EXPECT_EQ(FormatWithFlags(Wide, 8, FORMAT_UCS2_OUTPUT, "\xE9%a", "b"), 2u);
  EXPECT_EQ(std::u16string(Wide), u"\u00E9b");

  char Narrow[8];
  // The reverse mix: a literal character of the UCS-2 format is narrowed in the same way as one
  // from the argument.
  EXPECT_EQ(FormatWithFlags(Narrow, 8, FORMAT_UCS2_FORMAT, u"\u0141%s", u"\u0142"), 2u);
  EXPECT_EQ(std::string(Narrow), "AB");
}

// With a precision the string is read no further than the precision, so
// one without a terminator is safe. The text ends at a page with no access.
TEST(PrintString, PrecisionBoundsTheReadOfTheArgument) {
  UINTN Page = (UINTN)sysconf(_SC_PAGESIZE);
  UINT8 *Pages = (UINT8 *)mmap(nullptr, 2 * Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(Pages, MAP_FAILED);
  // The second page becomes a trap: any read from it faults and ends the test program.
  ASSERT_EQ(mprotect(Pages + Page, Page, PROT_NONE), 0);
  // The three letters occupy the last bytes of the readable page, so looking at Text[3] even once,
  // for instance to find a terminator, would hit the trap.
  char *Text = (char *)Pages + Page - 3;
  memcpy(Text, "abc", 3);
  EXPECT_EQ(Ascii("%.3a|", Text), "abc|");
  EXPECT_EQ(Ascii("%.*a|", (UINTN)3, Text), "abc|");
  munmap(Pages, 2 * Page);
}

TEST(PrintString, CharacterIsTheLowSixteenBits) {
  EXPECT_EQ(Ascii("%c", 'x'), "x");
  EXPECT_EQ(Ascii("%3c", 'x'), "  x");
  EXPECT_EQ(Ascii("%-3c|", 'x'), "x  |");
  // 0x12345 loses everything above sixteen bits and leaves 0x2345.
  EXPECT_EQ(Ucs2(u"%c", 0x12345u), u"\u2345");
  // Cut twice: 0x263A fits in sixteen bits, and its low byte 0x3A is the colon.
  EXPECT_EQ(Ascii("%c", 0x263Au), ":");
}

// ---------------------------------------------------------------------------
// Directive syntax: literal conversions, unfinished directives, line ends
struct TEXT_CASE {
  const char *Format;
  const char *Expected;
};

// An unknown conversion prints its own character, padded to the width. A format that ends inside a
// directive prints nothing for it. A line feed becomes CR LF, and either order of the pair gives
// one line end, so "\n\r\n" is a pair plus a lone line feed and gives two. A lone CR stays. A line
// end inside a directive acts as if the directive were not there, and its width is ignored.
const TEXT_CASE SyntaxCases[] = {
    {"%%", "%"},
    {"100%%!", "100%!"},
    {"%q", "q"},
    {"%3%", "  %"},
    {"%-3q|", "q  |"},
    {"ab%", "ab"},
    {"ab%5", "ab"},
    {"ab%-l", "ab"},
    {"ab%.", "ab"},
    {"a\nb", "a\r\nb"},
    {"a\n\rb", "a\r\nb"},
    {"a\r\nb", "a\r\nb"},
    {"a\rb", "a\rb"},
    {"a\n\nb", "a\r\n\r\nb"},
    {"a\r\rb", "a\r\rb"},
    {"a\n\r\nb", "a\r\n\r\nb"},
    {"\n", "\r\n"},
    {"a%\nb", "a\r\nb"},
    {"a%\n\rb", "a\r\nb"},
    {"a%\rb", "a\rb"},
    {"a%\r\nb", "a\r\nb"},
    {"a%5\nb", "a\r\nb"},
};

TEST(PrintSyntax, FormatsEachCase) {
  for (const TEXT_CASE &Case : SyntaxCases) {
    SCOPED_TRACE(Case.Format);
    EXPECT_EQ(Ascii(Case.Format), Case.Expected);
  }
}

TEST(PrintSyntax, LineEndsInUcs2) {
  // The CR is the last character of the format, so the look at what follows it meets the
  // terminator.
  EXPECT_EQ(Ucs2(u"a\nb\r"), u"a\r\nb\r");
}

// ---------------------------------------------------------------------------
// GUIDs, times and statuses
TEST(PrintGuid, UpperCaseInGroups) {
  EXPECT_EQ(Ascii("%g", &gEfiDevicePathProtocolGuid), "09576E91-6D3F-11D2-8E39-00A0C969723B");
  EXPECT_EQ(Ucs2(u"%g", &gEfiDevicePathProtocolGuid), u"09576E91-6D3F-11D2-8E39-00A0C969723B");

  // Top bits are set in all three numeric fields and in some of the bytes, so any sign extension
  // would print extra digits; bytes such as 0x01 check the leading zero.
  const EFI_GUID HighBits = {0x89ABCDEF, 0xFEDC, 0x8001, {0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x80}};
  EXPECT_EQ(Ascii("%g", &HighBits), "89ABCDEF-FEDC-8001-FF01-020304050680");
  // The text is 36 characters long, so width 38 adds two blanks on the left.
  EXPECT_EQ(Ascii("[%38g]", &HighBits), "[  89ABCDEF-FEDC-8001-FF01-020304050680]");
  EXPECT_EQ(Ascii("%g", (const EFI_GUID *)nullptr), "<null guid>");
}

TEST(PrintTime, DateThenTwoBlanksThenTime) {
  EFI_TIME Time = {};
  Time.Year = 2017;
  Time.Month = 3;
  Time.Day = 21;
  Time.Hour = 14;
  Time.Minute = 5;
  // Does not appear in the output: the format stops at minutes.
  Time.Second = 59;
  EXPECT_EQ(Ascii("%t", &Time), "03/21/2017  14:05");
  EXPECT_EQ(Ucs2(u"%t", &Time), u"03/21/2017  14:05");

  // Fields are printed as they are, without a range check. Two digits are a minimum, not a limit,
  // so 255 takes three places and shifts what follows.
  Time.Year = 65535;
  Time.Month = 255;
  Time.Day = 255;
  Time.Hour = 255;
  Time.Minute = 255;
  EXPECT_EQ(Ascii("%t", &Time), "255/255/65535  255:255");
  EXPECT_EQ(Ascii("%t", (const EFI_TIME *)nullptr), "<null time>");
}

struct STATUS_CASE {
  EFI_STATUS Status;
  const char *Expected;
};

// Codes without a name print as eight hex digits of the low half, without the error bit:
// ENCODE_ERROR(34) gives 00000022. The lookup must use the whole value, since 0x100000001 has the
// low half of a named warning and still prints as a number. ENCODE_ERROR(0) is likewise not
// Success.
const STATUS_CASE StatusCases[] = {
    {EFI_SUCCESS, "Success"},
    {EFI_WARN_UNKNOWN_GLYPH, "Warning Unknown Glyph"},
    {EFI_WARN_BUFFER_TOO_SMALL, "Warning Buffer Too Small"},
    {EFI_WARN_STALE_DATA, "Warning Stale Data"},
    {6, "00000006"},
    {0x100000001ull, "00000001"},
    {EFI_LOAD_ERROR, "Load Error"},
    {EFI_BUFFER_TOO_SMALL, "Buffer Too Small"},
    {EFI_VOLUME_CORRUPTED, "Volume Corrupt"},
    {EFI_MEDIA_CHANGED, "Media changed"},
    {EFI_NOT_FOUND, "Not Found"},
    {EFI_NO_MAPPING, "No mapping"},
    {EFI_TIMEOUT, "Time out"},
    {EFI_END_OF_MEDIA, "End of Media"},
    {ENCODE_ERROR(29), "Reserved (29)"},
    {ENCODE_ERROR(30), "Reserved (30)"},
    {EFI_END_OF_FILE, "End of File"},
    {EFI_COMPROMISED_DATA, "Compromised Data"},
    {ENCODE_ERROR(0), "00000000"},
    {ENCODE_ERROR(34), "00000022"},
    {ENCODE_ERROR(0x100000001ull), "00000001"},
    {ENCODE_ERROR(0x7FFFFFFFull), "7FFFFFFF"},
};

TEST(PrintStatus, ByNameOrInHex) {
  for (const STATUS_CASE &Case : StatusCases) {
    SCOPED_TRACE(Case.Expected);
    EXPECT_EQ(Ascii("%r", Case.Status), Case.Expected);
  }
}

// ---------------------------------------------------------------------------
// Cutting short and refusing
TEST(PrintBuffer, Ucs2SizeCountsBytes) {
  // Eight bytes hold four characters, one of them the terminator; size 2 has room for the
  // terminator alone.
  EXPECT_EQ(Ucs2(8, u"abcdef"), u"abc");
  EXPECT_EQ(Ucs2(9, u"abcdef"), u"abc");
  EXPECT_EQ(Ucs2(2, u"abcdef"), u"");
}

TEST(PrintBuffer, LongTextIsCutAndTerminated) {
  // The count is that of the text left in the buffer, 4 here, not the 6 that C's snprintf would
  // report; Ascii checks this on each call.
  EXPECT_EQ(Ascii(5, "%d", 123456), "1234");
  EXPECT_EQ(Ascii(5, "ab%5d", 1), "ab  ");
  EXPECT_EQ(Ascii(5, "%-8d|", 1), "1   ");
  // A cut can fall between the CR and the LF of one line end.
  EXPECT_EQ(Ascii(4, "ab\ncd"), "ab\r");
  EXPECT_EQ(Ascii(2, "%g", &gEfiDevicePathProtocolGuid), "0");
  EXPECT_EQ(Ascii(1, "abc"), "");
}

// Widths and precisions beyond any buffer are held in range.
TEST(PrintBuffer, HugeWidthsAndPrecisionsStopAtTheBuffer) {
  // All bits set would be -1 as a signed number, which C's printf takes as a request to
  // left-justify. Here it must stay a huge width, so blanks fill all seven places and the digit is
  // cut off.
  EXPECT_EQ(Ascii(8, "%*d", ~(UINTN)0, 1), "       ");
  EXPECT_EQ(Ascii(8, "%.*d", ~(UINTN)0, 1), "0000000");
  // A precision above the string's length pads on the left, so abc itself lies beyond the cut.
  EXPECT_EQ(Ascii(8, "%.*a", ~(UINTN)0, "abc"), "       ");
  // The number has more digits than 64 bits can hold, so the parser must limit it while reading; a
  // wrapped value could come out small.
  EXPECT_EQ(Ascii(8, "%99999999999999999999999d|", 1), "       ");
  EXPECT_EQ(Ascii(8, "%.99999999999999999999999a|", "abc"), "       ");
}

TEST(PrintBuffer, RefusedCallsWriteNothing) {
  char Buffer[16];
  memset(Buffer, FillByte, sizeof(Buffer));
  // Zero is also the count of an empty text, so only the untouched fill below shows that a call
  // was refused: a refusal writes no terminator.
  EXPECT_EQ(FormatAscii(nullptr, 16, "abc"), 0u);
  EXPECT_EQ(FormatAscii(Buffer, 16, nullptr), 0u);
  EXPECT_EQ(FormatAscii(Buffer, 0, "abc"), 0u);
  // One byte cannot hold even a UCS-2 terminator, so this counts as no buffer at all.
  EXPECT_EQ(FormatUcs2((CHAR16 *)Buffer, 1, u"abc"), 0u);
  EXPECT_EQ(FormatWithFlags(Buffer, 16, 0, nullptr), 0u);
  for (char Byte : Buffer) {
    EXPECT_EQ((UINT8)Byte, FillByte);
  }
}

TEST(PrintBuffer, SizeLimitIsOneMillionCharacters) {
  // One character more than the limit, so that the refused size is true of the buffer and the test
  // stays within its memory either way.
  std::vector<char> Large(PRINT_MAX_CHARACTERS + 1, (char)FillByte);
  EXPECT_EQ(FormatAscii(Large.data(), PRINT_MAX_CHARACTERS + 1, "abc"), 0u);
  EXPECT_EQ((UINT8)Large[0], FillByte);
  EXPECT_EQ(FormatAscii(Large.data(), PRINT_MAX_CHARACTERS, "abc"), 3u);
  EXPECT_STREQ(Large.data(), "abc");

  std::vector<char16_t> Wide(PRINT_MAX_CHARACTERS + 1, u'x');
  EXPECT_EQ(FormatUcs2(Wide.data(), 2 * PRINT_MAX_CHARACTERS + 2, u"abc"), 0u);
  EXPECT_EQ(Wide[0], u'x');
  // The odd byte is rounded away, leaving exactly the limit, which is accepted; one byte more
  // makes another whole character and is refused above.
  EXPECT_EQ(FormatUcs2(Wide.data(), 2 * PRINT_MAX_CHARACTERS + 1, u"abc"), 3u);
  EXPECT_EQ(std::u16string(Wide.data()), u"abc");
}

TEST(PrintBuffer, FormatLimitIsOneMillionCharacters) {
  char Buffer[16];
  memset(Buffer, FillByte, sizeof(Buffer));
  // The limit includes the terminator: this many letters is one too many, and one letter fewer is
  // the longest format accepted.
  std::string TooLong(PRINT_MAX_CHARACTERS, 'a');
  EXPECT_EQ(FormatAscii(Buffer, sizeof(Buffer), TooLong.c_str()), 0u);
  EXPECT_EQ((UINT8)Buffer[0], FillByte);
  std::string Longest(PRINT_MAX_CHARACTERS - 1, 'a');
  // Accepted, then cut to the 15 characters that fit before the terminator.
  EXPECT_EQ(Ascii(16, Longest.c_str()), std::string(15, 'a'));

  std::u16string WideTooLong(PRINT_MAX_CHARACTERS, u'a');
  EXPECT_EQ(FormatUcs2((CHAR16 *)Buffer, sizeof(Buffer), WideTooLong.c_str()), 0u);
  EXPECT_EQ((UINT8)Buffer[0], FillByte);
  std::u16string WideLongest(PRINT_MAX_CHARACTERS - 1, u'a');
  EXPECT_EQ(Ucs2(8, WideLongest.c_str()), u"aaa");
}

TEST(PrintBuffer, ReturnsCharactersNotBytes) {
  char16_t Buffer[16];
  // Four characters take eight bytes, so a byte count would return 8.
  EXPECT_EQ(FormatUcs2(Buffer, sizeof(Buffer), u"%a=%d", "ab", 5), 4u);
  EXPECT_EQ(std::u16string(Buffer), u"ab=5");
}

// ---------------------------------------------------------------------------
TEST(PrintFillChars, WritesCountCharactersUpToEnd) {
  UINT8 Buffer[8];
  memset(Buffer, FillByte, sizeof(Buffer));
  // The result points just past the last character written, ready for the next write.
  EXPECT_EQ(FillChars(Buffer, Buffer + 8, 3, 'x', 1), Buffer + 3);
  // Comparing a fourth byte proves that nothing followed the three characters.
  EXPECT_EQ(memcmp(Buffer, "xxx\x5A", 4), 0);

  memset(Buffer, FillByte, sizeof(Buffer));
  EXPECT_EQ(FillChars(Buffer, Buffer + 8, 2, 0x1234, 2), Buffer + 4);
  // Two-byte characters are stored low byte first.
  EXPECT_EQ(memcmp(Buffer, "\x34\x12\x34\x12\x5A", 5), 0);

  memset(Buffer, FillByte, sizeof(Buffer));
  // End is exclusive and wins over the count: 10 are asked for, 4 fit.
  EXPECT_EQ(FillChars(Buffer, Buffer + 4, 10, 'y', 1), Buffer + 4);
  EXPECT_EQ(memcmp(Buffer, "yyyy\x5A", 5), 0);
}

TEST(PrintFillChars, WritesNothingWhenNothingFits) {
  UINT8 Buffer[8];
  memset(Buffer, FillByte, sizeof(Buffer));
  EXPECT_EQ(FillChars(Buffer, Buffer + 8, 0, 'x', 1), Buffer);
  EXPECT_EQ(FillChars(Buffer, Buffer + 8, -2, 'x', 1), Buffer);
  EXPECT_EQ(FillChars(Buffer, Buffer, 3, 'x', 1), Buffer);
  // Only one and two bytes per character are used elsewhere here; a width of 3 writes nothing and
  // returns the start.
  EXPECT_EQ(FillChars(Buffer, Buffer + 8, 3, 'x', 3), Buffer);
  // Half a two-byte character is never written.
  EXPECT_EQ(FillChars(Buffer + 4, Buffer + 7, 3, 0x4142, 2), Buffer + 6);
  // The buffer was not refilled between calls, so the untouched bytes also prove that the four
  // calls above wrote nothing.
  EXPECT_EQ(memcmp(Buffer, "\x5A\x5A\x5A\x5A\x42\x41\x5A\x5A", 8), 0);
}

}  // namespace
