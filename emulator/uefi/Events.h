// Events, event groups and task priority levels of the boot services.
//
//   - CreateEvent / CreateEventEx with the UEFI argument rules: a known
//     event type, a notify function and a notify TPL strictly between
//     TPL_APPLICATION and TPL_HIGH_LEVEL for the notify types, and no group
//     for the exit-boot-services and virtual-address-change types.
//   - SignalEvent of a member of a group signals every open member of the
//     group. A signalled EVT_NOTIFY_SIGNAL event queues its notify function
//     once; the notify runs as soon as the current TPL is below the event's
//     notify TPL (at once when signalled at TPL_APPLICATION), at the
//     event's notify TPL, highest TPL first, in signal order within one TPL.
//     The signalled state of a notify-signal event clears when its notify
//     runs.
//   - RestoreTPL runs the notifies that became due. A RaiseTPL to a lower
//     level, or a RestoreTPL to a higher one, is recorded as a fault and
//     leaves the TPL as it was.
//   - A closed event stays known as closed, so a later use of it gives
//     EFI_INVALID_PARAMETER rather than touching some new event.
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "emulator/uefi/FaultLog.h"
#include "platform/UefiSpec.h"

namespace emu {

struct EventInfo {
  UINT64 Number = 0;  // 1-based creation number
  UINT32 Type = 0;
  EFI_TPL NotifyTpl = 0;
  EFI_EVENT_NOTIFY Function = nullptr;
  const VOID *Context = nullptr;
  std::optional<EFI_GUID> Group;
  bool Signalled = false;
  bool Closed = false;
  UINT64 NotifyCount = 0;     // times the notify function ran
  EFI_TPL LastNotifyTpl = 0;  // the TPL its notify function last ran at
};

class EventManager {
 public:
  explicit EventManager(FaultLog &Faults);
  ~EventManager();
  EventManager(const EventManager &) = delete;
  EventManager &operator=(const EventManager &) = delete;

  EFI_STATUS Create(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Function,
                    const VOID *Context, const EFI_GUID *Group, EFI_EVENT *Event);
  EFI_STATUS Signal(EFI_EVENT Event);
  // Signals every open member of Group, as a SignalEvent of any one would.
  void SignalGroup(const EFI_GUID &Group);
  EFI_STATUS Close(EFI_EVENT Event);
  EFI_STATUS Check(EFI_EVENT Event);

  EFI_TPL RaiseTpl(EFI_TPL NewTpl);
  void RestoreTpl(EFI_TPL OldTpl);
  EFI_TPL CurrentTpl() const { return Tpl_; }

  bool IsOpen(EFI_EVENT Event) const;
  const EventInfo *Find(EFI_EVENT Event) const;  // open or closed; null if never created
  std::vector<EFI_EVENT> OpenEvents() const;     // in creation order
  std::vector<EFI_EVENT> GroupMembers(const EFI_GUID &Group) const;

 private:
  EventInfo *Open(EFI_EVENT Event);
  void MarkSignalled(EventInfo &Info);
  void DispatchAbove(EFI_TPL Level);
  EventInfo *TakeNextDue(EFI_TPL Level);

  FaultLog &Faults_;
  EFI_TPL Tpl_ = TPL_APPLICATION;
  std::vector<std::unique_ptr<EventInfo>> Events_;  // creation order; an EFI_EVENT is an EventInfo*
  std::unordered_map<const void *, EventInfo *> ByHandle_;
  std::vector<EventInfo *> Queue_;  // notifies waiting to run, in signal order
};

}  // namespace emu
