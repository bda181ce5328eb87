#include "emulator/uefi/FaultLog.h"

#include <algorithm>
#include <utility>

namespace emu {

const char *FaultAreaName(FaultArea Area) {
  switch (Area) {
    case FaultArea::Pool:
      return "pool";
    case FaultArea::Events:
      return "events";
    case FaultArea::Protocols:
      return "protocols";
    case FaultArea::Images:
      return "images";
    case FaultArea::Processor:
      return "processor";
  }
  return "?";
}

void FaultLog::Record(FaultArea Area, std::string Message) {
  Entries_.push_back({Area, std::move(Message)});
}

std::size_t FaultLog::Count(FaultArea Area) const {
  return (std::size_t)std::count_if(Entries_.begin(), Entries_.end(),
                                    [Area](const Fault &Entry) { return Entry.Area == Area; });
}

std::string FaultLog::Describe() const {
  std::string Text;
  for (const Fault &Entry : Entries_) {
    Text += FaultAreaName(Entry.Area);
    Text += ": ";
    Text += Entry.Message;
    Text += '\n';
  }
  return Text;
}

}  // namespace emu
