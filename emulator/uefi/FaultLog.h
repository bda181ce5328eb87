// Misuse of the emulated services that a real firmware would not report
// but that points at a fault in the caller: a FreePool of a pointer that
// was never allocated, a TPL lowered by RaiseTPL, a malformed device path,
// a form package the routing cannot decode, a variable call with arguments
// no store would take, an SMM buffer outside the communication regions.
// The call still returns its UEFI status; the log is for the tests and the
// Setup program to see.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace emu {

enum class FaultArea { Pool, Events, Protocols, Images, Processor, Hii, Variables, Smm };

struct Fault {
  FaultArea Area;
  std::string Message;
};

const char *FaultAreaName(FaultArea Area);

class FaultLog {
 public:
  void Record(FaultArea Area, std::string Message);
  // Record, unless the log already holds the same fault: for a fault that
  // every later call would find again (a malformed package stays so).
  void RecordOnce(FaultArea Area, std::string Message);
  const std::vector<Fault> &Entries() const { return Entries_; }
  std::size_t Count(FaultArea Area) const;
  bool Empty() const { return Entries_.empty(); }
  void Clear() { Entries_.clear(); }
  // One line per fault, "pool: FreePool of 0x... which ...".
  std::string Describe() const;

 private:
  std::vector<Fault> Entries_;
};

}  // namespace emu
