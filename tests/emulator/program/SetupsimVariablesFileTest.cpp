// setupsim --vars FILE: the variables of a firmware run given to the
// booted notebook before the mode runs. --show answers for them; a line
// that does not parse stops the program before the boot, one that
// SetVariable refuses after it, each named by file and line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/emulator/program/SetupsimRun.h"

namespace {

namespace fs = std::filesystem;
using setupsim_test::kProgram;
using setupsim_test::ProgramRun;
using setupsim_test::RunSetupsim;

const char kSetupGuid[] = "FB3B9ECE-4ABA-4933-B49D-B4D67D892351";

class SetupsimVariablesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kProgram)) << kProgram << " is not built";
    Dir_ = fs::temp_directory_path() / ("setupsim-vars-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir_);
    fs::create_directories(Dir_);
  }
  void TearDown() override { fs::remove_all(Dir_); }

  ProgramRun Run(const std::string &Lines, const std::string &Mode) {
    std::ofstream(Dir_ / "vars.txt") << Lines;
    return RunSetupsim("timeout 60 ", "--no-nvram --vars " + (Dir_ / "vars.txt").string() + " " + Mode, Dir_);
  }

  fs::path Dir_;
};

TEST_F(SetupsimVariablesFile, ShowAnswersForTheGivenVariables) {
  // The default notebook allows changes (SetupMiscMemFlags[0] = 1); with
  // the flag cleared, as firmware without the platform's information block
  // leaves it, the root form grays its update entry.
  const std::string Cleared = std::string("# from a firmware run\n\nSetupMiscMemFlags ") + kSetupGuid +
                              " 0x00000006 5 0000000000\n";
  ProgramRun Before = Run("", "--show Main");
  ProgramRun After = Run(Cleared, "--show Main");

  ASSERT_EQ(0, Before.Exit) << Before.Err;
  ASSERT_EQ(0, After.Exit) << After.Err;
  EXPECT_NE(Before.Out.find("\"Update System BIOS\"  shown"), std::string::npos) << Before.Out;
  EXPECT_NE(After.Out.find("\"Update System BIOS\"  grayed  by grayoutif SetupMiscMemFlags[0] == 0"),
            std::string::npos)
      << After.Out;
  ProgramRun Dumped = Run(Cleared, "--dump-vars");
  EXPECT_NE(Dumped.Out.find(std::string("SetupMiscMemFlags ") + kSetupGuid + " 0x00000006 5 0000000000"),
            std::string::npos)
      << Dumped.Out;
}

TEST_F(SetupsimVariablesFile, ABadLineIsRefusedWithItsNumberAndReason) {
  const std::string Guid = kSetupGuid;
  struct Case {
    std::string Line;
    const char *Reason;
    bool Booted;  // refused by SetVariable, after the boot
  };
  const Case Cases[] = {
      {"Lonely 00", "expected NAME GUID 0xATTRIBUTES SIZE HEXBYTES", false},
      {"Name NOT-A-GUID 0x7 1 00", "'NOT-A-GUID' is no GUID", false},
      {"Name " + Guid + " 7 1 00", "the attributes '7' are no 0x number", false},
      {"Name " + Guid + " 0x7 one 00", "the size 'one' is no number", false},
      {"Name " + Guid + " 0x7 1 0G", "the bytes are no even count of hex digits", false},
      {"Name " + Guid + " 0x7 2 00", "the size 2 is not the 1 bytes given", false},
      // Runtime access without boot-services access is no valid variable.
      {"Name " + Guid + " 0x00000004 1 00", "SetVariable refused it: EFI_INVALID_PARAMETER", true},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Line);
    ProgramRun Result = Run("# first line\n" + Each.Line + "\n", "--show Main");
    EXPECT_EQ(1, Result.Exit);
    EXPECT_NE(Result.Err.find("setupsim: --vars: " + (Dir_ / "vars.txt").string() + ":2: " + Each.Reason),
              std::string::npos)
        << Result.Err;
    EXPECT_EQ(Each.Booted, Result.Err.find("entry point returned") != std::string::npos) << Result.Err;
    EXPECT_EQ(Result.Out.find("# Main, form"), std::string::npos) << "the form was shown all the same";
  }
}

}  // namespace
