// The runtime services table of the emulated platform and its clock and
// reset record.
#include "emulator/runtime/RuntimeServices.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "emulator/machine/Machine.h"
#include "emulator/runtime/NvramFile.h"
#include "emulator/support/Guids.h"
#include "emulator/support/Ucs2.h"

namespace emu {
namespace {

// The state of the current machine; none without a machine.
RuntimeState *Current() {
  // Looked up again on each call, because the table's entries are plain functions with no argument
  // that could carry the state.
  Machine *Owner = Machine::CurrentOrNull();
  return Owner != nullptr ? &Owner->Runtime() : nullptr;
}

// ---------------------------------------------------------------------------
// Calendar arithmetic: EFI_TIME fields to seconds since 1970-01-01 and back,
// ignoring the time zone (the clock keeps local time, as a PC's does).
using namespace std::chrono;

// Takes the days since 1970 times 86400 plus the time of day, so 1970-01-02 01:00:00 gives 86400 +
// 3600 = 90000. Earlier dates give negative numbers. Nanoseconds are not part of the result.
INT64 ToSeconds(const EFI_TIME &Time) {
  sys_days Day{year{Time.Year} / month{Time.Month} / day{Time.Day}};
  return Day.time_since_epoch().count() * INT64{86400} + Time.Hour * 3600 + Time.Minute * 60 + Time.Second;
}

EFI_TIME FromSeconds(INT64 Seconds) {
  sys_seconds Moment{seconds{Seconds}};
  // floor, not truncation, keeps moments before 1970 right: -1 second belongs to day -1 and
  // becomes 1969-12-31 23:59:59. Time zone, daylight and nanoseconds stay 0 for GetTime to fill
  // in.
  sys_days Day = floor<days>(Moment);
  year_month_day Date{Day};
  hh_mm_ss<seconds> Clock{Moment - Day};
  EFI_TIME Time{};
  Time.Year = static_cast<UINT16>(static_cast<int>(Date.year()));
  Time.Month = static_cast<UINT8>(static_cast<unsigned>(Date.month()));
  Time.Day = static_cast<UINT8>(static_cast<unsigned>(Date.day()));
  Time.Hour = static_cast<UINT8>(Clock.hours().count());
  Time.Minute = static_cast<UINT8>(Clock.minutes().count());
  Time.Second = static_cast<UINT8>(Clock.seconds().count());
  return Time;
}

// The host's local time, as EFI_TIME fields, with its nanoseconds.
EFI_TIME HostLocalTime() {
  // Whole seconds and nanoseconds come from this one reading, so both describe the same moment.
  auto Now = system_clock::now();
  std::time_t Whole = system_clock::to_time_t(Now);
  std::tm Local{};
  localtime_r(&Whole, &Local);
  EFI_TIME Time{};
  // tm counts years from 1900 and months from 0, EFI_TIME months from 1.
  Time.Year = static_cast<UINT16>(Local.tm_year + 1900);
  Time.Month = static_cast<UINT8>(Local.tm_mon + 1);
  Time.Day = static_cast<UINT8>(Local.tm_mday);
  Time.Hour = static_cast<UINT8>(Local.tm_hour);
  Time.Minute = static_cast<UINT8>(Local.tm_min);
  // tm_sec may be 60, a value that IsValidTime refuses.
  Time.Second = static_cast<UINT8>(std::min(Local.tm_sec, 59));  // no leap seconds
  Time.Nanosecond =
      static_cast<UINT32>(duration_cast<nanoseconds>(Now.time_since_epoch()).count() % 1000000000);
  return Time;
}

// ---------------------------------------------------------------------------
// The table's entries: each forwards to the current machine's state.
EFI_STATUS EFIAPI RtGetTime(EFI_TIME *Time, EFI_TIME_CAPABILITIES *Capabilities) {
  RuntimeState *State = Current();
  return State ? State->GetTime(Time, Capabilities) : EFI_NOT_READY;
}

EFI_STATUS EFIAPI RtSetTime(EFI_TIME *Time) {
  RuntimeState *State = Current();
  return State ? State->SetTime(Time) : EFI_NOT_READY;
}

EFI_STATUS EFIAPI RtGetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *DataSize,
                                VOID *Data) {
  RuntimeState *State = Current();
  // Checked passes the status through and only notes an invalid parameter. The name enumeration
  // and the storage query below go without it, so their errors are not recorded.
  return State ? State->Checked(State->Variables().GetVariable(Name, Guid, Attributes, DataSize, Data), "GetVariable",
                                Name, Guid)
               : EFI_NOT_READY;
}

EFI_STATUS EFIAPI RtGetNextVariableName(UINTN *NameSize, CHAR16 *Name, EFI_GUID *Guid) {
  RuntimeState *State = Current();
  return State ? State->Variables().GetNextVariableName(NameSize, Name, Guid) : EFI_NOT_READY;
}

EFI_STATUS EFIAPI RtSetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                                const VOID *Data) {
  RuntimeState *State = Current();
  return State ? State->Checked(State->Variables().SetVariable(Name, Guid, Attributes, DataSize, Data), "SetVariable",
                                Name, Guid)
               : EFI_NOT_READY;
}

EFI_STATUS EFIAPI RtQueryVariableInfo(UINT32 Attributes, UINT64 *MaximumStorage, UINT64 *RemainingStorage,
                                      UINT64 *MaximumVariableSize) {
  RuntimeState *State = Current();
  return State ? State->Variables().QueryVariableInfo(Attributes, MaximumStorage, RemainingStorage,
                                                      MaximumVariableSize)
               : EFI_NOT_READY;
}

VOID EFIAPI RtResetSystem(EFI_RESET_TYPE Type, EFI_STATUS Status, UINTN DataSize, VOID *Data) {
  // Without a machine the request is dropped, as the service has no status to return.
  if (RuntimeState *State = Current()) {
    State->ResetSystem(Type, Status, DataSize, Data);
  }
}

// This and the other services that answer EFI_UNSUPPORTED leave their output parameters unwritten.
EFI_STATUS EFIAPI RtGetWakeupTime(BOOLEAN *, BOOLEAN *, EFI_TIME *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtSetWakeupTime(BOOLEAN, EFI_TIME *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtSetVirtualAddressMap(UINTN, UINTN, UINT32, EFI_MEMORY_DESCRIPTOR *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI RtConvertPointer(UINTN, VOID **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtGetNextHighMonotonicCount(UINT32 *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtUpdateCapsule(EFI_CAPSULE_HEADER **, UINTN, EFI_PHYSICAL_ADDRESS) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI RtQueryCapsuleCapabilities(EFI_CAPSULE_HEADER **, UINTN, UINT64 *, EFI_RESET_TYPE *) {
  return EFI_UNSUPPORTED;
}

// The entries are matched by position, so their order must be that of the members of
// EFI_RUNTIME_SERVICES. The checksum in the header is 0 here and is filled in by the RuntimeState
// constructor.
constexpr EFI_RUNTIME_SERVICES kTemplate = {
    {EFI_RUNTIME_SERVICES_SIGNATURE, EFI_2_70_SYSTEM_TABLE_REVISION, sizeof(EFI_RUNTIME_SERVICES), 0, 0},
    RtGetTime,
    RtSetTime,
    RtGetWakeupTime,
    RtSetWakeupTime,
    RtSetVirtualAddressMap,
    RtConvertPointer,
    RtGetVariable,
    RtGetNextVariableName,
    RtSetVariable,
    RtGetNextHighMonotonicCount,
    RtResetSystem,
    RtUpdateCapsule,
    RtQueryCapsuleCapabilities,
    RtQueryVariableInfo,
};

// Days in each month of a common year; February gains one in leap years.
constexpr UINT8 kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// 2024 and 2000 are leap years; 1900 is not, being divisible by 100 but not by 400.
bool IsLeap(unsigned Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

}  // namespace

// SetTime relies on this before it does any calendar arithmetic. The zone is in minutes, up to a
// day either way, or the value for unspecified.
bool IsValidTime(const EFI_TIME &Time) {
  if (Time.Year < 1900 || Time.Year > 9999 || Time.Month < 1 || Time.Month > 12) {
    return false;
  }
  // The index is in range only because the month was checked above.
  unsigned MonthDays = kMonthDays[Time.Month - 1] + (Time.Month == 2 && IsLeap(Time.Year) ? 1 : 0);
  bool ZoneGood =
      Time.TimeZone == EFI_UNSPECIFIED_TIMEZONE || (Time.TimeZone >= -1440 && Time.TimeZone <= 1440);
  return Time.Day >= 1 && Time.Day <= MonthDays && Time.Hour < 24 && Time.Minute < 60 && Time.Second < 60 &&
         Time.Nanosecond < 1000000000u && ZoneGood &&
         (Time.Daylight & ~(EFI_TIME_ADJUST_DAYLIGHT | EFI_TIME_IN_DAYLIGHT)) == 0;
}

RuntimeState::RuntimeState(VariableStore &Variables, FaultLog *Faults)
    : Variables_(Variables), Faults_(Faults), Table_(kTemplate) {
  // UEFI computes a table's CRC with its CRC field at 0, which the template provides. The sum
  // covers the function pointers as well, so an entry changed later would need a new one.
  Table_.Hdr.CRC32 = Crc32(&Table_, sizeof(Table_));
}

RuntimeState::~RuntimeState() = default;

// The clock then stands still: GetTime returns this very value until it is set again or
// FollowHostClock is called.
void RuntimeState::SetFixedTime(const EFI_TIME &Time) {
  Fixed_ = true;
  FixedTime_ = Time;
}

// Also drops what an earlier SetTime left behind, so the clock shows the host's local time with no
// offset.
void RuntimeState::FollowHostClock() {
  Fixed_ = false;
  HostOffsetSeconds_ = 0;
  HostTimeZone_ = EFI_UNSPECIFIED_TIMEZONE;
  HostDaylight_ = 0;
}

EFI_STATUS RuntimeState::GetTime(EFI_TIME *Time, EFI_TIME_CAPABILITIES *Capabilities) const {
  if (Time == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Fixed_) {
    *Time = FixedTime_;
  } else {
    // Going through seconds lets the offset carry into minutes, days and months: 23:59:50 on 31
    // January plus 20 becomes 00:00:10 on 1 February. The offset holds whole seconds, so the
    // nanoseconds are the host's own.
    EFI_TIME Host = HostLocalTime();
    *Time = FromSeconds(ToSeconds(Host) + HostOffsetSeconds_);
    Time->Nanosecond = Host.Nanosecond;
    Time->TimeZone = HostTimeZone_;
    Time->Daylight = HostDaylight_;
  }
  if (Capabilities != nullptr) {
    *Capabilities = {1, 50000000, FALSE};  // 1 Hz, 50 ppm, not reset on set
  }
  return EFI_SUCCESS;
}

// Does not touch the host's clock. While following it, only the difference is kept: 13:30:00 set
// at 12:00:00 stores 5400, and ten seconds later GetTime gives 13:30:10. The nanoseconds passed in
// are not kept then, whereas a fixed clock takes the whole value.
EFI_STATUS RuntimeState::SetTime(const EFI_TIME *Time) {
  if (Time == nullptr || !IsValidTime(*Time)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Fixed_) {
    FixedTime_ = *Time;
    return EFI_SUCCESS;
  }
  HostOffsetSeconds_ = ToSeconds(*Time) - ToSeconds(HostLocalTime());
  HostTimeZone_ = Time->TimeZone;
  HostDaylight_ = Time->Daylight;
  return EFI_SUCCESS;
}

void RuntimeState::ResetSystem(EFI_RESET_TYPE Type, EFI_STATUS Status, UINTN DataSize, const VOID *Data) {
  ResetRequest Request{Type, Status, {}};
  // The bytes are copied, so the record does not depend on the caller's buffer. With null Data the
  // record's data is empty, whatever DataSize says.
  if (Data != nullptr) {
    const UINT8 *Bytes = static_cast<const UINT8 *>(Data);
    Request.Data.assign(Bytes, Bytes + DataSize);
  }
  // Stored before the observer is called, so the request is on record even if the observer does
  // not return here.
  Resets_.push_back(Request);
  if (Observer_) {
    Observer_(Request);
  }
}

// Returns Status unchanged, so it can wrap a service's result. Other errors are left out of the
// log; Faults_ may be null, and then nothing is logged.
EFI_STATUS RuntimeState::Checked(EFI_STATUS Status, const char *Service, const CHAR16 *Name, const EFI_GUID *Guid) {
  if (Status == EFI_INVALID_PARAMETER && Faults_ != nullptr) {
    std::string Text = Service;
    // Null arguments are spelled out because they can be the very fault. A null GUID gives, for
    // example, SetVariable("Lang", null): EFI_INVALID_PARAMETER.
    Text += Name != nullptr ? "(\"" + Utf8FromUcs2(Name) + "\", " : std::string("(null, ");
    Text += Guid != nullptr ? FormatGuid(*Guid) : std::string("null");
    Text += "): EFI_INVALID_PARAMETER";
    Faults_->Record(FaultArea::Variables, std::move(Text));
  }
  return Status;
}


}  // namespace emu
