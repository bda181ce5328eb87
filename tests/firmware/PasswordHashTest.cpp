// The companion's password hash against the published test vectors:
// SHA-256 (FIPS 180-2 appendix B examples), HMAC-SHA256 (RFC 4231 test
// cases 1-7) and PBKDF2-HMAC-SHA256 (RFC 7914 section 11); then the stored
// text: its form, a right and a wrong password, damaged texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "firmware/crypto/HmacSha256.h"
#include "firmware/crypto/PasswordHash.h"
#include "firmware/crypto/Pbkdf2Sha256.h"
#include "firmware/crypto/Sha256.h"

namespace {

// Checks the hash functions from the bottom up, SHA-256 first, then the HMAC and the key
// derivation, and last the stored password text. Digests and keys are compared as lower-case hex,
// the same form the stored text uses. The password tests share one fixed salt and password, so
// Stored gives the same text on each call with the same rounds, and the damaged texts are cut from
// it at fixed offsets.
std::string Hex(const UINT8 *Bytes, std::size_t Size) {
  static const char Digits[] = "0123456789abcdef";
  std::string Out;
  for (std::size_t Index = 0; Index < Size; Index++) {
    Out += Digits[Bytes[Index] >> 4];
    Out += Digits[Bytes[Index] & 0xF];
  }
  return Out;
}

std::string Sha256Hex(const std::string &Message) {
  UINT8 Digest[SHA256_DIGEST_SIZE];
  Sha256(Message.data(), Message.size(), Digest);
  return Hex(Digest, sizeof(Digest));
}

TEST(Sha256, FipsExamples) {
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // This message is 56 bytes long, so the padding byte and the 8-byte length no longer fit its
  // 64-byte block (56 + 1 + 8 = 65) and a second block is needed.
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Fed in pieces that straddle the block and the padding boundaries, the
// digest is the one of the whole message.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  const std::string Message(200, 'q');
  // With 64-byte blocks, a first piece of 63, 64 or 65 bytes leaves the block one short, just full
  // or one byte over. A first piece of 128 is two whole blocks, with 72 bytes left for the second
  // call.
  for (std::size_t Split : {1u, 55u, 56u, 63u, 64u, 65u, 119u, 128u}) {
    SHA256_CONTEXT Context;
    Sha256Init(&Context);
    Sha256Update(&Context, Message.data(), Split);
    Sha256Update(&Context, Message.data() + Split, Message.size() - Split);
    UINT8 Digest[SHA256_DIGEST_SIZE];
    Sha256Final(&Context, Digest);
    EXPECT_EQ(Hex(Digest, sizeof(Digest)), Sha256Hex(Message)) << "split at " << Split;
  }
}

// Mac is lower-case hex and may be shorter than a full digest; its length decides how much is
// compared.
struct HmacCase {
  std::vector<UINT8> Key;
  std::string Data;
  std::string Mac;  // RFC 4231 gives test case 5 truncated to 128 bits
};

// The last two keys have 131 bytes, more than the 64-byte block, so they take the path where the
// key is hashed before use.
TEST(HmacSha256, Rfc4231TestCases) {
  const std::vector<HmacCase> Cases = {
      {std::vector<UINT8>(20, 0x0b), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {{'J', 'e', 'f', 'e'}, "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::vector<UINT8>(20, 0xaa), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25},
       std::string(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {std::vector<UINT8>(20, 0x0c), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
      {std::vector<UINT8>(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::vector<UINT8>(131, 0xaa),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (std::size_t Index = 0; Index < Cases.size(); Index++) {
    UINT8 Mac[SHA256_DIGEST_SIZE];
    HmacSha256(Cases[Index].Key.data(), Cases[Index].Key.size(), Cases[Index].Data.data(), Cases[Index].Data.size(),
               Mac);
    // Only as many digits as the expected text has are compared: 32 in test case 5, which are 16
    // bytes, and 64 in the others.
    EXPECT_EQ(Hex(Mac, sizeof(Mac)).substr(0, Cases[Index].Mac.size()), Cases[Index].Mac)
        << "test case " << Index + 1;
  }
}

TEST(Pbkdf2HmacSha256, Rfc7914Vectors) {
  struct Case {
    std::string Password, Salt;
    UINT32 Iterations;
    std::string Key;
  };
  const Case Cases[] = {
      {"passwd", "salt", 1,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
      {"Password", "NaCl", 80000,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
       "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
  };
  for (const Case &One : Cases) {
    // 64 bytes are two SHA-256 digests, so the second derived block, with its own block number, is
    // checked as well.
    UINT8 Key[64];
    ASSERT_EQ(Pbkdf2HmacSha256(One.Password.data(), One.Password.size(), One.Salt.data(), One.Salt.size(),
                               One.Iterations, Key, sizeof(Key)),
              EFI_SUCCESS);
    EXPECT_EQ(Hex(Key, sizeof(Key)), One.Key) << One.Password;
    // A shorter key is the start of the longer one (a part block).
    UINT8 Short[20];
    Pbkdf2HmacSha256(One.Password.data(), One.Password.size(), One.Salt.data(), One.Salt.size(), One.Iterations,
                     Short, sizeof(Short));
    EXPECT_EQ(Hex(Short, sizeof(Short)), One.Key.substr(0, 40));
  }
  UINT8 Key[32];
  // Zero iterations are refused rather than treated as one.
  EXPECT_EQ(Pbkdf2HmacSha256("p", 1, "s", 1, 0, Key, sizeof(Key)), EFI_INVALID_PARAMETER);
}

// A fixed salt makes the stored text repeatable; its hex digits appear literally in the expected
// and damaged texts below.
const UINT8 Salt[PASSWORD_HASH_SALT_SIZE] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                             0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
const char16_t Password[] = u"Secret#42";
// The length is in bytes and leaves out the terminator: the array is 20 bytes, so 20 / 2 - 1 = 9
// characters, or 18 bytes.
constexpr std::size_t PasswordBytes = (sizeof(Password) / 2 - 1) * 2;

std::string Stored(UINT32 Iterations = 1000) {
  CHAR8 Text[PASSWORD_HASH_TEXT_CAPACITY];
  // EXPECT is used because ASSERT returns without a value and so works only in functions that
  // return void.
  EXPECT_EQ(MakePasswordHash(Password, PasswordBytes, Salt, Iterations, Text, sizeof(Text)), EFI_SUCCESS);
  return Text;
}

// The text names the algorithm, the rounds, the salt and the key, which is
// PBKDF2 of the UCS-2 bytes; it holds nothing of the password itself.
TEST(PasswordHash, TextDescribesItselfAndHoldsTheDerivedKey) {
  const std::string Text = Stored();
  UINT8 Key[PASSWORD_HASH_KEY_SIZE];
  Pbkdf2HmacSha256(Password, PasswordBytes, Salt, sizeof(Salt), 1000, Key, sizeof(Key));
  EXPECT_EQ(Text, "pbkdf2-sha256$1000$00112233445566778899aabbccddeeff$" + Hex(Key, sizeof(Key)));
  // The length leaves out the terminator. The rounds are written in decimal, so a default with
  // more or fewer digits changes this figure, as does another salt or key size.
  EXPECT_EQ(Stored(PASSWORD_HASH_ITERATIONS).size(), 118u);
  EXPECT_EQ(Text.find("Secret"), std::string::npos);
}

TEST(PasswordHash, VerifiesTheRightPasswordOnly) {
  const std::string Text = Stored();
  // The second argument is the room the text occupies, so the terminator is counted.
  EXPECT_TRUE(VerifyPasswordHash(Text.c_str(), Text.size() + 1, Password, PasswordBytes));
  const char16_t Other[] = u"Secret#43";
  // Other is as long as Password and differs only in its last character, so the byte count fits
  // both.
  EXPECT_FALSE(VerifyPasswordHash(Text.c_str(), Text.size() + 1, Other, PasswordBytes));
  // Two bytes less drops one whole UCS-2 character, leaving a true prefix of the password.
  EXPECT_FALSE(VerifyPasswordHash(Text.c_str(), Text.size() + 1, Password, PasswordBytes - 2));
  EXPECT_FALSE(VerifyPasswordHash(Text.c_str(), Text.size() + 1, Password, 0));
}

TEST(PasswordHash, DamagedOrForeignTextsNeverVerify) {
  const std::string Good = Stored();
  // In Good the salt starts at 19 (14 for "pbkdf2-sha256$", 4 for "1000", 1 for "$") and the key
  // at 52 (19 + 32 salt digits + 1). The substr calls depend on the four-digit default of Stored.
  std::vector<std::string> Bad = {
      "",
      "pbkdf2-sha1$1000$" + Good.substr(19),
      Good.substr(0, Good.size() - 1),                   // key cut short
      Good + "0",                                        // key too long
      "pbkdf2-sha256$0$" + Good.substr(19),              // no rounds
      "pbkdf2-sha256$99999999$" + Good.substr(19),       // more rounds than allowed
      "pbkdf2-sha256$1000$00112233445566778899AABBCCDDEEFF$" + Good.substr(52),  // upper-case digits
      Good,                                              // read past its capacity below
  };
  // The loop stops before the last entry, which is the undamaged text and would verify with its
  // full capacity.
  for (std::size_t Index = 0; Index + 1 < Bad.size(); Index++) {
    EXPECT_FALSE(VerifyPasswordHash(Bad[Index].c_str(), Bad[Index].size() + 1, Password, PasswordBytes)) << Bad[Index];
  }
  // This capacity ends before the last key digit. The rest is still there in memory, so the call
  // fails only if the capacity is respected.
  EXPECT_FALSE(VerifyPasswordHash(Good.c_str(), Good.size() - 1, Password, PasswordBytes));
}

TEST(PasswordHash, RefusesTooSmallARoomAndLeavesNoPartText) {
  CHAR8 Text[64];
  // The filler shows that the whole buffer is cleared on failure, not just its first byte.
  std::memset(Text, 'x', sizeof(Text));
  EXPECT_EQ(MakePasswordHash(Password, PasswordBytes, Salt, 1000, Text, sizeof(Text)), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(std::string(Text, sizeof(Text)), std::string(sizeof(Text), '\0'));
  CHAR8 Room[PASSWORD_HASH_TEXT_CAPACITY];
  EXPECT_EQ(MakePasswordHash(Password, PasswordBytes, Salt, 0, Room, sizeof(Room)), EFI_INVALID_PARAMETER);
}

// The differing byte is once the last and once the first, so a comparison that skips either end is
// caught. With a count of 3 the differing fourth byte is outside the range and the arrays are
// equal.
TEST(PasswordHash, ConstantTimeEqualComparesEveryByte) {
  const UINT8 A[4] = {1, 2, 3, 4};
  const UINT8 B[4] = {1, 2, 3, 5};
  const UINT8 C[4] = {0, 2, 3, 4};
  EXPECT_TRUE(ConstantTimeEqual(A, A, 4));
  EXPECT_FALSE(ConstantTimeEqual(A, B, 4));
  EXPECT_FALSE(ConstantTimeEqual(A, C, 4));
  EXPECT_TRUE(ConstantTimeEqual(A, B, 3));
}

}  // namespace
