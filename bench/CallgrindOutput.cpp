// Summing callgrind's cost lines by the source file of their function.
#include "bench/CallgrindOutput.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace bench {
namespace {

// The driver core's folders, as the build lays out its sources.
const char *const kDriverDirs[] = {"startup/", "config_access/", "actions/", "sysinfo/", "lib/"};

bool StartsWith(const std::string &Text, const std::string &Prefix) { return Text.rfind(Prefix, 0) == 0; }

bool IsDriverFile(const std::string &File, const std::string &SourceDir, const std::string &GeneratedDir) {
  if (StartsWith(File, GeneratedDir + "/content/")) return true;
  if (!StartsWith(File, SourceDir + "/")) return false;
  std::string Relative = File.substr(SourceDir.size() + 1);
  return std::any_of(std::begin(kDriverDirs), std::end(kDriverDirs),
                     [&](const char *Dir) { return StartsWith(Relative, Dir); });
}

bool IsProjectFile(const std::string &File, const std::string &SourceDir, const std::string &GeneratedDir) {
  return StartsWith(File, SourceDir + "/") || StartsWith(File, GeneratedDir + "/");
}

}  // namespace

// Cost lines start with a position (a number, or +n, -n, * when positions
// are compressed) and give the instructions; the line after "calls=" is
// the inclusive cost of that call, already counted in the callee's lines.
std::optional<InstructionCount> ReadCallgrindOutput(std::istream &In, const std::string &SourceDir,
                                                    const std::string &GeneratedDir) {
  InstructionCount Count;
  std::string Line, File, FunctionFile, CalleeFile;
  bool CallCost = false, Events = false;
  while (std::getline(In, Line)) {
    if (Line.empty()) continue;
    char First = Line[0];
    if (std::isdigit(static_cast<unsigned char>(First)) || First == '+' || First == '-' || First == '*') {
      unsigned long long Cost = 0;
      size_t Space = Line.find(' ');
      if (Space != std::string::npos) Cost = std::strtoull(Line.c_str() + Space + 1, nullptr, 10);
      bool Driver = IsDriverFile(FunctionFile, SourceDir, GeneratedDir);
      if (!CallCost) {
        Count.Total += Cost;
        if (Driver) Count.Driver += Cost;
      } else if (Driver && !IsProjectFile(CalleeFile, SourceDir, GeneratedDir)) {
        Count.Driver += Cost;  // the C library's work on the driver's behalf
      }
      if (CallCost) CalleeFile = FunctionFile;
      CallCost = false;
    } else if (StartsWith(Line, "fl=")) {
      File = Line.substr(3);
    } else if (StartsWith(Line, "fn=")) {
      FunctionFile = CalleeFile = File;
    } else if (StartsWith(Line, "cfi=") || StartsWith(Line, "cfl=")) {
      CalleeFile = Line.substr(4);
    } else if (StartsWith(Line, "calls=")) {
      CallCost = true;
    } else if (StartsWith(Line, "events:")) {
      Events = true;
    }
  }
  return Events ? std::optional<InstructionCount>(Count) : std::nullopt;
}

std::optional<InstructionCount> ReadCallgrindFile(const std::string &Path, const std::string &SourceDir,
                                                  const std::string &GeneratedDir) {
  std::ifstream In(Path);
  if (!In) return std::nullopt;
  return ReadCallgrindOutput(In, SourceDir, GeneratedDir);
}

}  // namespace bench
