// setupsim: boots the emulated notebook with the Setup driver and opens
// Setup, or reports what the driver published (Program.h).
#include <iostream>
#include <string>
#include <vector>

#include "emulator/program/Options.h"
#include "emulator/program/Program.h"

int main(int argc, char **argv) {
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
