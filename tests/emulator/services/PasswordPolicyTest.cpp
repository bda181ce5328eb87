// The password policy of the stored KQ_SecurityOptions and the rules a
// password breaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/services/PasswordPolicy.h"

namespace {

// Builds policies from hand-made option bytes with ReadPasswordPolicy, then runs sample passwords
// through PasswordPolicyBreaches and compares the returned breach bits. The vector's length is
// also the size handed to the reader, so a short or empty list stands for options whose later
// bytes are missing. The policy starts uninitialised, which means that the reader has to fill each
// field a test looks at, even when it gets no bytes.
PASSWORD_POLICY PolicyOf(std::vector<UINT8> Options) {
  PASSWORD_POLICY Policy;
  ReadPasswordPolicy(Options.data(), Options.size(), &Policy);
  return Policy;
}

// The length counts UTF-16 units, not bytes, and no terminator is included.
UINT32 Breaches(std::u16string_view Password, const PASSWORD_POLICY &Policy) {
  return PasswordPolicyBreaches(reinterpret_cast<const CHAR16 *>(Password.data()), Password.size(), &Policy);
}

TEST(PasswordPolicy, ReadsTheOptionsBytesAndHoldsTheMinimumToTheFormsRange) {
  // Bytes 0 and 1 are the minimum, low byte first, so 0x0C, 0x00 gives 12. Bytes 2 to 6 switch
  // symbol, number, upper, lower and spaces in that order, and the 2 shows that a value other than
  // 1 also counts as on.
  const PASSWORD_POLICY Full = PolicyOf({0x0C, 0x00, 1, 0, 2, 0, 1, 9, 9, 9, 9, 9, 9, 9, 9, 9});
  EXPECT_EQ(12, Full.MinimumLength);
  EXPECT_TRUE(Full.SymbolRequired);
  EXPECT_FALSE(Full.NumberRequired);
  EXPECT_TRUE(Full.UpperRequired);
  EXPECT_FALSE(Full.LowerRequired);
  EXPECT_TRUE(Full.SpacesAllowed);

  // A minimum of 0 is raised to 4 and 256 is lowered to 32. Reading just the low byte of 256 would
  // give 0, and so 4.
  EXPECT_EQ(4, PolicyOf({0, 0}).MinimumLength);
  EXPECT_EQ(32, PolicyOf({0x00, 0x01}).MinimumLength);  // 256
  const PASSWORD_POLICY Missing = PolicyOf({});
  EXPECT_EQ(4, Missing.MinimumLength);
  EXPECT_FALSE(Missing.SpacesAllowed);
  PASSWORD_POLICY FromNull;
  // The size claims 16 bytes, but a null pointer must give the same minimum as empty options.
  ReadPasswordPolicy(nullptr, 16, &FromNull);
  EXPECT_EQ(4, FromNull.MinimumLength);
}

TEST(PasswordPolicy, NamesEveryRuleAPasswordBreaks) {
  const PASSWORD_POLICY All = PolicyOf({8, 0, 1, 1, 1, 1, 0});
  const PASSWORD_POLICY Spaces = PolicyOf({4, 0, 0, 0, 0, 0, 1});
  const struct {
    const char *Name;
    std::u16string Password;
    const PASSWORD_POLICY &Policy;
    UINT32 Expected;
  } Cases[] = {
      {"meets all", u"Abcdef#1", All, 0},
      {"too short", u"Ab#1", All, PASSWORD_BREACH_TOO_SHORT},
      {"no symbol", u"Abcdefg1", All, PASSWORD_BREACH_NO_SYMBOL},
      {"no number", u"Abcdefg#", All, PASSWORD_BREACH_NO_NUMBER},
      {"no upper case", u"abcdef#1", All, PASSWORD_BREACH_NO_UPPER},
      {"no lower case", u"ABCDEF#1", All, PASSWORD_BREACH_NO_LOWER},
      {"a space not allowed", u"Abc def#1", All, PASSWORD_BREACH_SPACE},
      {"a space allowed", u"ab cd", Spaces, 0},
      {"a space is no symbol", u"Abc defg1", All, PASSWORD_BREACH_NO_SYMBOL | PASSWORD_BREACH_SPACE},
      {"a letter beyond ASCII is no symbol", u"Abcdefg1\u00E9", All, PASSWORD_BREACH_NO_SYMBOL},
      {"a control character", u"Abcdef#1\t", All, PASSWORD_BREACH_NOT_PRINTABLE},
      {"33 characters", std::u16string(30, u'a') + u"A#1", All, PASSWORD_BREACH_TOO_LONG},
      {"32 characters", std::u16string(29, u'a') + u"A#1", All, 0},
      {"empty", u"", Spaces, PASSWORD_BREACH_TOO_SHORT},
  };
  for (const auto &Case : Cases) {
    // The whole mask is compared, so an extra breach bit fails a case just as a missing one does.
    EXPECT_EQ(Case.Expected, Breaches(Case.Password, Case.Policy)) << Case.Name;
  }
}

}  // namespace
