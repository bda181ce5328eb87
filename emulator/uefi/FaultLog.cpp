/*
 * Collects faults in the order they are recorded and renders them as text, one line each, with the
 * area's name in front. Nothing here alters the outcome of the call that reported a fault.
 */
#include "emulator/uefi/FaultLog.h"

#include <algorithm>
#include <utility>

namespace emu {

namespace {

struct AreaName {
  FaultArea Area;
  const char *Name;
};

constexpr AreaName kAreaNames[] = {
    {FaultArea::Pool, "pool"},           {FaultArea::Events, "events"}, {FaultArea::Protocols, "protocols"},
    {FaultArea::Images, "images"},       {FaultArea::Processor, "processor"}, {FaultArea::Hii, "hii"},
    {FaultArea::Variables, "variables"}, {FaultArea::Smm, "smm"},
};

}  // namespace

const char *FaultAreaName(FaultArea Area) {
  for (const AreaName &Entry : kAreaNames) {
    if (Entry.Area == Area) {
      return Entry.Name;
    }
  }
  // Reached for an area without an entry in kAreaNames, so a new enumerator needs a row there too.
  return "?";
}

void FaultLog::Record(FaultArea Area, std::string Message) {
  Entries_.push_back({Area, std::move(Message)});
}

void FaultLog::RecordOnce(FaultArea Area, std::string Message) {
  for (const Fault &Entry : Entries_) {
    // Both parts must match: the same message under another area is a separate fault. The scan
    // covers the whole log.
    if (Entry.Area == Area && Entry.Message == Message) {
      return;
    }
  }
  Record(Area, std::move(Message));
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
