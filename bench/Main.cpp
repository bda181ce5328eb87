// setup_bench: the Google Benchmark cases by default; --figures prints the
// table of figures, ratios and budgets; --measure NAME is the child that
// --figures runs under callgrind.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/Figures.h"
#include "bench/Measure.h"

int main(int argc, char **argv) {
  if (argc == 2 && std::strcmp(argv[1], "--figures") == 0) {
    return bench::PrintFigures();
  }
  if (argc == 3 && std::strcmp(argv[1], "--measure") == 0) {
    return bench::RunInstrumented(argv[2]);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
