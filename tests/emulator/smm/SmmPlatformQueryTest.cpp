// The platform-query SMM handler: the two queries against the notebook's
// jumper, and the messages it refuses untouched.
#include <gtest/gtest.h>

#include <vector>

#include "emulator/smm/SmmPlatformQuery.h"

namespace {

// Sends short messages to HandlePlatformQuery, with the query in byte 0 and room for the answer in
// byte 1, and compares both the returned status and the whole message afterwards. The answer is
// written in place, so a refused message must come back byte for byte. This filler is neither 0
// nor 1, so an answer that was not written cannot pass for one.
constexpr UINT8 kUntouched = 0x5A;

struct QueryCase {
  const char *Name;
  std::vector<UINT8> Message;  // as sent
  bool HasJumper;
  bool Removed;
  EFI_STATUS Expected;
  std::vector<UINT8> After;
};
void PrintTo(const QueryCase &Case, std::ostream *Out) { *Out << Case.Name; }

class EmuSmmPlatformQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(EmuSmmPlatformQuery, AnswersFromTheNotebooksJumper) {
  const QueryCase &Case = GetParam();
  // The handler writes into its message and the parameter is const, so it works on a copy.
  std::vector<UINT8> Message = Case.Message;
  EXPECT_EQ(Case.Expected, emu::HandlePlatformQuery({Case.HasJumper, Case.Removed}, Message));
  EXPECT_EQ(Case.After, Message);
}

// Query 0 answers whether there is a jumper. Query 1 needs both flags: with HasJumper false and
// Removed true the answer is still 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmuSmmPlatformQuery,
    ::testing::Values(
        QueryCase{"JumperFitted", {0, kUntouched}, true, false, EFI_SUCCESS, {0, 1}},
        QueryCase{"NoJumper", {0, kUntouched}, false, false, EFI_SUCCESS, {0, 0}},
        QueryCase{"JumperInPlace", {1, kUntouched}, true, false, EFI_SUCCESS, {1, 0}},
        QueryCase{"JumperRemoved", {1, kUntouched}, true, true, EFI_SUCCESS, {1, 1}},
        QueryCase{"NoJumperToRemove", {1, kUntouched}, false, true, EFI_SUCCESS, {1, 0}},
        QueryCase{"UnknownQuery", {2, kUntouched}, true, true, EFI_UNSUPPORTED, {2, kUntouched}},
        QueryCase{"MessageTooShort", {0}, true, false, EFI_BAD_BUFFER_SIZE, {0}},
        QueryCase{"MessageTooLong", {0, kUntouched, kUntouched}, true, false, EFI_BAD_BUFFER_SIZE,
                  {0, kUntouched, kUntouched}}),
    [](const ::testing::TestParamInfo<QueryCase> &Info) { return std::string(Info.param.Name); });

}  // namespace
