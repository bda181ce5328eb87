// The profile's [smbios] section as a structure table, with the fault kept
// as the line it lies on and the reason (SmbiosTable.h gives the same
// reader with the fault as one "line N: reason" text).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace emu {

struct SmbiosSectionFault {
  int Line = 0;  // the section's line at fault; 0: the table as a whole
  // The reason; a refused binary table names its file and offset, and a
  // fault in an included file reads "FILE:M: reason".
  std::string Reason;
};

// The section's lines, as (line number, text), appended to Table as a
// structure table. On a fault: false, and Fault says where and why.
bool ParseSmbiosProfileSection(const std::vector<std::pair<int, std::string>> &Lines,
                               const std::filesystem::path &ProfileDir, std::vector<uint8_t> &Table,
                               SmbiosSectionFault &Fault);

}  // namespace emu
