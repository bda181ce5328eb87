// The emulated EFI_RUNTIME_SERVICES table: its header and members, acting
// on the current machine's RuntimeState, the settable clock and the record
// of reset requests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <optional>

#include "emulator/machine/Machine.h"
#include "emulator/runtime/NvramFile.h"
#include "emulator/runtime/RuntimeServices.h"

namespace {

using emu::ResetRequest;
using emu::RuntimeState;
using emu::VariableStore;

// Vendor GUID shared by the variable calls in this file, so that a write made through the table
// and a lookup made directly in the store use the same key.
constexpr EFI_GUID kGuid = {0x5A5A5A5A, 0x1234, 0x5678, {1, 1, 2, 3, 5, 8, 13, 21}};

// Starts from a zeroed EFI_TIME, so nanoseconds, daylight and the padding fields are 0; SameTime
// relies on this because it compares raw bytes. The fields are not range-checked, which lets the
// validity table build month 13 or hour 24.
EFI_TIME MakeTime(UINT16 Year, UINT8 Month, UINT8 Day, UINT8 Hour, UINT8 Minute, UINT8 Second) {
  EFI_TIME Time{};
  Time.Year = Year;
  Time.Month = Month;
  Time.Day = Day;
  Time.Hour = Hour;
  Time.Minute = Minute;
  Time.Second = Second;
  // The unspecified zone lies outside -1440..1440, yet the "ordinary" case expects IsValidTime to
  // accept it.
  Time.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  return Time;
}

// Seconds since 1970 of the calendar fields, for comparing host times.
long long CivilSeconds(const EFI_TIME &Time) {
  using namespace std::chrono;
  // sys_days counts whole days from 1970-01-01, so January 2, 1970, 01:00:00 gives 86400 + 3600 =
  // 90000. Zone, daylight and nanoseconds are ignored: two times compare by their displayed fields
  // alone.
  sys_days Day{year{Time.Year} / month{Time.Month} / day{Time.Day}};
  return Day.time_since_epoch().count() * 86400LL + Time.Hour * 3600 + Time.Minute * 60 + Time.Second;
}

// Treats the host's local calendar fields as if they were UTC. The result can be compared with
// another CivilSeconds value, but not with a time_t unless the host's zone is UTC.
long long HostLocalSeconds() {
  std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 5 become 2024 and 6.
  return CivilSeconds(MakeTime(UINT16(Local.tm_year + 1900), UINT8(Local.tm_mon + 1), UINT8(Local.tm_mday),
                               UINT8(Local.tm_hour), UINT8(Local.tm_min), UINT8(Local.tm_sec)));
}

// Compares all bytes, so a difference in nanoseconds, zone or daylight counts too. Both values
// must start zeroed, or stray padding could make equal times differ.
bool SameTime(const EFI_TIME &A, const EFI_TIME &B) { return std::memcmp(&A, &B, sizeof(A)) == 0; }

// Returns success without touching its arguments, so it cannot alter the state that the tests look
// at.
EFI_STATUS EFIAPI IdleDriver(EFI_HANDLE, EFI_SYSTEM_TABLE *) { return EFI_SUCCESS; }

// The runtime state is a part of the machine itself: no power-on needed.
class RuntimeServicesTest : public ::testing::Test {
 protected:
  // Must stay the first member: the three below are initialised from it in declaration order and
  // refer to parts of this machine. The framework builds a new fixture for each test, so no
  // variables, clock setting or reset records carry over.
  emu::Machine Machine{emu::MachineOptions{.DriverEntry = IdleDriver}};
  VariableStore &Store = Machine.Variables();
  RuntimeState &State = Machine.Runtime();
  EFI_RUNTIME_SERVICES *Rt = State.Table();
};

// ---------------------------------------------------------------------------
TEST_F(RuntimeServicesTest, HeaderDescribesTheTable) {
  EXPECT_EQ(EFI_RUNTIME_SERVICES_SIGNATURE, Rt->Hdr.Signature);
  EXPECT_EQ(EFI_2_70_SYSTEM_TABLE_REVISION, Rt->Hdr.Revision);
  EXPECT_EQ(sizeof(EFI_RUNTIME_SERVICES), Rt->Hdr.HeaderSize);
  EXPECT_EQ(0u, Rt->Hdr.Reserved);
  // The checksum cannot cover its own value, so it is computed with the CRC32 field at zero.
  // Working on a copy leaves the live table intact.
  EFI_RUNTIME_SERVICES Copy = *Rt;
  Copy.Hdr.CRC32 = 0;
  EXPECT_EQ(emu::Crc32(&Copy, sizeof(Copy)), Rt->Hdr.CRC32);
}

TEST_F(RuntimeServicesTest, EveryMemberIsFilled) {
  void *Members[14];
  // Ties the array to the table's layout: a member added to the structure stops the build here
  // instead of going unchecked.
  static_assert(sizeof(Members) == sizeof(EFI_RUNTIME_SERVICES) - sizeof(EFI_TABLE_HEADER));
  // The members are function pointers of different types; copying their bytes allows one loop to
  // test them all for null.
  std::memcpy(Members, reinterpret_cast<UINT8 *>(Rt) + sizeof(EFI_TABLE_HEADER), sizeof(Members));
  for (void *Member : Members) {
    EXPECT_NE(nullptr, Member);
  }
}

// These members must be callable as well as non-null, so a driver that tries one gets a status
// back.
TEST_F(RuntimeServicesTest, UnusedMembersAreUnsupported) {
  BOOLEAN Enabled = 0, Pending = 0;
  EFI_TIME Time = MakeTime(2024, 1, 1, 0, 0, 0);
  VOID *Pointer = nullptr;
  UINT32 High = 0;
  UINT64 MaxSize = 0;
  EFI_RESET_TYPE Type = EfiResetCold;
  EXPECT_EQ(EFI_UNSUPPORTED, Rt->GetWakeupTime(&Enabled, &Pending, &Time));
  EXPECT_EQ(EFI_UNSUPPORTED, Rt->SetWakeupTime(TRUE, &Time));
  EXPECT_EQ(EFI_UNSUPPORTED, Rt->SetVirtualAddressMap(0, 0, 0, nullptr));
  EXPECT_EQ(EFI_UNSUPPORTED, Rt->ConvertPointer(0, &Pointer));
  EXPECT_EQ(EFI_UNSUPPORTED, Rt->GetNextHighMonotonicCount(&High));
  EXPECT_EQ(EFI_UNSUPPORTED, Rt->UpdateCapsule(nullptr, 0, 0));
  EXPECT_EQ(EFI_UNSUPPORTED, Rt->QueryCapsuleCapabilities(nullptr, 0, &MaxSize, &Type));
}

TEST_F(RuntimeServicesTest, VariableServicesReachTheStore) {
  // The size of 2 leaves out the string's terminator, which is why the value is compared with
  // memcmp below and not as a string.
  ASSERT_EQ(EFI_SUCCESS, Rt->SetVariable(u"Lang", &kGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, 2, "de"));
  ASSERT_NE(nullptr, Store.Find(u"Lang", kGuid));
  char Value[2] = {};
  UINTN Size = sizeof(Value);
  UINT32 Attributes = 0;
  ASSERT_EQ(EFI_SUCCESS, Rt->GetVariable(u"Lang", &kGuid, &Attributes, &Size, Value));
  EXPECT_EQ(0, std::memcmp(Value, "de", 2));
  CHAR16 Name[16] = {0};
  // Size held the value's length after GetVariable and must be set again to the name buffer's
  // capacity in bytes, here 32. The empty name starts the enumeration.
  Size = sizeof(Name);
  EFI_GUID Guid{};
  ASSERT_EQ(EFI_SUCCESS, Rt->GetNextVariableName(&Size, Name, &Guid));
  EXPECT_EQ(std::u16string(u"Lang"), Name);
  UINT64 Maximum = 0, Remaining = 0, Largest = 0;
  ASSERT_EQ(EFI_SUCCESS,
            Rt->QueryVariableInfo(EFI_VARIABLE_BOOTSERVICE_ACCESS, &Maximum, &Remaining, &Largest));
  // "Lang" was written without the non-volatile attribute, so its cost shows in the volatile class
  // queried here.
  EXPECT_LT(Remaining, Maximum);
}

TEST(RuntimeServicesMachine, TheTableActsOnTheCurrentMachineAndAnswersNotReadyWithoutOne) {
  // An optional lets the test destroy the machine and build another while the copied table lives
  // on.
  std::optional<emu::Machine> Machine;
  Machine.emplace(emu::MachineOptions{.DriverEntry = IdleDriver});
  const EFI_RUNTIME_SERVICES Kept = *Machine->Runtime().Table();  // the members, as a driver keeps them
  ASSERT_EQ(EFI_SUCCESS, Kept.SetVariable(u"V", &kGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, 1, "x"));
  EXPECT_NE(nullptr, Machine->Variables().Find(u"V", kGuid));
  Kept.ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
  EXPECT_TRUE(Machine->Runtime().ResetRequested());

  // From here until the next emplace no machine is current, and the status-returning calls must
  // say so instead of reaching the destroyed state.
  Machine.reset();
  EFI_TIME Time{};
  EXPECT_EQ(EFI_NOT_READY, Kept.GetTime(&Time, nullptr));
  EXPECT_EQ(EFI_NOT_READY, Kept.SetVariable(u"V", &kGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, 1, "x"));
  UINTN Size = 0;
  EXPECT_EQ(EFI_NOT_READY, Kept.GetVariable(u"V", &kGuid, nullptr, &Size, nullptr));
  Kept.ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);  // nothing to reset: returns

  // The next machine's state, not the first one's: its store is fresh.
  Machine.emplace(emu::MachineOptions{.DriverEntry = IdleDriver});
  // Had "V" survived, a size of 0 would give EFI_BUFFER_TOO_SMALL; EFI_NOT_FOUND shows that the
  // new store does not hold it.
  EXPECT_EQ(EFI_NOT_FOUND, Kept.GetVariable(u"V", &kGuid, nullptr, &Size, nullptr));
  EXPECT_EQ(EFI_SUCCESS, Kept.GetTime(&Time, nullptr));
}

// A variable call the store refuses as malformed is the caller's fault; one
// it answers (found or not, too small or not) is not.
TEST_F(RuntimeServicesTest, OnlyRefusedArgumentsAreRecordedAsVariableFaults) {
  emu::FaultLog &Faults = Machine.Faults();
  const UINT32 Bs = EFI_VARIABLE_BOOTSERVICE_ACCESS;
  ASSERT_EQ(EFI_SUCCESS, Rt->SetVariable(u"Lang", &kGuid, Bs, 2, "de"));
  // A size of 0 with no buffer is an ordinary size query, so its EFI_BUFFER_TOO_SMALL must leave
  // the fault log empty.
  UINTN Size = 0;
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, Rt->GetVariable(u"Lang", &kGuid, nullptr, &Size, nullptr));
  EXPECT_EQ(EFI_NOT_FOUND, Rt->GetVariable(u"None", &kGuid, nullptr, &Size, nullptr));
  EXPECT_TRUE(Faults.Empty()) << Faults.Describe();

  EXPECT_EQ(EFI_INVALID_PARAMETER, Rt->GetVariable(u"Lang", &kGuid, nullptr, nullptr, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Rt->SetVariable(u"Lang", nullptr, Bs, 2, "de"));
  // The count for the variables area and the total below are both 2, so nothing was recorded under
  // another area.
  ASSERT_EQ(2u, Faults.Count(emu::FaultArea::Variables)) << Faults.Describe();
  EXPECT_EQ(2u, Faults.Entries().size());
  // rfind with position 0 can match only at the start, which makes this a prefix test; the rest of
  // the message is left open.
  EXPECT_EQ(0u, Faults.Entries()[0].Message.rfind("GetVariable(\"Lang\", ", 0)) << Faults.Entries()[0].Message;
  EXPECT_EQ("SetVariable(\"Lang\", null): EFI_INVALID_PARAMETER", Faults.Entries()[1].Message);
}

// ---------------------------------------------------------------------------
// The clock

TEST_F(RuntimeServicesTest, FixedClockGivesItsTime) {
  // Nanoseconds, zone and daylight get values other than MakeTime's defaults, so a field lost on
  // the way through the clock would show.
  EFI_TIME Fixed = MakeTime(2019, 2, 28, 23, 59, 58);
  Fixed.Nanosecond = 5;
  Fixed.TimeZone = -60;
  Fixed.Daylight = EFI_TIME_ADJUST_DAYLIGHT;
  State.SetFixedTime(Fixed);
  EFI_TIME Time{};
  EFI_TIME_CAPABILITIES Capabilities{};
  ASSERT_EQ(EFI_SUCCESS, Rt->GetTime(&Time, &Capabilities));
  EXPECT_TRUE(SameTime(Fixed, Time));
  EXPECT_EQ(1u, Capabilities.Resolution);
  EXPECT_EQ(FALSE, Capabilities.SetsToZero);
  // The capabilities pointer is optional, while the time pointer is not, as the last call checks.
  ASSERT_EQ(EFI_SUCCESS, Rt->GetTime(&Time, nullptr));
  EXPECT_TRUE(SameTime(Fixed, Time));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Rt->GetTime(nullptr, &Capabilities));
}

TEST_F(RuntimeServicesTest, SetTimeMovesAFixedClock) {
  State.SetFixedTime(MakeTime(2020, 1, 1, 0, 0, 0));
  EFI_TIME New = MakeTime(2024, 2, 29, 12, 30, 45);
  ASSERT_EQ(EFI_SUCCESS, Rt->SetTime(&New));
  EFI_TIME Time{};
  ASSERT_EQ(EFI_SUCCESS, Rt->GetTime(&Time, nullptr));
  EXPECT_TRUE(SameTime(New, Time));

  // 2023 is no leap year, so February 29 is refused, although the same day in 2024 was accepted
  // above. The read that follows shows that refused calls leave the clock alone.
  EFI_TIME Bad = MakeTime(2023, 2, 29, 0, 0, 0);
  EXPECT_EQ(EFI_INVALID_PARAMETER, Rt->SetTime(&Bad));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Rt->SetTime(nullptr));
  ASSERT_EQ(EFI_SUCCESS, Rt->GetTime(&Time, nullptr));
  EXPECT_TRUE(SameTime(New, Time));
}

TEST_F(RuntimeServicesTest, HostClockFollowsTheHostAndShiftsOnSetTime) {
  State.FollowHostClock();
  EFI_TIME Time{};
  ASSERT_EQ(EFI_SUCCESS, Rt->GetTime(&Time, nullptr));
  EXPECT_TRUE(emu::IsValidTime(Time));
  // The two clocks are read one after the other, so a second may pass between them; the margin of
  // 2 absorbs that.
  EXPECT_LE(std::llabs(CivilSeconds(Time) - HostLocalSeconds()), 2);

  EFI_TIME New = MakeTime(2031, 12, 31, 23, 59, 0);
  // The clock must report the zone it was set with. CivilSeconds ignores the zone, so the
  // difference below is between displayed fields only.
  New.TimeZone = 120;
  ASSERT_EQ(EFI_SUCCESS, Rt->SetTime(&New));
  ASSERT_EQ(EFI_SUCCESS, Rt->GetTime(&Time, nullptr));
  EXPECT_LE(std::llabs(CivilSeconds(Time) - CivilSeconds(New)), 2);
  EXPECT_EQ(120, Time.TimeZone);
  // Setting the time shifts the running clock and does not freeze it.
  EXPECT_FALSE(State.ClockIsFixed());
}

TEST(RuntimeClock, TimeValidity) {
  struct Case {
    const char *Name;
    EFI_TIME Time;
    bool Valid;
  };
  // Changes one field of a valid time, so that field alone decides the result. The lambdas passed
  // in capture nothing, which is what lets them convert to a function pointer.
  auto With = [](void (*Change)(EFI_TIME &)) {
    EFI_TIME Time = MakeTime(2024, 6, 15, 10, 20, 30);
    Change(Time);
    return Time;
  };
  // The cases sit on both sides of the limits. 1900 is divisible by 100 but not by 400 and has no
  // leap day, while 2000 has one. Daylight 3 sets both known bits, and 4 sets the next one.
  const Case Cases[] = {
      {"ordinary", With([](EFI_TIME &) {}), true},
      {"leap day", MakeTime(2000, 2, 29, 0, 0, 0), true},
      {"no leap day in 1900", MakeTime(1900, 2, 29, 0, 0, 0), false},
      {"no leap day in 2023", MakeTime(2023, 2, 29, 0, 0, 0), false},
      {"April 31", MakeTime(2024, 4, 31, 0, 0, 0), false},
      {"December 31, 9999", MakeTime(9999, 12, 31, 23, 59, 59), true},
      {"year 1899", MakeTime(1899, 12, 31, 0, 0, 0), false},
      {"year 10000", MakeTime(10000, 1, 1, 0, 0, 0), false},
      {"month 0", MakeTime(2024, 0, 1, 0, 0, 0), false},
      {"month 13", MakeTime(2024, 13, 1, 0, 0, 0), false},
      {"day 0", MakeTime(2024, 1, 0, 0, 0, 0), false},
      {"hour 24", MakeTime(2024, 1, 1, 24, 0, 0), false},
      {"minute 60", MakeTime(2024, 1, 1, 0, 60, 0), false},
      {"second 60", MakeTime(2024, 1, 1, 0, 0, 60), false},
      {"nanosecond 10^9", With([](EFI_TIME &T) { T.Nanosecond = 1000000000; }), false},
      {"zone -1440", With([](EFI_TIME &T) { T.TimeZone = -1440; }), true},
      {"zone 1441", With([](EFI_TIME &T) { T.TimeZone = 1441; }), false},
      {"zone -1441", With([](EFI_TIME &T) { T.TimeZone = -1441; }), false},
      {"both daylight bits", With([](EFI_TIME &T) { T.Daylight = 3; }), true},
      {"unknown daylight bit", With([](EFI_TIME &T) { T.Daylight = 4; }), false},
  };
  for (const Case &Each : Cases) {
    EXPECT_EQ(Each.Valid, emu::IsValidTime(Each.Time)) << Each.Name;
  }
}

// ---------------------------------------------------------------------------
// Reset requests

TEST_F(RuntimeServicesTest, ResetSystemIsRecordedAndReturns) {
  std::vector<EFI_RESET_TYPE> Observed;
  // The observer writes to a local vector by reference, so no reset may be requested through this
  // state once the test body has ended.
  State.SetResetObserver([&](const ResetRequest &Request) { Observed.push_back(Request.Type); });
  EXPECT_FALSE(State.ResetRequested());

  CHAR16 Reason[] = u"Exit";
  Rt->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
  // sizeof counts the terminator: five CHAR16 units make 10 bytes, and the record must keep all of
  // them.
  Rt->ResetSystem(EfiResetShutdown, EFI_DEVICE_ERROR, sizeof(Reason), Reason);

  ASSERT_TRUE(State.ResetRequested());
  ASSERT_EQ(2u, State.Resets().size());
  EXPECT_EQ(EfiResetCold, State.Resets()[0].Type);
  EXPECT_EQ(EFI_SUCCESS, State.Resets()[0].Status);
  EXPECT_TRUE(State.Resets()[0].Data.empty());
  // Used only before ClearResets(), which empties the record it was read from.
  const ResetRequest &Second = State.Resets()[1];
  EXPECT_EQ(EfiResetShutdown, Second.Type);
  EXPECT_EQ(EFI_DEVICE_ERROR, Second.Status);
  ASSERT_EQ(sizeof(Reason), Second.Data.size());
  EXPECT_EQ(0, std::memcmp(Reason, Second.Data.data(), sizeof(Reason)));
  // The observer runs once per request, in call order, alongside the stored record.
  EXPECT_EQ((std::vector<EFI_RESET_TYPE>{EfiResetCold, EfiResetShutdown}), Observed);

  State.ClearResets();
  EXPECT_FALSE(State.ResetRequested());
}

}  // namespace
