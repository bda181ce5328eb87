// The emulated platform's EFI_RUNTIME_SERVICES table and the state behind it.
//
// API in brief (namespace emu):
//
//   VariableStore Store;  ...
//   RuntimeState Runtime(Store);
//   Runtime.SetFixedTime(Time);          // GetTime gives Time until changed
//   Runtime.FollowHostClock();           // or the host's local time (default)
//   SystemTable.RuntimeServices = Runtime.Table();  // the driver calls through it
//   ...
//   if (Runtime.ResetRequested()) { Runtime.Resets().back().Type ... }
//   Runtime.ClearResets();
//
// The table's functions are plain function pointers without a context, so
// they act on the current machine's RuntimeState (Machine::Current(), the
// machine's own part). Without a machine they return EFI_NOT_READY
// (ResetSystem does nothing).
//
// Members: GetTime, SetTime, GetVariable, SetVariable, GetNextVariableName,
// QueryVariableInfo and ResetSystem work; every other one returns
// EFI_UNSUPPORTED. The header carries the runtime-services signature, the
// 2.70 revision, the table's size and its CRC32.
//
// ResetSystem cannot leave the caller in a hosted build: it records the
// request (type, status, reset data), tells the observer if one is set, and
// returns. The machine decides what to do once the driver's call returns:
// the Setup program boots again on the same variable store.
#pragma once

#include <functional>
#include <vector>

#include "emulator/runtime/VariableStore.h"
#include "emulator/uefi/FaultLog.h"
#include "platform/UefiSpec.h"

#ifndef EFI_UNSPECIFIED_TIMEZONE
#define EFI_UNSPECIFIED_TIMEZONE 0x07FF
#endif
#define EFI_TIME_ADJUST_DAYLIGHT 0x01
#define EFI_TIME_IN_DAYLIGHT 0x02

namespace emu {

struct ResetRequest {
  EFI_RESET_TYPE Type = EfiResetCold;
  EFI_STATUS Status = EFI_SUCCESS;
  std::vector<UINT8> Data;  // the ResetData bytes as given (DataSize long)
};

// True when every field of Time is in range: a real date 1900-9999, time of
// day, nanoseconds below 10^9, a time zone of -1440..1440 minutes or
// EFI_UNSPECIFIED_TIMEZONE, and no daylight bits but the two defined ones.
bool IsValidTime(const EFI_TIME &Time);

class RuntimeState {
 public:
  using ResetObserver = std::function<void(const ResetRequest &)>;

  // A variable call through the table that the store refuses with
  // EFI_INVALID_PARAMETER (arguments no store would take, or attributes
  // other than the variable's) is recorded in *Faults when given.
  explicit RuntimeState(VariableStore &Variables, FaultLog *Faults = nullptr);
  ~RuntimeState();
  RuntimeState(const RuntimeState &) = delete;
  RuntimeState &operator=(const RuntimeState &) = delete;

  VariableStore &Variables() { return Variables_; }
  // Status, recorded first as a variable fault naming Service, Name and
  // Guid when it is EFI_INVALID_PARAMETER.
  EFI_STATUS Checked(EFI_STATUS Status, const char *Service, const CHAR16 *Name, const EFI_GUID *Guid);

  // The clock. A fixed clock gives the same time at every GetTime, taken
  // as given (an out-of-range time included, to play a bad real-time
  // clock); a host clock follows the host's local time. SetTime sets a
  // fixed clock to the new time and shifts a host clock by the difference.
  void SetFixedTime(const EFI_TIME &Time);
  void FollowHostClock();
  bool ClockIsFixed() const { return Fixed_; }

  EFI_STATUS GetTime(EFI_TIME *Time, EFI_TIME_CAPABILITIES *Capabilities) const;
  EFI_STATUS SetTime(const EFI_TIME *Time);

  void ResetSystem(EFI_RESET_TYPE Type, EFI_STATUS Status, UINTN DataSize, const VOID *Data);
  bool ResetRequested() const { return !Resets_.empty(); }
  const std::vector<ResetRequest> &Resets() const { return Resets_; }
  void ClearResets() { Resets_.clear(); }
  void SetResetObserver(ResetObserver Observer) { Observer_ = std::move(Observer); }

  // The table, header and CRC filled in; its members act on the current
  // machine's state, which is this one when the machine owns it.
  EFI_RUNTIME_SERVICES *Table() { return &Table_; }

 private:
  VariableStore &Variables_;
  FaultLog *Faults_;
  EFI_RUNTIME_SERVICES Table_{};
  bool Fixed_ = false;
  EFI_TIME FixedTime_{};
  INT64 HostOffsetSeconds_ = 0;  // added to the host clock
  INT16 HostTimeZone_ = EFI_UNSPECIFIED_TIMEZONE;
  UINT8 HostDaylight_ = 0;
  std::vector<ResetRequest> Resets_;
  ResetObserver Observer_;
};

}  // namespace emu
