// setupsim --keys, --screens, --size, --show --json and --lang, run as a
// user runs them: what they print, the command lines they refuse, and a
// change saved with F10 that the next run of the program still shows.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/emulator/program/SetupsimRun.h"

namespace {

using setupsim_test::kProgram;
using setupsim_test::ProgramRun;
using setupsim_test::RunSetupsim;
using setupsim_test::Slurp;

// Gives each test a directory and so an NVRAM file of its own. Runs within one test share that
// file, which lets a later run see what an earlier one saved, while no test sees another's
// changes.
class SetupsimScripted : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kProgram)) << kProgram << " is not built";
    Dir_ = std::filesystem::temp_directory_path() /
           ("setupsim-scripted-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an earlier process with the same id could hold a saved NVRAM file, and
    // the first run would then not start from the defaults.
    std::filesystem::remove_all(Dir_);
    std::filesystem::create_directories(Dir_);
  }
  void TearDown() override { std::filesystem::remove_all(Dir_); }

  // Arguments already quoted for the shell; NVRAM in the test's directory.
  ProgramRun Setupsim(const std::string &Arguments) {
    // The path is the same for every call in a test; that is what carries settings from one run to
    // the next.
    return RunSetupsim("", "--nvram " + (Dir_ / "nvram.bin").string() + " " + Arguments, Dir_);
  }

  std::filesystem::path Dir_;
};

// Counts newlines, so a last line without one is not counted; the exact totals below therefore
// also require the final row to be terminated.
std::size_t LinesOf(const std::string &Text) { return std::count(Text.begin(), Text.end(), '\n'); }

TEST_F(SetupsimScripted, KeysPrintTheScreenAfterTheLastKeyAtTheSizeAsked) {
  ProgramRun Run = Setupsim("--keys right");
  ASSERT_EQ(0, Run.Exit) << Run.Err;
  // Without --size the screen has 25 rows, and nothing else may reach standard output.
  EXPECT_EQ(LinesOf(Run.Out), 25u);
  EXPECT_EQ(Run.Out.find("  Main   Security   Advanced   UEFI Drivers\n"), 0u) << Run.Out;
  EXPECT_NE(Run.Out.find("  Password Settings"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Err.find("entry point returned EFI_SUCCESS"), std::string::npos);

  // The quotes hand the program an empty argument, a key list with no keys, which prints the first
  // screen. Without them --keys would have no value and be refused, as in the table of wrong
  // command lines.
  Run = Setupsim("--size 100x31 --keys ''");
  ASSERT_EQ(0, Run.Exit) << Run.Err;
  EXPECT_EQ(LinesOf(Run.Out), 31u);
  EXPECT_NE(Run.Out.find("\u2502 Shows the processor, memory,\n"), std::string::npos) << Run.Out;  // wrapped at the wider panel
}

TEST_F(SetupsimScripted, ScreensPrintEveryScreenUnderTheKeyThatLedToIt) {
  ProgramRun Run = Setupsim("--screens --keys down,enter");
  ASSERT_EQ(0, Run.Exit) << Run.Err;
  // The three headings are located first, so that the text between two of them can be examined as
  // one screen.
  const std::size_t Start = Run.Out.find("== start ==\n"), Down = Run.Out.find("== key: down ==\n"),
                    Enter = Run.Out.find("== key: enter ==\n");
  ASSERT_EQ(Start, 0u) << Run.Out;
  // Both positions must be real before they are subtracted below; with npos the length passed to
  // substr would be meaningless.
  ASSERT_NE(Down, std::string::npos) << Run.Out;
  ASSERT_NE(Enter, std::string::npos) << Run.Out;
  // Three screens of one heading and 25 rows each: 3 * 26 = 78 lines.
  EXPECT_EQ(LinesOf(Run.Out), 3 * 26u);
  // Searching just the part between the two headings proves that the selection moved on the down
  // key and not on the later enter.
  EXPECT_NE(Run.Out.substr(Down, Enter - Down).find("> System Diagnostics"), std::string::npos) << Run.Out;
}

TEST_F(SetupsimScripted, AChangeSavedWithF10IsThereAtTheNextRun) {
  // Two rights lead from Main past Security to Advanced, the keys up to the last enter change the
  // language, and f10 with y saves and closes.
  ProgramRun Run = Setupsim("--keys right,right,enter,enter,down,enter,f10,y");
  ASSERT_EQ(0, Run.Exit) << Run.Err;
  EXPECT_NE(Run.Out.find("Setup saved the changes and closed."), std::string::npos) << Run.Out;
  // A new process has nothing but the NVRAM file to learn the choice from.
  Run = Setupsim("--show Advanced 0x000D");
  ASSERT_EQ(0, Run.Exit) << Run.Err;
  EXPECT_NE(Run.Out.find("oneof    0x3003 \"Sprache ausw\u00e4hlen\" = \"Deutsch\""), std::string::npos) << Run.Out;
  Run = Setupsim("--keys ''");  // PlatformLang followed the saved choice
  EXPECT_EQ(Run.Out.find("  Hauptmen"), 0u) << Run.Out;
}

TEST_F(SetupsimScripted, ShowJsonIsOneObjectWithTheFormsItems) {
  ProgramRun Run = Setupsim("--show Main 0x000A --json");
  ASSERT_EQ(0, Run.Exit) << Run.Err;
  // parse throws on text before or after the JSON value, which fails the test; boot messages must
  // therefore stay off standard output.
  const nlohmann::json Parsed = nlohmann::json::parse(Run.Out);
  EXPECT_EQ(Parsed["form"]["title"], "Update System BIOS");
  const auto Items = Parsed["items"];
  const auto Rollback = std::find_if(Items.begin(), Items.end(), [](const nlohmann::json &Item) {
    return Item["prompt"] == "BIOS Rollback Policy";
  });
  // The iterator may be dereferenced below only if the item was found, hence an assertion that
  // ends the test.
  ASSERT_NE(Rollback, Items.end());
  EXPECT_EQ((*Rollback)["kind"], "oneof");
  EXPECT_EQ((*Rollback)["value"], "Unrestricted Rollback to older BIOS");
  EXPECT_EQ((*Rollback)["selectable"], true);
}

TEST_F(SetupsimScripted, LangShowsTheMenusInThatLanguage) {
  ProgramRun Run = Setupsim("--lang ja-JA --keys ''");
  ASSERT_EQ(0, Run.Exit) << Run.Err;
  // This checks just that the English menu bar is gone; the French run below compares the whole
  // bar.
  EXPECT_EQ(Run.Out.find("  Main"), std::string::npos) << Run.Out;
  Run = Setupsim("--lang fr-FR --keys ''");
  ASSERT_EQ(0, Run.Exit) << Run.Err;
  EXPECT_EQ(Run.Out.find("  Principal   S\u00e9curit\u00e9   Avanc\u00e9   Pilotes UEFI\n"), 0u) << Run.Out;
}

TEST_F(SetupsimScripted, WrongCommandLinesAreRefusedBeforeAnythingBoots) {
  struct Case {
    const char *Arguments;
    const char *Error;
  };
  const Case Cases[] = {
      {"--keys up,bogus", "--keys: unknown key 'bogus'"},
      {"--keys", "--keys needs a list of keys"},
      {"--json", "--json needs --show"},
      {"--screens", "--screens needs --keys"},
      {"--size 70x20 --keys up", "--size: '70x20' is not COLUMNSxROWS of 80x24 to 1000x1000"},
      {"--show Setup", "--show: unknown form set 'Setup'"},
      {"--show Main 0", "--show: '0' is no form id"},
      {"--show Main --keys up", "--show and --keys exclude each other"},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Arguments);
    ProgramRun Run = Setupsim(Each.Arguments);
    EXPECT_EQ(2, Run.Exit);
    EXPECT_NE(Run.Err.find(Each.Error), std::string::npos) << Run.Err;
    // Successful runs print this text on standard error when the entry point returns, so its
    // absence shows that the command line was refused first.
    EXPECT_EQ(Run.Err.find("entry point returned"), std::string::npos) << "booted for a wrong command line";
  }
  // Kept out of the table because no claim is made here that the refusal comes before the boot.
  ProgramRun Run = Setupsim("--lang xx-XX --keys ''");
  EXPECT_EQ(2, Run.Exit);
  EXPECT_NE(Run.Err.find("the menus have no language 'xx-XX'"), std::string::npos) << Run.Err;
  // Uses the same NVRAM file as the refused run, so a language stored before the refusal would
  // show up in this dump.
  Run = Setupsim("--dump-vars");
  EXPECT_NE(Run.Out.find("PlatformLang 8BE4DF61-93CA-11D2-AA0D-00E098032B8C 0x00000007 6 656E2D555300"),
            std::string::npos)
      << "a refused language left PlatformLang changed";
}

}  // namespace
