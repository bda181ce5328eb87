/*
 * Keeps events, their pending notifies and the current TPL, and runs notify functions
 * synchronously inside the calls that make them due. Signalling marks an event and, for
 * notify-signal types, puts it in Queue_; DispatchAbove then drains whatever lies above the
 * current TPL. Signal, SignalGroup, Check and RestoreTpl all end up there, so a notify may
 * re-enter this class while an outer call is still in progress.
 */
#include "emulator/uefi/Events.h"

#include <algorithm>
#include <iterator>

namespace emu {
namespace {

// The event types that CreateEvent accepts.
const UINT32 ValidTypes[] = {
    0,
    EVT_TIMER,
    EVT_NOTIFY_WAIT,
    EVT_NOTIFY_SIGNAL,
    EVT_TIMER | EVT_NOTIFY_WAIT,
    EVT_TIMER | EVT_NOTIFY_SIGNAL,
    EVT_SIGNAL_EXIT_BOOT_SERVICES,
    EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE,
    EVT_RUNTIME | EVT_NOTIFY_SIGNAL,
    EVT_RUNTIME | EVT_TIMER | EVT_NOTIFY_SIGNAL,
};

// Compares the whole value, not single bits, so a mix missing from the list, such as
// EVT_NOTIFY_WAIT with EVT_NOTIFY_SIGNAL, is refused.
bool IsValidType(UINT32 Type) {
  return std::find(std::begin(ValidTypes), std::end(ValidTypes), Type) != std::end(ValidTypes);
}

bool HasNotify(UINT32 Type) { return (Type & (EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT)) != 0; }

bool IsNotifySignal(UINT32 Type) { return (Type & EVT_NOTIFY_SIGNAL) != 0; }

bool IsSpecialGroupType(UINT32 Type) {
  return Type == EVT_SIGNAL_EXIT_BOOT_SERVICES || Type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE;
}

}  // namespace

EventManager::EventManager(FaultLog &Faults) : Faults_(Faults) {}
EventManager::~EventManager() = default;

EFI_STATUS EventManager::Create(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Function,
                                const VOID *Context, const EFI_GUID *Group, EFI_EVENT *Event) {
  if (Event == nullptr || !IsValidType(Type)) {
    return EFI_INVALID_PARAMETER;
  }
  // Types without a notify bit skip this test, and their function and TPL are stored as given.
  if (HasNotify(Type) &&
      (Function == nullptr || NotifyTpl <= TPL_APPLICATION || NotifyTpl >= TPL_HIGH_LEVEL)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Group != nullptr && IsSpecialGroupType(Type)) {
    return EFI_INVALID_PARAMETER;
  }
  auto Info = std::make_unique<EventInfo>();
  Info->Number = Events_.size() + 1;
  Info->Type = Type;
  Info->NotifyTpl = NotifyTpl;
  Info->Function = Function;
  Info->Context = Context;
  if (Group != nullptr) {
    Info->Group = *Group;
  }
  // The handle is the record's heap address, which survives the move into Events_. It has to be
  // taken before that move, which leaves Info null.
  ByHandle_[Info.get()] = Info.get();
  *Event = Info.get();
  Events_.push_back(std::move(Info));
  return EFI_SUCCESS;
}

// Looks the handle up before any dereference, so an unknown pointer gives null just as a closed
// event does.
EventInfo *EventManager::Open(EFI_EVENT Event) {
  auto Found = ByHandle_.find(Event);
  if (Found == ByHandle_.end() || Found->second->Closed) {
    return nullptr;
  }
  return Found->second;
}

// An event already signalled is not queued again, so two signals at a high TPL lead to one notify.
void EventManager::MarkSignalled(EventInfo &Info) {
  if (Info.Signalled) {
    return;
  }
  Info.Signalled = true;
  if (IsNotifySignal(Info.Type)) {
    Queue_.push_back(&Info);
  }
}

EFI_STATUS EventManager::Signal(EFI_EVENT Event) {
  EventInfo *Info = Open(Event);
  if (Info == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Info->Group) {
    SignalGroup(*Info->Group);
    return EFI_SUCCESS;
  }
  MarkSignalled(*Info);
  DispatchAbove(Tpl_);
  return EFI_SUCCESS;
}

// Marks the whole group before dispatching, so a member with a higher TPL runs first even if it
// was created last.
void EventManager::SignalGroup(const EFI_GUID &Group) {
  for (EFI_EVENT Member : GroupMembers(Group)) {
    MarkSignalled(*static_cast<EventInfo *>(Member));
  }
  DispatchAbove(Tpl_);
}

EFI_STATUS EventManager::Close(EFI_EVENT Event) {
  EventInfo *Info = Open(Event);
  if (Info == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The record is kept, so its address cannot be reused for a new event. Removing it from Queue_
  // cancels a notify that was still pending.
  Info->Closed = true;
  Info->Signalled = false;
  std::erase(Queue_, Info);
  return EFI_SUCCESS;
}

EFI_STATUS EventManager::Check(EFI_EVENT Event) {
  EventInfo *Info = Open(Event);
  if (Info == nullptr || IsNotifySignal(Info->Type)) {
    return EFI_INVALID_PARAMETER;
  }
  if (!Info->Signalled && HasNotify(Info->Type) && Info->NotifyTpl > Tpl_) {
    // A wait event's notify function runs on every check while unsignalled:
    // it is where such an event decides to signal itself.
    EFI_TPL Saved = Tpl_;
    // Set directly rather than through RaiseTpl and RestoreTpl. Notifies that the function queues
    // at or below this level wait for the dispatch after the old TPL is back.
    Tpl_ = Info->NotifyTpl;
    Info->NotifyCount++;
    Info->LastNotifyTpl = Tpl_;
    Info->Function(Info, const_cast<VOID *>(Info->Context));
    Tpl_ = Saved;
    DispatchAbove(Tpl_);
  }
  // Closed is tested again because the notify may have closed its own event.
  if (Info->Closed || !Info->Signalled) {
    return EFI_NOT_READY;
  }
  // A successful check consumes the signal: the next one gives EFI_NOT_READY unless the event is
  // signalled again.
  Info->Signalled = false;
  return EFI_SUCCESS;
}

EFI_TPL EventManager::RaiseTpl(EFI_TPL NewTpl) {
  EFI_TPL Old = Tpl_;
  if (NewTpl < Tpl_ || NewTpl > TPL_HIGH_LEVEL) {
    Faults_.Record(FaultArea::Events, "RaiseTPL(" + std::to_string(NewTpl) + ") at TPL " +
                                          std::to_string(Tpl_));
    return Old;
  }
  Tpl_ = NewTpl;
  return Old;
}

void EventManager::RestoreTpl(EFI_TPL OldTpl) {
  if (OldTpl > Tpl_) {
    Faults_.Record(FaultArea::Events, "RestoreTPL(" + std::to_string(OldTpl) + ") at TPL " +
                                          std::to_string(Tpl_));
    return;
  }
  Tpl_ = OldTpl;
  DispatchAbove(Tpl_);
}

EventInfo *EventManager::TakeNextDue(EFI_TPL Level) {
  auto Best = Queue_.end();
  for (auto It = Queue_.begin(); It != Queue_.end(); ++It) {
    // The strict comparison between TPLs keeps the earliest entry among equals. With 8, 16, 16
    // queued and Level 4, the first 16 is taken.
    if ((*It)->NotifyTpl > Level && (Best == Queue_.end() || (*It)->NotifyTpl > (*Best)->NotifyTpl)) {
      Best = It;
    }
  }
  if (Best == Queue_.end()) {
    return nullptr;
  }
  EventInfo *Info = *Best;
  Queue_.erase(Best);
  return Info;
}

void EventManager::DispatchAbove(EFI_TPL Level) {
  // Searches afresh each turn, since the notify just run may have queued or closed events.
  while (EventInfo *Info = TakeNextDue(Level)) {
    EFI_TPL Saved = Tpl_;
    Tpl_ = Info->NotifyTpl;
    // Cleared before the call, so a notify can signal its own event again. That entry is not above
    // the raised TPL, so it waits for this loop instead of recursing.
    Info->Signalled = false;
    Info->NotifyCount++;
    Info->LastNotifyTpl = Tpl_;
    Info->Function(Info, const_cast<VOID *>(Info->Context));
    Tpl_ = Saved;
  }
}

bool EventManager::IsOpen(EFI_EVENT Event) const {
  auto Found = ByHandle_.find(Event);
  return Found != ByHandle_.end() && !Found->second->Closed;
}

const EventInfo *EventManager::Find(EFI_EVENT Event) const {
  auto Found = ByHandle_.find(Event);
  return Found == ByHandle_.end() ? nullptr : Found->second;
}

std::vector<EFI_EVENT> EventManager::OpenEvents() const {
  std::vector<EFI_EVENT> Open;
  for (const auto &Info : Events_) {
    if (!Info->Closed) {
      Open.push_back(Info.get());
    }
  }
  return Open;
}

// Creation order here becomes the signal order that SignalGroup gives to members of equal TPL.
std::vector<EFI_EVENT> EventManager::GroupMembers(const EFI_GUID &Group) const {
  std::vector<EFI_EVENT> Members;
  for (const auto &Info : Events_) {
    if (!Info->Closed && Info->Group && GuidEquals(*Info->Group, Group)) {
      Members.push_back(Info.get());
    }
  }
  return Members;
}

}  // namespace emu
