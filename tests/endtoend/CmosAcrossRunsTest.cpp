// The extended CMOS outlives the program: a note that a handler leaves is
// in the NVRAM file, a later machine on that file starts with it, and
// setupsim --dump-cmos shows it with the checksum.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "actions/NotebookFixture.h"
#include "actions/QuestionHandlers.h"

namespace {

class CmosAcrossRunsTest : public actions_test::NotebookTest {
 protected:
  void SetUp() override {
    Dir = std::filesystem::path(SETUP_BINARY_DIR) / "test-tmp" / ("cmos-" + std::to_string(getpid()));
    std::filesystem::create_directories(Dir);
    Nvram = (Dir / "nvram.bin").string();
  }
  void TearDown() override {
    Machine.reset();
    std::filesystem::remove_all(Dir);
  }

  // A notebook on the NVRAM file, booted.
  void PowerUp() {
    Machine.reset();
    emu::Profile Notebook;
    std::string Error;
    ASSERT_TRUE(emu::LoadProfile(SETUP_SOURCE_DIR "/emulator/profiles/notebook.profile", Notebook, Error)) << Error;
    Machine.emplace(emu::MachineOptions{.Platform = std::move(Notebook)});
    ASSERT_TRUE(Machine->AttachNvram(Nvram, &Error)) << Error;
    ASSERT_EQ(EFI_SUCCESS, Machine->Boot());
  }

  std::filesystem::path Dir;
  std::string Nvram;
};

TEST_F(CmosAcrossRunsTest, TheOptionRomNotesAreThereAfterAPowerOffAndInTheDump) {
  PowerUp();
  ASSERT_EQ(EFI_SUCCESS, Dispatch(QUESTION_ID_OPTION_ROM_MANAGEMENT, gUefiDriversFormSetGuid));
  ASSERT_TRUE(Restarted());

  PowerUp();
  EXPECT_EQ(Cmos()[0x6D], 0x0D) << "read back from the NVRAM file over the profile's 00";
  EXPECT_TRUE(Machine->Io().ChecksumIntact());
  Machine.reset();

  const std::filesystem::path Out = Dir / "dump.txt";
  const std::string Command = "'" SETUP_BINARY_DIR "/bin/setupsim' --nvram '" + Nvram + "' --dump-cmos >'" +
                              Out.string() + "' 2>/dev/null";
  ASSERT_EQ(0, std::system(Command.c_str()));
  std::ifstream Dump(Out);
  std::stringstream Text;
  Text << Dump.rdbuf();
  EXPECT_NE(Text.str().find("0x60: 00 00 00 00 00 00 00 00 00 00 00 00 00 0D 00 00\n"), std::string::npos) << Text.str();
  EXPECT_NE(Text.str().find("checksum 0x10-0x5D: 0x0100, stored 0x0100 (intact)"), std::string::npos) << Text.str();
}

}  // namespace
