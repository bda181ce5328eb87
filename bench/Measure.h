// Measuring one scenario: its instructions, counted by callgrind in a
// child process run under valgrind, or its processor time in this one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bench/CallgrindOutput.h"

namespace bench {


// Whether valgrind can be run here.
bool HaveValgrind();

// Runs the scenario once to warm up, then measures one run of it, in a
// child process under callgrind; none when that fails.
std::optional<InstructionCount> CountInstructions(const std::string &Scenario);

// The median processor time of Runs runs, in nanoseconds.
double MedianNanoseconds(const std::string &Scenario, int Runs);

// The median wall-clock time of Runs runs of the program Arguments (its
// output dropped), in nanoseconds; none when it cannot be run or fails.
std::optional<double> MedianProcessNanoseconds(const std::vector<std::string> &Arguments, int Runs);

// The child's side of CountInstructions: warms up, then runs the scenario
// with callgrind's instrumentation on. Gives the process's exit status.
int RunInstrumented(const std::string &Scenario);

}  // namespace bench
