// Reading what callgrind wrote: the instructions of a run, and those of the
// driver's own code among them.
#pragma once

#include <istream>
#include <optional>
#include <string>

namespace bench {

struct InstructionCount {
  unsigned long long Total = 0;   // every instruction of the measured run
  unsigned long long Driver = 0;  // those of the driver's own code
};

// Sums a callgrind output (written with --compress-strings=no): every
// instruction, and those of functions whose source file lies in the driver
// core's folders under SourceDir or in the generated content under
// GeneratedDir. A call from such a function into code outside the project
// (the C library's memcpy, say) counts as the driver's; a call into the
// platform's code does not. None when the text holds no events line.
std::optional<InstructionCount> ReadCallgrindOutput(std::istream &In, const std::string &SourceDir,
                                                    const std::string &GeneratedDir);
std::optional<InstructionCount> ReadCallgrindFile(const std::string &Path, const std::string &SourceDir,
                                                  const std::string &GeneratedDir);

}  // namespace bench
