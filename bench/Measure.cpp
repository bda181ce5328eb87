// Instruction counts through callgrind, processor time otherwise.
#include "bench/Measure.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef SETUP_BENCH_CALLGRIND
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <vector>

#include "bench/CallgrindOutput.h"
#include "bench/Scenarios.h"

// Reduces one scenario, or one program, to a single cost figure. CountInstructions starts this
// same executable again under valgrind with --measure, where RunInstrumented marks the run to
// count; the two sides share the scenario's name, the exit status and the dump file. The median
// functions time instead: MedianNanoseconds by this process's CPU clock, MedianProcessNanoseconds
// by the wall clock around a child. Children start through Spawn, which drops their output.
extern char **environ;

namespace bench {
namespace {

// Waits for the child and gives its exit status. A child that could not be started, or that a
// signal ended, gives -1, so callers need only compare with 0.
int Spawn(const std::vector<std::string> &Arguments) {
  std::vector<char *> Argv;
  for (const std::string &Each : Arguments) Argv.push_back(const_cast<char *>(Each.c_str()));
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t Child = 0;
  int Started = posix_spawnp(&Child, Argv[0], &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  if (Started != 0) return -1;
  int Status = 0;
  waitpid(Child, &Status, 0);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

std::string SelfPath() {
  std::vector<char> Buffer(4096);
  ssize_t Length = readlink("/proc/self/exe", Buffer.data(), Buffer.size() - 1);
  return Length > 0 ? std::string(Buffer.data(), size_t(Length)) : std::string();
}

double CpuNanoseconds() {
  timespec Now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
  return double(Now.tv_sec) * 1e9 + double(Now.tv_nsec);
}

}  // namespace

// Without callgrind's client requests compiled in, the child could not
// tell callgrind what to count.
bool HaveValgrind() {
#ifdef SETUP_BENCH_CALLGRIND
  return Spawn({"valgrind", "--version"}) == 0;
#else
  return false;
#endif
}

int RunInstrumented(const std::string &Name) {
  std::unique_ptr<Scenario> Run = MakeScenario(Name);
  if (!Run) return 2;
  Run->Prepare();
  Run->Run();
  // A run may use up the machine it was given, so the warm-up's state is replaced before counting
  // starts.
  Run->Prepare();
  CALLGRIND_START_INSTRUMENTATION;
  CALLGRIND_ZERO_STATS;
  Run->Run();
  CALLGRIND_DUMP_STATS;
  CALLGRIND_STOP_INSTRUMENTATION;
  return 0;
}

std::optional<InstructionCount> CountInstructions(const std::string &Scenario) {
  char Directory[] = "/tmp/setup-bench-XXXXXX";
  if (mkdtemp(Directory) == nullptr) return std::nullopt;
  std::string Output = std::string(Directory) + "/callgrind.out";
  // Instrumentation starts off, which keeps process start-up, the warm-up and Prepare out of the
  // count until the child's client request turns it on.
  int Status = Spawn({"valgrind", "--tool=callgrind", "--instr-atstart=no", "--compress-strings=no",
                      "--compress-pos=no", "--callgrind-out-file=" + Output, SelfPath(), "--measure", Scenario});
  std::optional<InstructionCount> Count;
  // The client request's dump is the first; the one at exit holds nothing.
  if (Status == 0) Count = ReadCallgrindFile(Output + ".1", SETUP_SOURCE_DIR, SETUP_GENERATED_DIR);
  // rmdir removes only an empty directory, so the possible output files go first, whether or not
  // the run succeeded.
  for (const char *Suffix : {"", ".1", ".2"}) std::remove((Output + Suffix).c_str());
  rmdir(Directory);
  return Count;
}

double MedianNanoseconds(const std::string &Name, int Runs) {
  std::unique_ptr<Scenario> Run = MakeScenario(Name);
  std::vector<double> Times;
  Run->Prepare();
  Run->Run();
  for (int Index = 0; Index < Runs; Index++) {
    Run->Prepare();
    double Start = CpuNanoseconds();
    Run->Run();
    Times.push_back(CpuNanoseconds() - Start);
  }
  std::sort(Times.begin(), Times.end());
  // Five runs give the third smallest time; four give index 2, the upper of the middle two. Runs
  // must be at least 1.
  return Times[Times.size() / 2];
}

std::optional<double> MedianProcessNanoseconds(const std::vector<std::string> &Arguments, int Runs) {
  std::vector<double> Times;
  for (int Index = 0; Index < Runs; Index++) {
    timespec Start{}, End{};
    clock_gettime(CLOCK_MONOTONIC, &Start);
    if (Spawn(Arguments) != 0) return std::nullopt;
    clock_gettime(CLOCK_MONOTONIC, &End);
    // The nanosecond difference may be negative: from 1.9 s to 2.1 s it is 1e9 - 8e8, which is 2e8
    // ns.
    Times.push_back(double(End.tv_sec - Start.tv_sec) * 1e9 + double(End.tv_nsec - Start.tv_nsec));
  }
  std::sort(Times.begin(), Times.end());
  return Times[Times.size() / 2];
}

}  // namespace bench
