// The scenarios as Google Benchmark cases, timed: each iteration prepares
// its run with the timer paused and times the run alone.
#include <benchmark/benchmark.h>

#include "bench/Scenarios.h"

namespace bench {
namespace {

void RunScenario(benchmark::State &State, const std::string &Name) {
  std::unique_ptr<Scenario> Run = MakeScenario(Name);
  for (auto _ : State) {
    State.PauseTiming();
    Run->Prepare();
    State.ResumeTiming();
    Run->Run();
  }
}

const bool kRegistered = [] {
  for (const std::string &Name : ScenarioNames()) {
    benchmark::RegisterBenchmark(Name.c_str(), RunScenario, Name)->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
}  // namespace bench
