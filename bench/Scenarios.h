// The operations that the benchmarks measure, each with what it needs made
// ready beforehand, outside the measurement: a fresh emulated notebook
// brought to the step before the operation, or the bytes it works on.
//
//   auto Run = MakeScenario("refresh");   // prepares the first run
//   Run->Prepare();                       // not measured
//   Run->Run();                           // measured
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace bench {

class Scenario {
 public:
  virtual ~Scenario() = default;
  // Makes the next Run ready (a new machine, say); not measured.
  virtual void Prepare() = 0;
  // The measured operation.
  virtual void Run() = 0;
};

// The scenarios by name (ScenarioNames()); null for an unknown name.
std::unique_ptr<Scenario> MakeScenario(const std::string &Name);
const std::vector<std::string> &ScenarioNames();

// The image file and the bytes of package blocks it carries; the Setup
// program.
std::string ImagePath();
std::string SetupsimPath();
unsigned long long ContentBytes();

}  // namespace bench
