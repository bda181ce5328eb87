// The Setup program in a real pseudo-terminal: setupsim started inside a
// tmux server of the test's own, keys sent to it, and the screen read back,
// so that the ncurses path itself (keys, drawing, resizing, leaving) is
// tested and not only the canvas.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

const std::string kProgram = SETUP_BINARY_DIR "/bin/setupsim";

std::string Output(const std::string &Command) {
  std::string Text;
  std::unique_ptr<FILE, int (*)(FILE *)> Pipe(popen(Command.c_str(), "r"), pclose);
  std::array<char, 4096> Chunk;
  while (Pipe && fgets(Chunk.data(), Chunk.size(), Pipe.get()) != nullptr) {
    Text += Chunk.data();
  }
  return Text;
}

class SetupTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "tmux is not installed";
    }
    Tmux_ = "tmux -L setupsim-test-" + std::to_string(getpid()) + " ";
    StatusFile_ = ::testing::TempDir() + "setupsim-terminal-" + std::to_string(getpid()) + ".status";
    std::remove(StatusFile_.c_str());
  }
  void TearDown() override {
    if (!Tmux_.empty()) {
      std::system((Tmux_ + "kill-server >/dev/null 2>&1").c_str());
    }
  }

  void Start(int Columns, int Rows) {
    const std::string Command = Tmux_ + "new-session -d -x " + std::to_string(Columns) + " -y " + std::to_string(Rows) +
                                " \"" + kProgram + " --no-nvram 2>/dev/null; echo \\$? >" + StatusFile_ +
                                "\" \\; set-option remain-on-exit on";
    ASSERT_EQ(0, std::system(Command.c_str()));
  }
  std::string Screen() { return Output(Tmux_ + "capture-pane -p"); }
  void Send(const std::string &Keys) { ASSERT_EQ(0, std::system((Tmux_ + "send-keys " + Keys).c_str())); }

  // Waits (up to 30 s) until the screen holds Text.
  ::testing::AssertionResult WaitFor(const std::string &Text) {
    std::string Last;
    for (int Tries = 0; Tries < 300; Tries++) {
      Last = Screen();
      if (Last.find(Text) != std::string::npos) {
        return ::testing::AssertionSuccess();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ::testing::AssertionFailure() << "no '" << Text << "' on the screen:\n" << Last;
  }
  // The program's exit status once it has left; empty before.
  std::string ExitStatus() { return Output("cat " + StatusFile_ + " 2>/dev/null"); }

  std::string Tmux_;
  std::string StatusFile_;
};

TEST_F(SetupTerminal, KeysMoveThroughTheTabsAndEscapeLeaves) {
  Start(100, 30);
  ASSERT_TRUE(WaitFor("Main   Security   Advanced   UEFI Drivers"));
  ASSERT_TRUE(WaitFor("> \u25BA System Information"));
  Send("Right");
  EXPECT_TRUE(WaitFor("Password Settings"));
  Send("Right");
  EXPECT_TRUE(WaitFor("> \u25BA Display Language"));
  Send("Enter");
  EXPECT_TRUE(WaitFor("Select Language"));
  Send("Escape");
  EXPECT_TRUE(WaitFor("> \u25BA Display Language"));
  Send("Escape");
  EXPECT_TRUE(WaitFor("Leave Setup?"));
  Send("y");
  for (int Tries = 0; Tries < 100 && ExitStatus().empty(); Tries++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(ExitStatus(), "0\n") << "setupsim did not leave with status 0";
}

TEST_F(SetupTerminal, ATerminalTooSmallIsToldSoAndTheScreenComesBackWhenItGrows) {
  Start(100, 30);
  ASSERT_TRUE(WaitFor("Main   Security   Advanced   UEFI Drivers"));
  ASSERT_EQ(0, std::system((Tmux_ + "resize-window -x 70 -y 20").c_str()));
  Send("Down");  // a key after the resize, in case the signal came first
  EXPECT_TRUE(WaitFor("Setup needs a terminal of at least 80x24."));
  EXPECT_TRUE(WaitFor("This one is 70x20"));
  ASSERT_EQ(0, std::system((Tmux_ + "resize-window -x 90 -y 26").c_str()));
  EXPECT_TRUE(WaitFor("Main   Security   Advanced   UEFI Drivers"));
}

}  // namespace
