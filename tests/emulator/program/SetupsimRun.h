// Running the built setupsim from a test: its exit status and what it
// printed on each stream.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace setupsim_test {

inline const std::filesystem::path kProgram = SETUP_BINARY_DIR "/bin/setupsim";

struct ProgramRun {
  int Exit = -1;  // 124 when a `timeout` prefix killed it
  std::string Out;
  std::string Err;
};

inline std::string Slurp(const std::filesystem::path &Path) {
  std::ifstream In(Path);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// Runs Prefix (environment or a `timeout`), the program and Arguments
// (already quoted for the shell), its streams captured in Dir.
inline ProgramRun RunSetupsim(const std::string &Prefix, const std::string &Arguments,
                              const std::filesystem::path &Dir) {
  const std::string Command = Prefix + kProgram.string() + " " + Arguments + " >" + (Dir / "out").string() + " 2>" +
                              (Dir / "err").string();
  const int Status = std::system(Command.c_str());
  return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, Slurp(Dir / "out"), Slurp(Dir / "err")};
}

}  // namespace setupsim_test
