// setupsim: boots the emulated notebook with the Setup driver and opens
// Setup, or reports what the driver published (Program.h).
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "emulator/program/Options.h"
#include "emulator/program/Program.h"

namespace {

int Main(int argc, char **argv) {
  setupsim::Options Parsed;
  std::string Error;
  if (!setupsim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &Parsed, &Error)) {
    std::cerr << "setupsim: " << Error << "\nTry 'setupsim --help'.\n";
    return setupsim::kExitUsage;
  }
  if (Parsed.Help) {
    std::cout << setupsim::UsageText();
    return setupsim::kExitSuccess;
  }
  return setupsim::RunProgram(Parsed);
}

}  // namespace

// No exception leaves the program: whatever escapes is told, not aborted on.
int main(int argc, char **argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception &Failure) {
    std::cerr << "setupsim: stopped by an unexpected error: " << Failure.what() << '\n';
  } catch (...) {
    std::cerr << "setupsim: stopped by an unexpected error\n";
  }
  return setupsim::kExitFailure;
}
