// Configuration headers and their hex digit runs: tables of headers with
// the GUID and name they give, and the decoders' size and status rules.
#include <string>
#include <vector>

#include "LibServicesFixture.h"
#include "lib/ConfigString.h"
#include "lib/Pool.h"
#include "platform/SetupProtocols.h"

namespace {

using lib_test::Pool;
using BYTES = std::vector<UINT8>;

// The GUID's bytes in memory order, not in its printed form: the first field 0xFB3B9ECE is stored
// low byte first and gives CE9E3BFB.
constexpr char16_t SetupGuidDigits[] = u"CE9E3BFBBA4A3349B49DB4D67D892351";
// Four digits for a character, high digit first: 0053 is 'S' and 0065 is 'e'. The five characters
// take 20 digits.
constexpr char16_t SetupNameDigits[] = u"00530065007400750070";

// A header built the way the routing protocol writes one: the GUID's bytes
// in memory order, then four digits per name character.
std::u16string Header(const EFI_GUID &Guid, const std::u16string &Name) {
  static const char16_t Hex[] = u"0123456789ABCDEF";
  std::u16string Text = u"GUID=";
  // Reading the structure byte by byte gives the integer fields in the order they have in memory,
  // which is what the decoder has to reverse.
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(&Guid);
  for (UINTN Index = 0; Index < sizeof(Guid); Index++) {
    Text += Hex[Bytes[Index] >> 4];
    Text += Hex[Bytes[Index] & 0xF];
  }
  Text += u"&NAME=";
  for (char16_t Character : Name) {
    // Goes from the top four bits to the lowest, so u'A' becomes 0041 with its leading zeros.
    for (int Shift = 12; Shift >= 0; Shift -= 4) {
      Text += Hex[(Character >> Shift) & 0xF];
    }
  }
  return Text;
}

class ConfigStringTest : public lib_test::LibServicesFixture {};

// ---------------------------------------------------------------------------
// HexToBytes

TEST_F(ConfigStringTest, HexToBytesCases) {
  // Digits pair up from the left, and an odd last digit fills the high half of its byte: 1A2 gives
  // 1A 20. Size comes back as the bytes needed, (3 + 1) / 2 = 2 here, also when the buffer was too
  // small. Decoding ends without an error at the first character that is no hex digit.
  struct CASE {
    const char *Name;
    const char16_t *Digits;
    UINTN Size;
    EFI_STATUS Expected;
    UINTN SizeAfter;
    UINTN Count;
    BYTES Buffer;  // the 4-byte buffer afterwards, first filled with EE
  };
  const CASE Cases[] = {
      {"1A2 into 1 byte", u"1A2", 1, EFI_BUFFER_TOO_SMALL, 2, 3, {0xEE, 0xEE, 0xEE, 0xEE}},
      {"1A2 into 2 bytes", u"1A2", 2, EFI_SUCCESS, 2, 3, {0x1A, 0x20, 0xEE, 0xEE}},
      {"lower case digits", u"abCD", 4, EFI_SUCCESS, 2, 4, {0xAB, 0xCD, 0xEE, 0xEE}},
      {"stops at the first non-digit", u"12&34", 4, EFI_SUCCESS, 1, 2, {0x12, 0xEE, 0xEE, 0xEE}},
      {"G is no digit", u"0g12", 4, EFI_SUCCESS, 1, 1, {0x00, 0xEE, 0xEE, 0xEE}},
      {"no digits", u"&", 0, EFI_SUCCESS, 0, 0, {0xEE, 0xEE, 0xEE, 0xEE}},
      {"all 16 values", u"01234567", 4, EFI_SUCCESS, 4, 8, {0x01, 0x23, 0x45, 0x67}},
      {"89ABCDEF", u"89ABCDEF", 4, EFI_SUCCESS, 4, 8, {0x89, 0xAB, 0xCD, 0xEF}},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The filler shows that bytes past the decoded ones, or the whole buffer on failure, were not
    // written.
    BYTES Buffer(4, 0xEE);
    UINTN Size = Case.Size;
    // A value that no case expects, so a count that was left unset would show, also in the row
    // that fails.
    UINTN Count = 99;
    EXPECT_EQ(Case.Expected, HexToBytes(Buffer.data(), &Size, Case.Digits, &Count));
    EXPECT_EQ(Case.SizeAfter, Size);
    EXPECT_EQ(Case.Count, Count);
    EXPECT_EQ(Case.Buffer, Buffer);
  }
}

TEST_F(ConfigStringTest, HexToBytesArguments) {
  UINT8 Buffer[2] = {0xEE, 0xEE};
  UINTN Size = 2;
  EXPECT_EQ(EFI_INVALID_PARAMETER, HexToBytes(Buffer, nullptr, u"12"));
  EXPECT_EQ(EFI_INVALID_PARAMETER, HexToBytes(Buffer, &Size, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, HexToBytes(nullptr, &Size, u"12"));  // nowhere to write
  // The refused calls must leave the size alone.
  EXPECT_EQ(2u, Size);

  Size = 0;  // a null buffer may ask for the size
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, HexToBytes(nullptr, &Size, u"123"));
  // Three digits need two bytes, the second one half used.
  EXPECT_EQ(2u, Size);

  Size = 2;  // the count is optional
  EXPECT_EQ(EFI_SUCCESS, HexToBytes(Buffer, &Size, u"FF"));
  EXPECT_EQ(0xFF, Buffer[0]);
  EXPECT_EQ(0xEE, Buffer[1]);
}

// ---------------------------------------------------------------------------
// DecodeConfigName

TEST_F(ConfigStringTest, DecodeConfigNameCases) {
  // Size is in bytes and includes the terminator: "Setup" needs (5 + 1) * 2 = 12, so 11 is too
  // small. Groups of four digits count and a shorter rest is dropped, so 0053006 gives "S" and
  // needs 4 bytes. A non-digit inside a whole group fails, but the characters before it stay in
  // the buffer, terminated.
  struct CASE {
    const char *Name;
    const char16_t *Digits;
    UINTN Size;
    EFI_STATUS Expected;
    UINTN SizeAfter;
    std::u16string Decoded;  // empty when the buffer must stay untouched
  };
  const CASE Cases[] = {
      {"Setup", SetupNameDigits, 12, EFI_SUCCESS, 12, u"Setup"},
      {"room to spare", u"00530065", 40, EFI_SUCCESS, 6, u"Se"},
      {"value kept whole", u"4142", 4, EFI_SUCCESS, 4, u"\x4142"},
      {"digits past the last group ignored", u"0053006", 4, EFI_SUCCESS, 4, u"S"},
      {"too small", SetupNameDigits, 11, EFI_BUFFER_TOO_SMALL, 12, u""},
      {"no whole character", u"005", 2, EFI_BUFFER_TOO_SMALL, 2, u""},
      {"non-digit in a group", u"0053006G", 6, EFI_INVALID_PARAMETER, 6, u"S"},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The filler contains no zero, so the end of the decoded string has to come from the decoder.
    std::vector<CHAR16> Buffer(20, 0xEEEE);
    UINTN Size = Case.Size;
    EXPECT_EQ(Case.Expected, DecodeConfigName(Buffer.data(), &Size, Case.Digits));
    EXPECT_EQ(Case.SizeAfter, Size);
    // Compares sizes and not the status, because 005 also reports EFI_BUFFER_TOO_SMALL although
    // its 2 bytes suffice: without a whole character the decoder writes just a terminator. When
    // the size really is too small, the buffer must be untouched.
    if (Case.Size < Case.SizeAfter) {
      EXPECT_EQ(std::vector<CHAR16>(20, 0xEEEE), Buffer);
    } else {
      EXPECT_EQ(Case.Decoded, std::u16string(Buffer.data()));
    }
  }
}

TEST_F(ConfigStringTest, DecodeConfigNameArguments) {
  CHAR16 Buffer[4];
  UINTN Size = sizeof(Buffer);
  EXPECT_EQ(EFI_INVALID_PARAMETER, DecodeConfigName(Buffer, nullptr, u"0053"));
  EXPECT_EQ(EFI_INVALID_PARAMETER, DecodeConfigName(Buffer, &Size, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, DecodeConfigName(nullptr, &Size, u"0053"));
  Size = 0;  // asking for the size needs no buffer
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, DecodeConfigName(nullptr, &Size, u"00530065"));
  // Eight digits are two characters, and with the terminator (2 + 1) * 2 = 6 bytes.
  EXPECT_EQ(6u, Size);
}

// ---------------------------------------------------------------------------
// ParseConfigHeader

const std::u16string SetupHeader = std::u16string(u"GUID=") + SetupGuidDigits + u"&NAME=" + SetupNameDigits;

// The header is read by position: the GUID digits take indexes 5 to 36, an '&' stands at 37 and
// the name's digits start at 43, which is why the rows cut at 43. Index 37 is checked, while the
// words GUID and NAME are not compared. Something must follow the name, as the row that ends right
// after it is refused.
TEST_F(ConfigStringTest, ParseConfigHeaderCases) {
  struct CASE {
    const char *Name;
    std::u16string Text;
    EFI_STATUS Expected;
    // True for some failing rows as well: a name that is empty, too short or broken by a non-digit
    // still comes back in a buffer, which the caller has to free despite the error.
    bool NameGiven;        // *Name holds a buffer afterwards
    std::u16string Decoded;
  };
  const std::u16string Setup = SetupHeader;
  const CASE Cases[] = {
      {"Setup with PATH", Setup + u"&PATH=0102", EFI_SUCCESS, true, u"Setup"},
      {"Setup with values", Setup + u"&OFFSET=0&WIDTH=2&VALUE=0001", EFI_SUCCESS, true, u"Setup"},
      {"nothing after NAME", Setup, EFI_INVALID_PARAMETER, false, u""},
      {"NAME of two digits", Setup.substr(0, 43) + u"00&PATH=00", EFI_INVALID_PARAMETER, true, u""},
      {"NAME of six digits", Setup.substr(0, 43) + u"005300&PATH=00", EFI_SUCCESS, true, u"S"},
      {"NAME with a non-digit", Setup.substr(0, 43) + u"0053X065&PATH=00", EFI_INVALID_PARAMETER, true, u"S"},
      {"empty NAME", Setup.substr(0, 43) + u"&PATH=00", EFI_INVALID_PARAMETER, true, u""},
      {"43 characters", Setup.substr(0, 43), EFI_INVALID_PARAMETER, false, u""},
      {"43 characters, all '&'", std::u16string(43, u'&'), EFI_INVALID_PARAMETER, false, u""},
      {"no '&' at 37", Setup.substr(0, 37) + u"#" + Setup.substr(38) + u"&PATH=00", EFI_INVALID_PARAMETER,
       false, u""},
      {"GUID of 31 digits", Setup.substr(0, 36) + u"Z" + Setup.substr(37) + u"&PATH=00", EFI_INVALID_PARAMETER,
       false, u""},
      {"lower-case GUID digits",
       u"GUID=ce9e3bfbba4a3349b49db4d67d892351&NAME=" + std::u16string(SetupNameDigits) + u"&PATH=00",
       EFI_SUCCESS, true, u"Setup"},
      {"words not compared", u"XXXX:" + Setup.substr(5, 33) + u"name:" + SetupNameDigits + u"&", EFI_SUCCESS,
       true, u"Setup"},
      {"empty string", u"", EFI_INVALID_PARAMETER, false, u""},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EFI_GUID Guid{};
    // A pointer that is neither null nor usable. Rows without a name expect null, so the function
    // must clear the output itself.
    CHAR16 *Name = reinterpret_cast<CHAR16 *>(0x1);
    // Guards against a parser that ends the name by writing into the caller's text.
    const std::u16string Before = Case.Text;
    EXPECT_EQ(Case.Expected, ParseConfigHeader(Case.Text.c_str(), &Guid, &Name));
    EXPECT_EQ(Before, Case.Text);
    // Stops the test here on a mismatch, since going on could read and free a pointer that is no
    // buffer.
    ASSERT_EQ(Case.NameGiven, Name != nullptr);
    if (Name != nullptr) {
      EXPECT_EQ(1u, Pool.Live.count(Name));
      EXPECT_EQ(Case.Decoded, std::u16string(Name));
      PoolFreeAndClear(&Name);
    }
    if (Case.Expected == EFI_SUCCESS) {
      EXPECT_TRUE(GuidEquals(gSetupVariableGuid, Guid));
    }
  }
}

// Headers as the routing protocol builds them, for names of the stores.
TEST_F(ConfigStringTest, ParseConfigHeaderRoundTrip) {
  // Checks the parser against headers made by Header() and not typed by hand, with several GUIDs
  // and name lengths down to a single character.
  const struct {
    EFI_GUID Guid;
    std::u16string Name;
  } Stores[] = {
      {gSetupVariableGuid, u"KQ_SecurityOptions"},
      {gFactoryVariableGuid, u"FactoryConfig"},
      {{0x6718CECF, 0xD788, 0x11E3, {0xA2, 0x00, 0x78, 0xE7, 0xD1, 0xAF, 0x36, 0xD1}}, u"KqNetworkTransferOptDns"},
      {gSetupVariableGuid, u"A"},
  };
  for (const auto &Store : Stores) {
    SCOPED_TRACE(std::string(Store.Name.begin(), Store.Name.end()));
    // The suffix is required: a header that ends with its name is refused.
    const std::u16string Text = Header(Store.Guid, Store.Name) + u"&PATH=0104";
    EFI_GUID Guid{};
    CHAR16 *Name = nullptr;
    ASSERT_EQ(EFI_SUCCESS, ParseConfigHeader(Text.c_str(), &Guid, &Name));
    EXPECT_TRUE(GuidEquals(Store.Guid, Guid));
    EXPECT_EQ(Store.Name, std::u16string(Name));
    PoolFreeAndClear(&Name);
  }
}

// A failed header writes no part of a GUID; a failed allocation is reported
// like a malformed header.
TEST_F(ConfigStringTest, ParseConfigHeaderFailures) {
  const std::u16string Text = SetupHeader + u"&PATH=00";
  EFI_GUID Guid{};
  CHAR16 *Name = reinterpret_cast<CHAR16 *>(0x1);
  EXPECT_EQ(EFI_INVALID_PARAMETER, ParseConfigHeader(Text.c_str(), nullptr, &Name));
  // The name is cleared even when the GUID argument is the one refused.
  EXPECT_EQ(nullptr, Name);
  EXPECT_EQ(EFI_INVALID_PARAMETER, ParseConfigHeader(Text.c_str(), &Guid, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, ParseConfigHeader(nullptr, &Guid, &Name));

  // Replaces the last of the 32 GUID digits at index 36, so 31 valid ones remain.
  const std::u16string ShortGuid = Text.substr(0, 36) + u"Z" + Text.substr(37);
  EXPECT_EQ(EFI_INVALID_PARAMETER, ParseConfigHeader(ShortGuid.c_str(), &Guid, &Name));
  // Guid still holds its initial zeros although 31 digits could be decoded, so the GUID is written
  // whole or not at all.
  EXPECT_TRUE(GuidEquals(EFI_GUID{}, Guid));

  Pool.FailAllocation = 1;
  Name = reinterpret_cast<CHAR16 *>(0x1);
  EXPECT_EQ(EFI_INVALID_PARAMETER, ParseConfigHeader(Text.c_str(), &Guid, &Name));
  EXPECT_EQ(nullptr, Name);
}

}  // namespace
