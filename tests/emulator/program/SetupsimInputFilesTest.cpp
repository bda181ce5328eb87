// The files setupsim opens (the profile, the NVRAM file, the SMBIOS table
// file and the record files a profile includes), each handed to it as a
// directory, a FIFO, a device, a file too large for its kind or a path
// that can't be read or written: the program refuses it before the boot,
// naming the file and the reason, and neither hangs nor aborts. As root,
// the unreadable cases run the program as nobody.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/emulator/program/SetupsimRun.h"

namespace {

namespace fs = std::filesystem;
using setupsim_test::kProgram;
using setupsim_test::ProgramRun;
using setupsim_test::RunSetupsim;

enum class Kind { Directory, Fifo, Device, TooLarge, Unreadable, UnderAFile };

struct INPUT_CASE {
  const char *Name;
  // setupsim's arguments, with @ standing for the bad path and % for a
  // profile whose [smbios] section is given in Section.
  const char *Arguments;
  const char *Section;
  Kind Bad;
  const char *Reason;  // in the message, after "<bad path>: "
};

const INPUT_CASE InputCases[] = {
    {"profile is a directory", "--no-nvram --platform @", nullptr, Kind::Directory, "is a directory"},
    {"profile is a FIFO", "--no-nvram --platform @", nullptr, Kind::Fifo, "is a FIFO"},
    {"profile is a device", "--no-nvram --platform @", nullptr, Kind::Device, "is a character device"},
    {"profile too large", "--no-nvram --platform @", nullptr, Kind::TooLarge,
     "is larger than 1048576 bytes, the most a profile may hold"},
    {"profile unreadable", "--no-nvram --platform @", nullptr, Kind::Unreadable, "cannot be read: Permission denied"},
    {"SMBIOS table file is a directory", "--no-nvram --platform %", "file @", Kind::Directory, "is a directory"},
    {"SMBIOS table file is a FIFO", "--no-nvram --platform %", "file @", Kind::Fifo, "is a FIFO"},
    {"SMBIOS table file too large", "--no-nvram --platform %", "file @", Kind::TooLarge,
     "is larger than 16777216 bytes, the most a SMBIOS table file may hold"},
    {"included records are a directory", "--no-nvram --platform %", "include @", Kind::Directory, "is a directory"},
    {"included records are a FIFO", "--no-nvram --platform %", "include @", Kind::Fifo, "is a FIFO"},
    {"included records are a device", "--no-nvram --platform %", "include @", Kind::Device,
     "is a character device"},
    {"variables file is a FIFO", "--no-nvram --vars @ --dump-vars", nullptr, Kind::Fifo, "is a FIFO"},
    {"variables file too large", "--no-nvram --vars @ --dump-vars", nullptr, Kind::TooLarge,
     "is larger than 67108864 bytes, the most a variables file may hold"},
    {"NVRAM file is a directory", "--nvram @", nullptr, Kind::Directory, "cannot be written: is a directory"},
    {"NVRAM file is a FIFO", "--nvram @", nullptr, Kind::Fifo, "cannot be written: is a FIFO"},
    {"NVRAM file too large", "--nvram @", nullptr, Kind::TooLarge,
     "is larger than 67108864 bytes, the most a NVRAM file may hold"},
    {"NVRAM file under a regular file", "--nvram @", nullptr, Kind::UnderAFile, "cannot be written: "},
    {"NVRAM file in a directory closed to writing", "--nvram @", nullptr, Kind::Unreadable,
     "cannot be written: Permission denied"},
};

class SetupsimInputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kProgram)) << kProgram << " is not built";
    Dir_ = fs::temp_directory_path() / ("setupsim-inputs-" + std::to_string(getpid()));
    fs::remove_all(Dir_);
    fs::create_directories(Dir_);
  }
  void TearDown() override { Clear(); }

  // Opens what a case closed, so that it can be removed.
  void Clear() {
    std::error_code Ignored;
    fs::permissions(Dir_ / "closed", fs::perms::owner_all, Ignored);
    fs::remove_all(Dir_, Ignored);
  }

  // The bad path of the case, made.
  fs::path Make(const INPUT_CASE &Case) {
    switch (Case.Bad) {
      case Kind::Directory:
        fs::create_directories(Dir_ / "dir");
        return Dir_ / "dir";
      case Kind::Fifo:
        EXPECT_EQ(0, ::mkfifo((Dir_ / "fifo").c_str(), 0600));
        return Dir_ / "fifo";
      case Kind::Device:
        return "/dev/zero";  // endless: read whole it would never end
      case Kind::TooLarge: {
        std::ofstream Out(Dir_ / "large");
        Out.seekp(64 << 20);  // a sparse file one byte past the largest limit
        Out.put('\n');
        return Dir_ / "large";
      }
      case Kind::Unreadable:
        fs::create_directories(Dir_ / "closed");
        std::ofstream(Dir_ / "closed" / "file") << "[smbios]\n";
        fs::permissions(Dir_ / "closed" / "file", fs::perms::none);
        fs::permissions(Dir_ / "closed", fs::perms::owner_read | fs::perms::owner_exec);
        return Dir_ / "closed" / (std::string(Case.Arguments).find("--nvram") == 0 ? "nvram.bin" : "file");
      case Kind::UnderAFile:
        std::ofstream(Dir_ / "plain") << "text\n";
        return Dir_ / "plain" / "nvram.bin";
    }
    return {};
  }

  static std::string Substitute(std::string Text, char Mark, const std::string &By) {
    for (size_t At = Text.find(Mark); At != std::string::npos; At = Text.find(Mark, At + By.size())) {
      Text.replace(At, 1, By);
    }
    return Text;
  }

  // User is a prefix that runs the program as another user, or empty.
  ProgramRun Run(const std::string &Arguments, const std::string &User = "") {
    return RunSetupsim("HOME=" + Dir_.string() + " timeout 60 " + User, Arguments, Dir_);
  }

  // The program given the case's bad path: refused by name, before the boot.
  void ExpectRefused(const INPUT_CASE &Case, const std::string &User = "") {
    SCOPED_TRACE(Case.Name);
    fs::path Bad = Make(Case);
    std::string Arguments = Substitute(Case.Arguments, '@', Bad.string());
    if (Case.Section != nullptr) {
      fs::path Profile = Dir_ / "bad-smbios.profile";
      std::ofstream(Profile) << "[smbios]\n" << Substitute(Case.Section, '@', Bad.string()) << "\n";
      Arguments = Substitute(Arguments, '%', Profile.string());
    }

    ProgramRun Result = Run(Arguments, User);

    EXPECT_EQ(1, Result.Exit) << Result.Err;
    EXPECT_NE(std::string::npos, Result.Err.find(Bad.string() + ": " + Case.Reason)) << Result.Err;
    EXPECT_EQ(std::string::npos, Result.Out.find("Boot 1")) << Result.Out;
    Clear();
    fs::create_directories(Dir_);
  }

  fs::path Dir_;
};

// Permissions do not stop root. As root, the program runs as nobody
// (setpriv, of util-linux), whom they do stop; otherwise as the user
// running the tests. False, with the reason, when root cannot do so.
bool UnprivilegedUser(std::string &Prefix, std::string &WhyNot) {
  Prefix.clear();
  if (::geteuid() != 0) {
    return true;
  }
  const std::string Setpriv = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) {
    WhyNot = "the tests run as root and setpriv (util-linux) is not installed to run the program as nobody";
    return false;
  }
  if (std::system((Setpriv + "test -x " + kProgram.string() + " >/dev/null 2>&1").c_str()) != 0) {
    WhyNot = "the tests run as root and nobody cannot run " + kProgram.string() +
             " (a directory on its path is closed to other users)";
    return false;
  }
  Prefix = Setpriv;
  return true;
}

TEST_F(SetupsimInputFiles, EachBadInputIsRefusedByNameBeforeTheBoot) {
  for (const INPUT_CASE &Case : InputCases) {
    if (Case.Bad != Kind::Unreadable) {
      ExpectRefused(Case);
    }
  }
}

TEST_F(SetupsimInputFiles, EachUnreadableInputIsRefusedByNameBeforeTheBoot) {
  std::string User;
  std::string WhyNot;
  if (!UnprivilegedUser(User, WhyNot)) {
    GTEST_SKIP() << WhyNot;
  }
  for (const INPUT_CASE &Case : InputCases) {
    if (Case.Bad == Kind::Unreadable) {
      ExpectRefused(Case, User);
    }
  }
}

}  // namespace
