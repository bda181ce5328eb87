// setupsim --dump-strings, run as a user runs it: the information items
// and a form set's strings as the default notebook's boot leaves them, and
// the command lines it refuses.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/emulator/program/SetupsimRun.h"

namespace {

using setupsim_test::kProgram;
using setupsim_test::ProgramRun;
using setupsim_test::RunSetupsim;

// Runs setupsim without NVRAM, Arguments already quoted for the shell.
ProgramRun Setupsim(const std::string &Arguments) {
  // The process id in the name keeps test programs running at the same time out of each other's
  // captures. Calls within one process share the name, which works because they run one after
  // another and remove the directory before returning.
  const std::filesystem::path Dir =
      std::filesystem::temp_directory_path() / ("setupsim-dump-" + std::to_string(getpid()));
  std::filesystem::create_directories(Dir);
  ProgramRun Result = RunSetupsim("", "--no-nvram " + Arguments, Dir);
  // RunSetupsim has already read both streams into strings, so Result does not depend on the
  // directory.
  std::filesystem::remove_all(Dir);
  return Result;
}

class SetupsimDumpStrings : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(kProgram)) << kProgram << " is not built"; }
};

TEST_F(SetupsimDumpStrings, TheInformationItemsShowTheNotebooksValues) {
  ProgramRun Result = Setupsim("--dump-strings");
  ASSERT_EQ(0, Result.Exit) << Result.Err;
  for (const char *Line : {"0x03  Main #818  \"Contoso ProNote 14 G6\"\n", "0x2E  Main #840  \"1900 MHz\"\n",
                           "0x45  Main #893  \"8 GB Samsung\"\n", "0x17  strings #624  \"\"\n"}) {
    EXPECT_NE(std::string::npos, Result.Out.find(Line)) << Line;
  }
  // A find result of 0 means the output begins with this text, so a boot message printed ahead of
  // the dump would fail here.
  EXPECT_EQ(0u, Result.Out.find("0x00  Security #1126  "));  // standard output holds the dump alone
  EXPECT_NE(std::string::npos, Result.Err.find("entry point returned EFI_SUCCESS"));
  EXPECT_EQ(0x74, std::count(Result.Out.begin(), Result.Out.end(), '\n'));  // items 0x00 to 0x73
}

TEST_F(SetupsimDumpStrings, AFormSetShowsEveryStringOfItsList) {
  // The form set is given in lower case here and as Main in the refused cases below: its name has
  // to match in either spelling.
  ProgramRun Result = Setupsim("--dump-strings main en-US");
  ASSERT_EQ(0, Result.Exit) << Result.Err;
  EXPECT_EQ(0u, Result.Out.find("#1  \"English\"\n"));
  EXPECT_NE(std::string::npos, Result.Out.find("\n#818  \"Contoso ProNote 14 G6\"\n"));
  // The leading newline ties the match to the start of a line, so the same characters inside a
  // quoted string do not count.
  EXPECT_NE(std::string::npos, Result.Out.find("\n#1149  "));
}

TEST_F(SetupsimDumpStrings, WrongTargetsAndLanguagesAreCommandLineErrors) {
  struct Case {
    const char *Arguments;
    const char *Error;
  };
  // In the last case an option follows directly where a form set name could stand; it has to be
  // read as an option, not as the name.
  const Case Cases[] = {
      {"--dump-strings Mian", "unknown form set 'Mian'"},
      {"--dump-strings Main xx-XX", "the Main package list has no language 'xx-XX'"},
      {"--dump-strings --dump-vars", "--dump-strings and --dump-vars exclude each other"},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Arguments);
    ProgramRun Result = Setupsim(Each.Arguments);
    // Status 2 marks a wrong command line.
    EXPECT_EQ(2, Result.Exit);
    EXPECT_NE(std::string::npos, Result.Err.find(Each.Error)) << Result.Err;
    EXPECT_EQ("", Result.Out);
  }
  EXPECT_NE(std::string::npos, Setupsim("--help").Out.find("--dump-strings [FORMSET [LANG]]"));
}

}  // namespace
