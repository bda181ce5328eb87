// Reading a whole input file of the Setup program (profile, NVRAM file,
// SMBIOS table, included record files) so that a bad path ends in a clear
// refusal rather than a hang, an exception or a silent empty read.
//
//   std::string Text, Error;
//   if (!emu::ReadInputFile(Path, emu::kProfileFileLimit, Text, Error)) ...
//
// The file is opened without blocking and then checked on the open
// descriptor, so a FIFO or a device is refused without waiting for a
// writer, and a path swapped between a check and the open can't slip
// through. Refused, with Error "PATH: REASON":
//   - missing:               "PATH: does not exist"
//   - not a regular file:    "PATH: is a directory" (FIFO, device, socket)
//   - open or read failing:  "PATH: cannot be read: <system error>"
//   - larger than the limit: "PATH: is larger than N bytes, the most a FILE KIND may hold"
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace emu {

// The largest file of each kind the program reads. Generous for what a
// real file of the kind holds, small enough that a mistaken path (a disk
// image, a log) is refused at once instead of read whole.
struct InputFileLimit {
  std::string_view Kind;  // "profile", in "the most a profile may hold"
  std::uintmax_t MaxBytes;
};
inline constexpr InputFileLimit kProfileFileLimit = {"profile", 1u << 20};
inline constexpr InputFileLimit kRecordFileLimit = {"record file", 1u << 20};
// An SMBIOS 3 table may run to 4 GiB in principle; real ones are a few
// kilobytes, the largest seen well under a megabyte.
inline constexpr InputFileLimit kSmbiosFileLimit = {"SMBIOS table file", 16u << 20};
// Variables live in a flash store of at most a few megabytes.
inline constexpr InputFileLimit kNvramFileLimit = {"NVRAM file", 64u << 20};

bool ReadInputFile(const std::filesystem::path &Path, const InputFileLimit &Limit, std::string &Contents,
                   std::string &Error);
bool ReadInputFile(const std::filesystem::path &Path, const InputFileLimit &Limit, std::vector<std::uint8_t> &Contents,
                   std::string &Error);

// "is a directory", "is a FIFO", ... for a path that exists but is no
// regular file; empty for a regular file or a path that does not exist.
std::string NotRegularFileReason(const std::filesystem::path &Path);

}  // namespace emu
