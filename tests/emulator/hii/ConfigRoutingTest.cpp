// The emulated HII Config Routing protocol: BlockToConfig and ConfigToBlock
// (byte order of VALUE, several blocks, malformed strings and where Progress
// stops, blocks past the end), and the routing of ExtractConfig,
// RouteConfig and ExportConfig to a driver's Config Access instance by PATH.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "content/compiler/FormDecoder.h"
#include "emulator/hii/ConfigRouting.h"
#include "tests/emulator/HiiFormFixture.h"

namespace emu_test {
namespace {

// A header that names no store of the fixture: the conversions never look
// at it.
const std::u16string kHeader = u"GUID=ce9e3bfbba4a3349b49db4d67d892351&NAME=00530065007400750070&PATH=0104";

// Rest has to be a suffix of Whole, since the subtraction looks at lengths alone: with 90
// characters in Whole and 17 in Rest the index is 73. An empty Rest gives the index of the
// terminating null, which is where Progress stands after a complete conversion.
std::size_t ProgressIndex(const std::u16string &Whole, const std::u16string &Rest) { return Whole.size() - Rest.size(); }

// ---------------------------------------------------------------------------
// BlockToConfig

struct ToConfigCase {
  // Becomes the last part of the test's name, so it must be unique within the table and made of
  // letters, digits and underscores, as gtest requires.
  const char *Name;
  std::u16string Request;
  std::vector<UINT8> Block;
  EFI_STATUS Status;
  std::u16string Config;  // on success
  std::u16string Rest;    // the part of Request from *Progress on
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ToConfigCase. Without it a failing case would be printed as a dump of the object's bytes.
void PrintTo(const ToConfigCase &Case, std::ostream *Out) { *Out << Case.Name; }

// Bytes 0 to 2 read as the number 1 with the low byte first, so a wrong byte order would give
// 010000 instead of 000001. Bytes 3 to 5 are different from each other and need letter digits,
// which shows both their order and the case of the output: efcdab.
const std::vector<UINT8> kBytes = {0x01, 0x00, 0x00, 0xAB, 0xCD, 0xEF};

// Each byte equals its own offset, so an expected VALUE can be read off the request: OFFSET=0A
// with WIDTH=2 takes bytes 0a and 0b and prints them as 0b0a. The cast would start again from 0
// after 256 bytes.
std::vector<UINT8> Counting(std::size_t Size) {
  std::vector<UINT8> Bytes(Size);
  for (std::size_t Index = 0; Index < Size; Index++) {
    Bytes[Index] = (UINT8)Index;
  }
  return Bytes;
}

// Rest is written out by hand for each case. For a refused block it begins at the ampersand before
// that block's OFFSET, not at the element that is wrong, and blocks converted earlier are left out
// of it. When the header itself is refused, Rest is the whole request.
std::vector<ToConfigCase> ToConfigCases() {
  const std::u16string H = kHeader;
  // Two kinds of failure are kept apart: a well-formed block outside the buffer gives
  // EFI_DEVICE_ERROR, a malformed one EFI_INVALID_PARAMETER. OFFSET=ffffffffffffffff with WIDTH=2
  // belongs to the first kind, although the 64-bit sum wraps to 1 and a plain check of the sum
  // against the size 6 would let it pass. One more digit, 10000000000000000, no longer fits 64
  // bits and belongs to the second.
  return {
      {"ValueDigitsRunFromTheLastByteToTheFirst", H + u"&OFFSET=0&WIDTH=3", kBytes, EFI_SUCCESS,
       H + u"&OFFSET=0&WIDTH=3&VALUE=000001", u""},
      {"SeveralBlocks", H + u"&OFFSET=0&WIDTH=1&OFFSET=3&WIDTH=0003", kBytes, EFI_SUCCESS,
       H + u"&OFFSET=0&WIDTH=1&VALUE=01&OFFSET=3&WIDTH=0003&VALUE=efcdab", u""},
      {"DigitsComeBackInLowerCase", H + u"&OFFSET=0A&WIDTH=2", Counting(16), EFI_SUCCESS,
       H + u"&OFFSET=0a&WIDTH=2&VALUE=0b0a", u""},
      {"LeadingZerosDoNotCountTowardsTheLimit", H + u"&OFFSET=00000000000000000000&WIDTH=0000000000000000001",
       kBytes, EFI_SUCCESS, H + u"&OFFSET=00000000000000000000&WIDTH=0000000000000000001&VALUE=01", u""},
      {"HeaderAloneConvertsToItself", H, kBytes, EFI_SUCCESS, H, u""},
      {"WidthPastTheEnd", H + u"&OFFSET=4&WIDTH=3", kBytes, EFI_DEVICE_ERROR, u"", u"&OFFSET=4&WIDTH=3"},
      {"OffsetPastTheEndAfterAGoodBlock", H + u"&OFFSET=0&WIDTH=1&OFFSET=6&WIDTH=1", kBytes, EFI_DEVICE_ERROR, u"",
       u"&OFFSET=6&WIDTH=1"},
      {"OffsetAndWidthWrappingAround", H + u"&OFFSET=ffffffffffffffff&WIDTH=2", kBytes, EFI_DEVICE_ERROR, u"",
       u"&OFFSET=ffffffffffffffff&WIDTH=2"},
      {"NumberBeyondSixtyFourBits", H + u"&OFFSET=10000000000000000&WIDTH=1", kBytes, EFI_INVALID_PARAMETER, u"",
       u"&OFFSET=10000000000000000&WIDTH=1"},
      {"ZeroWidth", H + u"&OFFSET=0&WIDTH=0", kBytes, EFI_INVALID_PARAMETER, u"", u"&OFFSET=0&WIDTH=0"},
      {"MissingWidth", H + u"&OFFSET=0&WIDTH=1&OFFSET=1", kBytes, EFI_INVALID_PARAMETER, u"", u"&OFFSET=1"},
      {"EmptyNumber", H + u"&OFFSET=&WIDTH=1", kBytes, EFI_INVALID_PARAMETER, u"", u"&OFFSET=&WIDTH=1"},
      {"NonHexDigit", H + u"&OFFSET=0&WIDTH=1g", kBytes, EFI_INVALID_PARAMETER, u"", u"&OFFSET=0&WIDTH=1g"},
      {"UnknownElementAfterABlock", H + u"&OFFSET=0&WIDTH=1&LABEL=1", kBytes, EFI_INVALID_PARAMETER, u"",
       u"&LABEL=1"},
      {"ValueInARequest", H + u"&OFFSET=0&WIDTH=1&VALUE=01", kBytes, EFI_INVALID_PARAMETER, u"", u"&VALUE=01"},
      {"NoGuidAtTheStart", u"NAME=0041&PATH=00&OFFSET=0&WIDTH=1", kBytes, EFI_INVALID_PARAMETER, u"",
       u"NAME=0041&PATH=00&OFFSET=0&WIDTH=1"},
      {"EmptyString", u"", kBytes, EFI_INVALID_PARAMETER, u"", u""},
  };
}

class BlockToConfigTable : public EmulatorTest, public ::testing::WithParamInterface<ToConfigCase> {};

// Runs each row through one call and checks the status, the place of Progress and the ownership of
// Config together, so a row that fails must also show that no string was handed out.
TEST_P(BlockToConfigTable, ConvertsOrStopsAtTheFirstBlockItCannotTake) {
  const ToConfigCase &Case = GetParam();
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing = emu::ConfigRoutingProtocol();
  // The call takes a pointer to non-const characters and sets Progress to a place inside the same
  // string. The copy gives it writable storage that stays in place until Progress has been
  // compared.
  std::u16string Request = Case.Request;
  EFI_STRING Config = nullptr;
  EFI_STRING Progress = nullptr;
  EXPECT_EQ(Case.Status, Routing->BlockToConfig(Routing, Request.data(), Case.Block.data(), Case.Block.size(),
                                                &Config, &Progress));
  // Compares addresses, not text: Progress must point into the caller's own string. On success
  // Rest is empty, so the address is that of the terminating null.
  EXPECT_EQ(Progress, Request.data() + ProgressIndex(Request, Case.Rest));
  if (Case.Status == EFI_SUCCESS) {
    // Has to stop the test on null, because the next line reads the string.
    ASSERT_NE(Config, nullptr);
    EXPECT_EQ(emu::Ucs2View(Config), Case.Config);
    EXPECT_EQ(EFI_SUCCESS, BS->FreePool(Config));
  } else {
    EXPECT_EQ(Config, nullptr);
  }
}

// The lambda replaces gtest's numbered suffixes with the Name of the row, so a failing case can be
// picked by name in a test filter.
INSTANTIATE_TEST_SUITE_P(Cases, BlockToConfigTable, ::testing::ValuesIn(ToConfigCases()),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------
// ConfigToBlock

struct ToBlockCase {
  const char *Name;
  std::u16string Response;
  EFI_STATUS Status;
  std::vector<UINT8> Block;  // the six bytes afterwards; they start as EE
  // On success this is one past the furthest byte written, so OFFSET=4 with WIDTH=2 gives 6 and a
  // header without blocks gives 0. EFI_INVALID_PARAMETER leaves the 6 that was passed in, and
  // EFI_BUFFER_TOO_SMALL reports the size that would have been enough, 5 + 2 = 7.
  UINTN BlockSize;           // *BlockSize afterwards
  std::u16string Rest;
};

void PrintTo(const ToBlockCase &Case, std::ostream *Out) { *Out << Case.Name; }

// Fill value that shows which bytes were written. No VALUE in the table contains the byte EE; a
// new row should keep to that, or a written byte could pass for an untouched one.
constexpr UINT8 E = 0xEE;

// The rows pin down a difference between two failures that both come after a good first block. If
// the second block is malformed, the first one's 11 is already in the buffer; if the second block
// is well formed but ends past the buffer, nothing is written at all and the needed size comes
// back.
std::vector<ToBlockCase> ToBlockCases() {
  const std::u16string H = kHeader;
  const std::vector<UINT8> Untouched = {E, E, E, E, E, E};
  // VALUE is read as a number and stored with the low byte first. The three digits 123 with
  // WIDTH=2 are taken as 0123 and give the bytes 23 01, and the single digit 5 with WIDTH=3 gives
  // 05 00 00. Extra digits are refused even when the number would fit: 0100 does not go into one
  // byte, and nothing is cut off.
  return {
      {"ValueDigitsGiveTheBytesFromTheLastToTheFirst", H + u"&OFFSET=0&WIDTH=3&VALUE=000001", EFI_SUCCESS,
       {0x01, 0x00, 0x00, E, E, E}, 3, u""},
      {"SeveralBlocks", H + u"&OFFSET=0&WIDTH=1&VALUE=7f&OFFSET=4&WIDTH=2&VALUE=BEEF", EFI_SUCCESS,
       {0x7F, E, E, E, 0xEF, 0xBE}, 6, u""},
      {"OddDigitCountReadsAsALeadingZero", H + u"&OFFSET=1&WIDTH=2&VALUE=123", EFI_SUCCESS,
       {E, 0x23, 0x01, E, E, E}, 3, u""},
      {"FewerDigitsThanTheWidth", H + u"&OFFSET=0&WIDTH=3&VALUE=5", EFI_SUCCESS, {0x05, 0x00, 0x00, E, E, E}, 3, u""},
      {"HeaderAloneWritesNothing", H, EFI_SUCCESS, Untouched, 0, u""},
      {"StopsAtAFurtherResponse", H + u"&OFFSET=0&WIDTH=1&VALUE=11&GUID=00&ALTCFG=0000&OFFSET=1&WIDTH=1&VALUE=22",
       EFI_SUCCESS, {0x11, E, E, E, E, E}, 1, u"&GUID=00&ALTCFG=0000&OFFSET=1&WIDTH=1&VALUE=22"},
      {"MoreDigitsThanTheWidth", H + u"&OFFSET=0&WIDTH=1&VALUE=0100", EFI_INVALID_PARAMETER, Untouched, 6,
       u"&OFFSET=0&WIDTH=1&VALUE=0100"},
      {"MalformedBlockLeavesTheOnesBeforeItWritten", H + u"&OFFSET=0&WIDTH=1&VALUE=11&OFFSET=1&WIDTH=1",
       EFI_INVALID_PARAMETER, {0x11, E, E, E, E, E}, 6, u"&OFFSET=1&WIDTH=1"},
      {"EmptyValue", H + u"&OFFSET=0&WIDTH=1&VALUE=", EFI_INVALID_PARAMETER, Untouched, 6, u"&OFFSET=0&WIDTH=1&VALUE="},
      {"ZeroWidth", H + u"&OFFSET=0&WIDTH=0&VALUE=00", EFI_INVALID_PARAMETER, Untouched, 6,
       u"&OFFSET=0&WIDTH=0&VALUE=00"},
      {"BlockNoBufferCanHold", H + u"&OFFSET=ffffffffffffffff&WIDTH=2&VALUE=0000", EFI_INVALID_PARAMETER, Untouched,
       6, u"&OFFSET=ffffffffffffffff&WIDTH=2&VALUE=0000"},
      {"WidthPastTheEndWritesNothingAndTellsTheSize",
       H + u"&OFFSET=0&WIDTH=1&VALUE=11&OFFSET=5&WIDTH=2&VALUE=2222", EFI_BUFFER_TOO_SMALL, Untouched, 7,
       u"&OFFSET=5&WIDTH=2&VALUE=2222"},
      {"NoGuidAtTheStart", u"OFFSET=0&WIDTH=1&VALUE=11", EFI_INVALID_PARAMETER, Untouched, 6,
       u"OFFSET=0&WIDTH=1&VALUE=11"},
      {"DefaultSectionIsNoSetting", H + u"&ALTCFG=0000&OFFSET=0&WIDTH=1&VALUE=11", EFI_INVALID_PARAMETER, Untouched,
       6, u"&ALTCFG=0000&OFFSET=0&WIDTH=1&VALUE=11"},
  };
}

class ConfigToBlockTable : public EmulatorTest, public ::testing::WithParamInterface<ToBlockCase> {};

TEST_P(ConfigToBlockTable, WritesTheBlocksWithinTheBlockOnly) {
  const ToBlockCase &Case = GetParam();
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing = emu::ConfigRoutingProtocol();
  std::u16string Response = Case.Response;
  // The vector is longer than the size passed to the call, so a write just past the sixth byte
  // lands in memory the test owns and shows up as a changed 5A instead of corrupting the heap.
  std::vector<UINT8> Block = {E, E, E, E, E, E, 0x5A, 0x5A};  // two guard bytes after the six
  // Both input and output: it goes in as the room available and is compared afterwards with the
  // row's BlockSize. It must stay at six, the number of bytes the rows describe.
  UINTN Size = 6;
  EFI_STRING Progress = nullptr;
  EXPECT_EQ(Case.Status, Routing->ConfigToBlock(Routing, Response.data(), Block.data(), &Size, &Progress));
  EXPECT_EQ(std::vector<UINT8>(Block.begin(), Block.begin() + 6), Case.Block);
  EXPECT_EQ(Block[6], 0x5A);
  EXPECT_EQ(Block[7], 0x5A);
  EXPECT_EQ(Size, Case.BlockSize);
  // A successful conversion can still stop early: where a further GUID begins, Progress stays at
  // the ampersand before it and the rest of the string is not converted.
  EXPECT_EQ(Progress, Response.data() + ProgressIndex(Response, Case.Rest));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigToBlockTable, ::testing::ValuesIn(ToBlockCases()),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------
// Arguments of the two conversions

using BlockConversions = EmulatorTest;

// Passes null for one argument at a time, with the others valid, so that each refusal can be put
// down to that argument alone.
TEST_F(BlockConversions, NullArgumentsAreRefusedWithProgressAtTheStart) {
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing = emu::ConfigRoutingProtocol();
  std::u16string Request = kHeader + u"&OFFSET=0&WIDTH=1";
  UINT8 Byte = 1;
  EFI_STRING Config = nullptr;
  EFI_STRING Progress = nullptr;
  EXPECT_EQ(EFI_INVALID_PARAMETER, Routing->BlockToConfig(Routing, Request.data(), nullptr, 1, &Config, &Progress));
  // Progress was null before the call, so this shows that it is set even though the refusal has
  // nothing to do with the text of the request.
  EXPECT_EQ(Progress, Request.data());
  EXPECT_EQ(EFI_INVALID_PARAMETER, Routing->BlockToConfig(Routing, Request.data(), &Byte, 1, nullptr, &Progress));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Routing->BlockToConfig(Routing, Request.data(), &Byte, 1, &Config, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Routing->BlockToConfig(Routing, nullptr, &Byte, 1, &Config, &Progress));
  // With no request there is no start to point at, so Progress becomes null. That also clears the
  // address left by the earlier calls, and the check after the first ConfigToBlock call then
  // proves that this call set it.
  EXPECT_EQ(Progress, nullptr);

  std::u16string Response = kHeader + u"&OFFSET=0&WIDTH=1&VALUE=05";
  UINTN Size = 1;
  // A null block is refused here because Size is 1, which claims there is a buffer. The same null
  // with a size of 0 counts as a question about the size, as the next test shows.
  EXPECT_EQ(EFI_INVALID_PARAMETER, Routing->ConfigToBlock(Routing, Response.data(), nullptr, &Size, &Progress));
  EXPECT_EQ(Progress, Response.data());
  EXPECT_EQ(EFI_INVALID_PARAMETER, Routing->ConfigToBlock(Routing, Response.data(), &Byte, nullptr, &Progress));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Routing->ConfigToBlock(Routing, nullptr, &Byte, &Size, &Progress));
  // The response carries VALUE=05, so a refused call that had converted anyway would have left 5
  // here.
  EXPECT_EQ(Byte, 1);
  EXPECT_EQ(Config, nullptr);
}

// The blocks come in descending order on purpose. The size needed is the furthest end of all
// blocks, 2 + 2 = 4, and not the end of the last one in the string, 0 + 1 = 1.
TEST_F(BlockConversions, NullBlockOfSizeZeroAsksForTheSizeNeeded) {
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing = emu::ConfigRoutingProtocol();
  std::u16string Response = kHeader + u"&OFFSET=2&WIDTH=2&VALUE=0102&OFFSET=0&WIDTH=1&VALUE=03";
  UINTN Size = 0;
  EFI_STRING Progress = nullptr;
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, Routing->ConfigToBlock(Routing, Response.data(), nullptr, &Size, &Progress));
  EXPECT_EQ(Size, 4u);
}

TEST_F(BlockConversions, ConfigIsAPoolBufferOfTheCaller) {
  EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing = emu::ConfigRoutingProtocol();
  std::u16string Request = kHeader + u"&OFFSET=0&WIDTH=1";
  EFI_STRING Config = nullptr;
  EFI_STRING Progress = nullptr;
  ASSERT_EQ(EFI_SUCCESS, Routing->BlockToConfig(Routing, Request.data(), kBytes.data(), kBytes.size(), &Config,
                                                &Progress));
  // Looks the string up among the live pool allocations, which shows that the caller may release
  // it with FreePool. The empty list after the release shows that the conversion left no working
  // buffer of its own behind.
  ASSERT_NE(Machine.Pool().FindLive(Config), nullptr);
  EXPECT_EQ(EFI_SUCCESS, BS->FreePool(Config));
  EXPECT_TRUE(Machine.Pool().Live().empty());
}

// ---------------------------------------------------------------------------
// Routing

using ConfigRouting = HiiFormTest;

// Copies the text, so the result stays valid after the answer is freed. A null answer turns into a
// readable word, and the comparison fails with a message instead of reading through null.
std::u16string Results(EFI_STRING Text) { return Text != nullptr ? std::u16string(emu::Ucs2View(Text)) : u"(none)"; }

// The two default sections that follow an answer: the standard and the
// manufacturing defaults, here the same Blocks.
std::u16string BothDefaults(const std::u16string &StoreHeader, const std::u16string &Blocks) {
  // The text starts with an ampersand and Blocks must start with one too, so the result can be
  // appended directly to an answer. Each section repeats the full header before its ALTCFG,
  // because it is a configuration string of its own.
  return u"&" + StoreHeader + u"&ALTCFG=0000" + Blocks + u"&" + StoreHeader + u"&ALTCFG=0001" + Blocks;
}

// Alpha's defaults: the one-of's default option (its mirror at the same
// byte gives none), the checkbox's flag, the numeric's default, the
// checkbox without a default flag.
const std::u16string kAlphaDefaults =
    u"&OFFSET=0000&WIDTH=0001&VALUE=01&OFFSET=0002&WIDTH=0001&VALUE=01&OFFSET=0003&WIDTH=0002&VALUE=001e"
    u"&OFFSET=0005&WIDTH=0001&VALUE=00";

TEST_F(ConfigRouting, ExtractConfigReachesTheInstanceByPathWithTheRequestAsItCame) {
  std::u16string Request = AlphaHeader + u"&OFFSET=3&WIDTH=2";
  EFI_STRING Progress = nullptr;
  EFI_STRING Answer = nullptr;
  ASSERT_EQ(EFI_SUCCESS, Routing->ExtractConfig(Routing, Request.data(), &Progress, &Answer));
  EXPECT_EQ(Driver.Extracts, std::vector<std::u16string>{Request});
  // The answer to the request keeps the caller's spelling, OFFSET=3, while the default sections
  // write offsets and widths with four digits. The two values differ as well: 012c is the 300 now
  // in the store, 001e the default of 30.
  EXPECT_EQ(Results(Answer), AlphaHeader + u"&OFFSET=3&WIDTH=2&VALUE=012c" +
                                 BothDefaults(AlphaHeader, u"&OFFSET=0003&WIDTH=0002&VALUE=001e"));
  EXPECT_EQ(Progress, Request.data() + Request.size());
  ASSERT_NE(Machine.Pool().FindLive(Answer), nullptr);
  EXPECT_EQ(EFI_SUCCESS, BS->FreePool(Answer));
  EXPECT_TRUE(Machine.Pool().Live().empty()) << Machine.Pool().LeakReport();
}

struct RefusalCase {
  const char *Name;
  bool Route;  // RouteConfig, else ExtractConfig
  std::u16string Config;
  EFI_STATUS Status;
  // Index of the first character of the refused request, after the ampersand that joins it to the
  // one before. Progress for a refused block stands on the ampersand instead.
  std::size_t ProgressAt;
  // Calls made for the requests ahead of the refused one: requests are handled one by one, so a
  // good first request has reached the driver before the second is looked at.
  std::size_t DriverCalls;
};

void PrintTo(const RefusalCase &Case, std::ostream *Out) { *Out << Case.Name; }

// NoPath ends before PATH, so a row can append a broken PATH of its own: 010 has three digits,
// which is a byte and a half. Alpha.substr(5) removes the five characters of GUID= and leaves a
// string that starts with the bare digits. Elsewhere is well formed and names a known store, but
// no instance is installed under its path, hence EFI_NOT_FOUND instead of EFI_INVALID_PARAMETER.
std::vector<RefusalCase> RefusalCases() {
  const std::u16string Alpha = Header(kStoreGuid, u"Alpha", kDriverPathGuid);
  const std::u16string Elsewhere = Header(kStoreGuid, u"Alpha", kOtherPathGuid);
  const std::u16string NoPath = u"GUID=" + Hex(&kStoreGuid, sizeof(EFI_GUID)) + u"&NAME=" + NameHex(u"Alpha");
  const std::u16string Ask = u"&OFFSET=0&WIDTH=1";
  const std::u16string Set = u"&OFFSET=0&WIDTH=1&VALUE=05";
  return {
      {"ExtractEmpty", false, u"", EFI_INVALID_PARAMETER, 0, 0},
      {"RouteEmpty", true, u"", EFI_INVALID_PARAMETER, 0, 0},
      {"ExtractWithoutPath", false, NoPath + Ask, EFI_INVALID_PARAMETER, 0, 0},
      {"RouteWithoutPath", true, NoPath + Set, EFI_INVALID_PARAMETER, 0, 0},
      {"ExtractPathNotWholeBytes", false, NoPath + u"&PATH=010" + Ask, EFI_INVALID_PARAMETER, 0, 0},
      {"ExtractNotStartingWithGuid", false, Alpha.substr(5) + Ask, EFI_INVALID_PARAMETER, 0, 0},
      {"ExtractUnknownPath", false, Elsewhere + Ask, EFI_NOT_FOUND, 0, 0},
      {"RouteUnknownPath", true, Elsewhere + Set, EFI_NOT_FOUND, 0, 0},
      {"ExtractSecondRequestUnknownPath", false, Alpha + Ask + u"&" + Elsewhere + Ask, EFI_NOT_FOUND,
       Alpha.size() + Ask.size() + 1, 1},
      {"RouteSecondRequestWithoutPath", true, Alpha + Set + u"&" + NoPath + Set, EFI_INVALID_PARAMETER,
       Alpha.size() + Set.size() + 1, 1},
  };
}

class RoutingRefusal : public HiiFormTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RoutingRefusal, StopsAtTheRequestAndCallsNoDriverForIt) {
  const RefusalCase &Case = GetParam();
  std::u16string Config = Case.Config;
  EFI_STRING Progress = nullptr;
  EFI_STRING Answer = nullptr;
  EFI_STATUS Status = Case.Route ? Routing->RouteConfig(Routing, Config.data(), &Progress)
                                 : Routing->ExtractConfig(Routing, Config.data(), &Progress, &Answer);
  EXPECT_EQ(Status, Case.Status);
  EXPECT_EQ(Progress, Config.data() + Case.ProgressAt);
  // When the second request is refused, the first has been answered already, and still no partial
  // answer may come out.
  EXPECT_EQ(Answer, nullptr);
  EXPECT_EQ((Case.Route ? Driver.Routes : Driver.Extracts).size(), Case.DriverCalls);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoutingRefusal, ::testing::ValuesIn(RefusalCases()),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(ConfigRouting, NullStringsAreRefused) {
  // Any address other than null will do, as it is not read through. Starting from null, the check
  // below could not tell whether the call had written Progress.
  EFI_STRING Progress = reinterpret_cast<EFI_STRING>(this);
  EFI_STRING Answer = nullptr;
  EXPECT_EQ(EFI_INVALID_PARAMETER, Routing->ExtractConfig(Routing, nullptr, &Progress, &Answer));
  EXPECT_EQ(Progress, nullptr);
  EXPECT_EQ(EFI_INVALID_PARAMETER, Routing->RouteConfig(Routing, nullptr, &Progress));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Routing->ExportConfig(Routing, nullptr));
  EXPECT_TRUE(Driver.Extracts.empty());
  EXPECT_TRUE(Driver.Routes.empty());
}

// Whatever names the store, PATH alone chooses the instance; the driver
// answers for a store it does not have.
TEST_F(ConfigRouting, UnknownStoreOrMalformedNameReachesTheDriverUnchanged) {
  // Takes everything from PATH to the end of the header, which works because PATH is its last
  // element. The requests below can then put a malformed NAME in front of a path that still leads
  // to the driver.
  const std::u16string Path = AlphaHeader.substr(AlphaHeader.find(u"&PATH="));
  const std::u16string Guid = u"GUID=" + Hex(&kStoreGuid, sizeof(EFI_GUID));
  // NAME=004 has three digits and so cannot be a string of 16-bit characters. The last request has
  // no blocks either: its name matches no store, so there are no questions to add and it has to
  // arrive as it was sent.
  const std::u16string Requests[] = {
      Header(kFormSetGuid, u"Alpha", kDriverPathGuid) + u"&OFFSET=0&WIDTH=1",
      Guid + u"&NAME=004" + Path + u"&OFFSET=0&WIDTH=1",
      Guid + u"&NAME=004" + Path,
  };
  for (const std::u16string &Sent : Requests) {
    SCOPED_TRACE(emu::Utf8FromUcs2(Sent));
    Driver.Extracts.clear();
    std::u16string Request = Sent;
    EFI_STRING Progress = nullptr;
    EFI_STRING Answer = nullptr;
    EXPECT_EQ(EFI_NOT_FOUND, Routing->ExtractConfig(Routing, Request.data(), &Progress, &Answer));
    EXPECT_EQ(Driver.Extracts, std::vector<std::u16string>{Request});
    // The refusal comes from the driver, and its Progress at the start of the request must come
    // back as the start of the caller's string.
    EXPECT_EQ(Progress, Request.data());
  }
}

TEST_F(ConfigRouting, HeaderOnlyRequestAsksForTheBytesOfEachQuestion) {
  std::u16string Request = AlphaHeader;
  EFI_STRING Progress = nullptr;
  EFI_STRING Answer = nullptr;
  ASSERT_EQ(EFI_SUCCESS, Routing->ExtractConfig(Routing, Request.data(), &Progress, &Answer));
  // The routing adds the blocks from the form set before it calls the driver. The one-of and its
  // mirror share byte 0 and give one block between them, and the numeric at offset 3 gives a
  // single block of width 2.
  EXPECT_EQ(Driver.Extracts, std::vector<std::u16string>{AlphaHeader +
                                                          u"&OFFSET=0000&WIDTH=0001&OFFSET=0002&WIDTH=0001"
                                                          u"&OFFSET=0003&WIDTH=0002&OFFSET=0005&WIDTH=0001"});
  EXPECT_EQ(Results(Answer), AlphaHeader +
                                 u"&OFFSET=0000&WIDTH=0001&VALUE=02&OFFSET=0002&WIDTH=0001&VALUE=00"
                                 u"&OFFSET=0003&WIDTH=0002&VALUE=012c&OFFSET=0005&WIDTH=0001&VALUE=01" +
                                 BothDefaults(AlphaHeader, kAlphaDefaults));
  // The driver was given a longer string than the caller passed. Its Progress cannot be handed
  // back as an offset; a full success has to appear as the end of the short request.
  EXPECT_EQ(Progress, Request.data() + Request.size());
  BS->FreePool(Answer);
}

TEST_F(ConfigRouting, HeaderOnlyRequestForAStoreWithoutQuestionsGoesAsItCame) {
  for (const char16_t *Name : {u"Gamma", u"Delta"}) {
    SCOPED_TRACE(emu::Utf8FromUcs2(Name));
    Driver.Extracts.clear();
    std::u16string Request = Header(kStoreGuid, Name, kDriverPathGuid);
    EFI_STRING Progress = nullptr;
    EFI_STRING Answer = nullptr;
    ASSERT_EQ(EFI_SUCCESS, Routing->ExtractConfig(Routing, Request.data(), &Progress, &Answer));
    EXPECT_EQ(Driver.Extracts, std::vector<std::u16string>{Request});
    // With no questions there is nothing to add to the request and no default to report, so the
    // answer is the bare header without ALTCFG sections.
    EXPECT_EQ(Results(Answer), Request);
    BS->FreePool(Answer);
  }
}

// A form package cut short: its header's length says where it now ends, so
// the package list stays well formed and only the decoder refuses it.
std::vector<UINT8> CutFormPackage(std::size_t Removed) {
  // Removed must leave at least the four bytes of the package header, since the length is patched
  // into it below; a number larger than the package would wrap in the subtraction.
  std::vector<UINT8> Package = setupcc::EncodeFormPackage(FixtureFormSet());
  Package.resize(Package.size() - Removed);
  const UINT32 Length = (UINT32)Package.size();
  // The length is the low 24 bits of the header, low byte first: 0x0123 is stored as 23 01 00. The
  // fourth byte holds the package type and must keep its value, or the list would no longer
  // contain a form package.
  Package[0] = (UINT8)Length;
  Package[1] = (UINT8)(Length >> 8);
  Package[2] = (UINT8)(Length >> 16);
  return Package;
}

TEST_F(ConfigRouting, AFormPackageThatDoesNotDecodeIsRecordedOnceWithTheDecodersReason) {
  const std::vector<UINT8> Cut = CutFormPackage(2);
  // Running the decoder directly supplies the expected reason and offset, so the test does not
  // have to repeat a message that may be reworded. The check that follows makes sure the cut
  // package really is refused.
  const setupcc::FormDecodeResult Refusal = setupcc::DecodeFormPackage(Cut);
  ASSERT_FALSE(Refusal.formSet.has_value());
  constexpr EFI_GUID kCutList = {0x7A51C2D0, 0x1E44, 0x4C0B, {0x8D, 0x27, 0x5A, 0x90, 0x11, 0x3C, 0xE4, 0x62}};
  std::vector<UINT8> List = PackageList(kCutList, {Cut});
  EFI_HII_HANDLE CutHandle = nullptr;
  // The list goes on the handle that already carries the good form set, so the extractions below
  // meet both packages.
  ASSERT_EQ(EFI_SUCCESS, Machine.Hii().NewPackageList(reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(List.data()),
                                                      DriverHandle, &CutHandle));
  // The second round is there for the fault count: the package is still on the handle, and a
  // second entry would mean that it is reported on every call.
  for (int Call = 0; Call < 2; Call++) {
    SCOPED_TRACE(Call);
    Driver.Extracts.clear();
    std::u16string Request = AlphaHeader;
    EFI_STRING Progress = nullptr;
    EFI_STRING Answer = nullptr;
    ASSERT_EQ(EFI_SUCCESS, Routing->ExtractConfig(Routing, Request.data(), &Progress, &Answer));
    ASSERT_EQ(1u, Driver.Extracts.size());
    EXPECT_NE(Request, Driver.Extracts[0]) << "the good form set still gives Alpha's questions";
    BS->FreePool(Answer);
  }
  ASSERT_EQ(1u, Machine.Faults().Entries().size()) << Machine.Faults().Describe();
  const emu::Fault &Recorded = Machine.Faults().Entries()[0];
  EXPECT_EQ(emu::FaultArea::Hii, Recorded.Area);
  char Where[64];
  // Builds the start of the expected message, with the offset as at least four upper-case hex
  // digits: 0x1A2 becomes 0x01A2.
  std::snprintf(Where, sizeof(Where), "form package 0 of the list, offset 0x%04zX: ", Refusal.errorOffset);
  EXPECT_NE(std::string::npos, Recorded.Message.find(Where + Refusal.error)) << Recorded.Message;
  EXPECT_NE(std::string::npos, Recorded.Message.find("7A51C2D0-1E44-4C0B-8D27-5A90113CE462")) << Recorded.Message;
  // The fault was expected, so it is removed once it has been checked.
  Machine.Faults().Clear();
}

TEST_F(ConfigRouting, SeveralRequestsMakeOneCallEachAndTheAnswersAreJoined) {
  std::u16string First = AlphaHeader + u"&OFFSET=0&WIDTH=1";
  std::u16string Second = BetaHeader + u"&OFFSET=0&WIDTH=2";
  std::u16string Request = First + u"&" + Second;
  EFI_STRING Progress = nullptr;
  EFI_STRING Answer = nullptr;
  ASSERT_EQ(EFI_SUCCESS, Routing->ExtractConfig(Routing, Request.data(), &Progress, &Answer));
  EXPECT_EQ(Driver.Extracts, (std::vector<std::u16string>{First, Second}));
  // The default sections of a store follow directly after its own answer and before the next
  // request's, so they are not gathered at the end. Beta's bytes 07 08 read as 0807, while its
  // defaults come as two blocks of one byte, one for each question.
  EXPECT_EQ(Results(Answer),
            First + u"&VALUE=02" + BothDefaults(AlphaHeader, u"&OFFSET=0000&WIDTH=0001&VALUE=01") + u"&" + Second +
                u"&VALUE=0807" +
                BothDefaults(BetaHeader, u"&OFFSET=0000&WIDTH=0001&VALUE=00&OFFSET=0001&WIDTH=0001&VALUE=00"));
  EXPECT_EQ(Progress, Request.data() + Request.size());
  BS->FreePool(Answer);
}

TEST_F(ConfigRouting, DefaultsCoverTheQuestionsWithinTheRequestOnly) {
  struct {
    std::u16string Blocks;
    std::u16string Defaults;  // of each section, or empty for none
  } const Cases[] = {
      {u"&OFFSET=1&WIDTH=1", u""},
      {u"&OFFSET=3&WIDTH=1", u""},
      {u"&OFFSET=2&WIDTH=2", u"&OFFSET=0002&WIDTH=0001&VALUE=01"},
      {u"&OFFSET=0&WIDTH=6", kAlphaDefaults},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(emu::Utf8FromUcs2(Case.Blocks));
    std::u16string Request = AlphaHeader + Case.Blocks;
    EFI_STRING Progress = nullptr;
    EFI_STRING Answer = nullptr;
    ASSERT_EQ(EFI_SUCCESS, Routing->ExtractConfig(Routing, Request.data(), &Progress, &Answer));
    std::u16string Text = Results(Answer);
    // The answer itself begins with GUID= without an ampersand, so the first match is the start of
    // the first default section.
    std::size_t Section = Text.find(u"&GUID=");
    EXPECT_EQ(Section == std::u16string::npos ? u"" : Text.substr(Section),
              Case.Defaults.empty() ? u"" : BothDefaults(AlphaHeader, Case.Defaults));
    BS->FreePool(Answer);
  }
}

// A second form set on the driver's handle, for the defaults that the IFR
// leaves to the routing and for the manufacturing defaults:
//   Epsilon[0]     one-of, options 3 then 1, no default
//   Epsilon[1]     one-of, options 0 (default) and 4 (manufacturing default)
//   Epsilon[2..3]  numeric UINT16 5..50, no default
//   Epsilon[4]     numeric, standard default 7, manufacturing default 9
//   Epsilon[5]     checkbox flagged a manufacturing default only
//   Epsilon[6]     numeric with a standard default 2, then a checkbox
//   Epsilon[7]     date in the clock, not in the store
class RoutingDefaults : public HiiFormTest {
 protected:
  RoutingDefaults() {
    // The store must be known to the driver before a request for it can succeed. The fill A5
    // equals none of the defaults below, so a stored byte that slipped into a default section
    // would stand out.
    Driver.Stores.push_back({kStoreGuid, u"Epsilon", std::vector<UINT8>(8, 0xA5)});
    std::vector<UINT8> List = PackageList(kSecondList, {setupcc::EncodeFormPackage(DefaultsFormSet())});
    EFI_HII_HANDLE Handle = nullptr;
    // EXPECT and not ASSERT, because gtest's fatal assertions return from the function and cannot
    // be used in a constructor.
    EXPECT_EQ(EFI_SUCCESS, Machine.Hii().NewPackageList(
                               reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(List.data()), DriverHandle, &Handle));
  }

  static model::Statement Choice(UINT16 Id, UINT16 Offset, std::vector<std::pair<UINT8, UINT8>> Options) {
    model::OneOf Node{{Question(Id, 7, Offset), EFI_IFR_DISPLAY_UINT_DEC, 0, 4, 1}, {}, {}};
    // Keeps the options in the order given, which matters where none is flagged as a default: the
    // first one then supplies it.
    for (const auto &[Value, Flags] : Options) {
      Node.options.push_back({Value, Flags, {EFI_IFR_TYPE_NUM_SIZE_8, Value}});
    }
    return {Node};
  }

  static model::FormSet DefaultsFormSet() {
    // Built ahead of the form because the helper call takes a single default. The manufacturing
    // one is added to the node afterwards, and std::get would throw if the statement held
    // something other than a numeric.
    model::Statement Both = Numeric(Question(0x0044, 7, 4), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 7);
    std::get<model::Numeric>(Both.node).defaults.push_back(
        {EFI_HII_DEFAULT_CLASS_MANUFACTURING, {EFI_IFR_TYPE_NUM_SIZE_8, 9}});
    model::Form Only{1, 1, {}};
    // The larger value comes first, so the expected 03 shows that the first option is taken and
    // not the smallest.
    Only.body.push_back(Choice(0x0040, 0, {{3, 0}, {1, 0}}));
    Only.body.push_back(Choice(0x0041, 1, {{0, EFI_IFR_OPTION_DEFAULT}, {4, EFI_IFR_OPTION_DEFAULT_MFG}}));
    // Has no default of its own. The minimum, 5, is expected in both sections.
    Only.body.push_back(Numeric(Question(0x0042, 7, 2), EFI_IFR_NUMERIC_SIZE_2, 5, 50));
    Only.body.push_back(Both);
    Only.body.push_back({model::CheckBox{Question(0x0045, 7, 5), EFI_IFR_CHECKBOX_DEFAULT_MFG, {}}});
    // This numeric and the checkbox after it share byte 6. The numeric comes first and its 2 is
    // what both sections report; the checkbox, with no flag set, would have given 0.
    Only.body.push_back(Numeric(Question(0x0046, 7, 6), EFI_IFR_NUMERIC_SIZE_1, 0, 255, 2));
    Only.body.push_back({model::CheckBox{Question(0x0047, 7, 6), 0, {}}});
    model::DateTime Date{};
    // The question names offset 7 of the store, but the storage flag places the date in the clock.
    // Byte 7 must therefore be absent from the default sections, although the request covers it.
    Date.question = Question(0x0048, 7, 7);
    Date.flags = QF_DATE_STORAGE_TIME;
    Only.body.push_back({Date});
    model::FormSet Set;
    Set.guid = ModelGuid(kOtherPathGuid);
    Set.title = 1;
    Set.body.push_back({model::DefaultStore{0, EFI_HII_DEFAULT_CLASS_STANDARD}});
    Set.body.push_back({model::DefaultStore{0, EFI_HII_DEFAULT_CLASS_MANUFACTURING}});
    // The id 7 is the one passed to each Question above, and GUID and name have to match the store
    // added in the constructor, or the request's header would not lead to these questions.
    Set.body.push_back({model::VarStore{ModelGuid(kStoreGuid), 7, 8, "Epsilon"}});
    Set.body.push_back({Only});
    return Set;
  }

  static constexpr EFI_GUID kSecondList = {0x3E0C55A1, 0x7B2F, 0x4D60, {0x91, 0x4A, 0x0D, 0x6B, 0x2E, 0x83, 0xC7, 0x19}};
  const std::u16string EpsilonHeader = Header(kStoreGuid, u"Epsilon", kDriverPathGuid);
};

TEST_F(RoutingDefaults, EveryQuestionOfTheStoreGetsAStandardAndAManufacturingDefault) {
  std::u16string Request = EpsilonHeader + u"&OFFSET=0&WIDTH=8";
  EFI_STRING Progress = nullptr;
  EFI_STRING Answer = nullptr;
  ASSERT_EQ(EFI_SUCCESS, Routing->ExtractConfig(Routing, Request.data(), &Progress, &Answer));
  // Pieces held in variables are the same in both sections. What differs is written out below:
  // byte 1 is 00 or 04, byte 4 is 07 or 09, byte 5 is 00 or 01. The numeric at byte 6 has a
  // standard default alone, and that 02 also serves as the manufacturing one.
  const std::u16string Same = u"&OFFSET=0000&WIDTH=0001&VALUE=03";
  const std::u16string Numbers = u"&OFFSET=0002&WIDTH=0002&VALUE=0005";
  const std::u16string Last = u"&OFFSET=0006&WIDTH=0001&VALUE=02";
  EXPECT_EQ(Results(Answer), Request + u"&VALUE=a5a5a5a5a5a5a5a5&" + EpsilonHeader + u"&ALTCFG=0000" + Same +
                                 u"&OFFSET=0001&WIDTH=0001&VALUE=00" + Numbers + u"&OFFSET=0004&WIDTH=0001&VALUE=07" +
                                 u"&OFFSET=0005&WIDTH=0001&VALUE=00" + Last + u"&" + EpsilonHeader + u"&ALTCFG=0001" +
                                 Same + u"&OFFSET=0001&WIDTH=0001&VALUE=04" + Numbers +
                                 u"&OFFSET=0004&WIDTH=0001&VALUE=09" + u"&OFFSET=0005&WIDTH=0001&VALUE=01" + Last);
  BS->FreePool(Answer);
}

TEST_F(ConfigRouting, RouteConfigHandsEachConfigurationToItsInstance) {
  std::u16string First = AlphaHeader + u"&OFFSET=0&WIDTH=1&VALUE=05";
  std::u16string Second = BetaHeader + u"&OFFSET=1&WIDTH=1&VALUE=2a";
  std::u16string Config = First + u"&" + Second;
  EFI_STRING Progress = nullptr;
  ASSERT_EQ(EFI_SUCCESS, Routing->RouteConfig(Routing, Config.data(), &Progress));
  EXPECT_EQ(Driver.Routes, (std::vector<std::u16string>{First, Second}));
  EXPECT_EQ(StoreBytes(u"Alpha")[0], 0x05);
  // Beta starts as 07 08. The block names byte 1 alone, so the 07 before it must survive the save.
  EXPECT_EQ(StoreBytes(u"Beta"), (std::vector<UINT8>{0x07, 0x2A}));
  EXPECT_EQ(Progress, Config.data() + Config.size());
}

// Default sections are configurations like any other: the driver gets
// them, and one that converts through ConfigToBlock refuses them, after
// the settings before them were saved.
TEST_F(ConfigRouting, RouteConfigHandsDefaultSectionsToTheDriver) {
  std::u16string Setting = AlphaHeader + u"&OFFSET=0&WIDTH=1&VALUE=02";
  std::u16string Defaults = AlphaHeader + u"&ALTCFG=0000&OFFSET=0000&WIDTH=0001&VALUE=01";
  std::u16string Config = Setting + u"&" + Defaults;
  EFI_STRING Progress = nullptr;
  EXPECT_EQ(EFI_INVALID_PARAMETER, Routing->RouteConfig(Routing, Config.data(), &Progress));
  EXPECT_EQ(Driver.Routes, (std::vector<std::u16string>{Setting, Defaults}));
  // Progress stands inside the second configuration, at the element the driver could not take, and
  // not at the beginning of that configuration.
  EXPECT_EQ(Progress, Config.data() + Config.find(u"&ALTCFG="));
  EXPECT_EQ(StoreBytes(u"Alpha")[0], 0x02);
}

TEST_F(ConfigRouting, DriverProgressIsMappedBackIntoTheCallersString) {
  std::u16string Bad = u"&OFFSET=1&WIDTH=1&VALUE=zz";
  // The fault sits in the second configuration, behind a good block, so the driver's Progress has
  // to be moved by the length of the first configuration and the ampersand to be right in the
  // caller's string.
  std::u16string Config = AlphaHeader + u"&OFFSET=0&WIDTH=1&VALUE=05&" + BetaHeader + u"&OFFSET=0&WIDTH=1&VALUE=06" + Bad;
  EFI_STRING Progress = nullptr;
  EXPECT_EQ(EFI_INVALID_PARAMETER, Routing->RouteConfig(Routing, Config.data(), &Progress));
  EXPECT_EQ(Progress, Config.data() + Config.size() - Bad.size());
  EXPECT_EQ(Driver.Routes.size(), 2u);
  EXPECT_EQ(StoreBytes(u"Alpha")[0], 0x05);
  // The good block ahead of the bad one does not reach the store: byte 0 is still 07 and not 06.
  // Alpha's setting, routed in an earlier call, stays saved.
  EXPECT_EQ(StoreBytes(u"Beta"), (std::vector<UINT8>{0x07, 0x08}));
}

TEST_F(ConfigRouting, ExportConfigAsksEveryInstanceWithANullRequest) {
  FakeDriver Second;
  FakeDriver Third;
  FakeDriver WithoutPath;
  Second.NullRequestAnswer = u"GUID=aa&NAME=00&PATH=01&OFFSET=0&WIDTH=1&VALUE=01";
  Third.NullRequestAnswer = u"GUID=bb&NAME=00&PATH=02&OFFSET=0&WIDTH=1&VALUE=02";
  // Would show up in the answer if this instance were asked. It is installed without a device
  // path, so there is no PATH to route by, and it has to be skipped.
  WithoutPath.NullRequestAnswer = u"GUID=cc";
  InstallDriver(Second, kOtherPathGuid);
  InstallDriver(Third, kFormSetGuid);
  Machine.InstallProtocol(gEfiHiiConfigAccessProtocolGuid, WithoutPath.Protocol());

  EFI_STRING Answer = nullptr;
  ASSERT_EQ(EFI_SUCCESS, Routing->ExportConfig(Routing, &Answer));
  // The answers are joined in the order the instances were installed. The fixture's own driver is
  // asked as well, as its recorded call shows, but contributes no text and no stray ampersand.
  EXPECT_EQ(Results(Answer), *Second.NullRequestAnswer + u"&" + *Third.NullRequestAnswer);
  EXPECT_EQ(Driver.Extracts, std::vector<std::u16string>{u"(null)"});
  EXPECT_EQ(Second.Extracts, std::vector<std::u16string>{u"(null)"});
  EXPECT_TRUE(WithoutPath.Extracts.empty());
  BS->FreePool(Answer);
  EXPECT_TRUE(Machine.Pool().Live().empty()) << Machine.Pool().LeakReport();
}

}  // namespace
}  // namespace emu_test
