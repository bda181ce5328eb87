// RegisterProtocolNotify and the registration key: arming does not
// signal, each later install does, and the key hands out each new instance
// once.
#include <gtest/gtest.h>

#include "tests/emulator/EmulatorFixture.h"

namespace {

using emu_test::EmulatorTest;
using emu_test::NotifyRecord;
using emu_test::ProtocolA;
using emu_test::ProtocolB;

// Exercises RegisterProtocolNotify through the emulator's boot services. The tests arm a notify on
// ProtocolA, install interfaces, and then check two separate things: how often the notify ran,
// kept in the record, and what the registration key still has to hand out. Reading through the key
// uses it up, whether by LocateProtocol, LocateHandle or LocateHandleBuffer, so the order of the
// reads within a test matters. The three integers serve only as distinct addresses to install as
// interfaces; their values are not read.
int First = 1, Second = 2, Third = 3;

class EmuProtocolNotify : public EmulatorTest {
 protected:
  // Arms a notify on ProtocolA, feeding Record.
  VOID *Arm(NotifyRecord &Record) {
    EFI_EVENT Event = NotifyEvent(Record);
    VOID *Key = nullptr;
    EXPECT_EQ(EFI_SUCCESS, BS->RegisterProtocolNotify(&ProtocolA, Event, &Key));
    EXPECT_NE(nullptr, Key);
    return Key;
  }

  EFI_HANDLE Install(const EFI_GUID &Protocol, VOID *Interface) {
    // A null handle asks for a new one, so each call puts its interface on a handle of its own.
    EFI_HANDLE Handle = nullptr;
    EXPECT_EQ(EFI_SUCCESS, BS->InstallProtocolInterface(&Handle, &Protocol, EFI_NATIVE_INTERFACE, Interface));
    return Handle;
  }

  VOID *Next(VOID *Key) {
    VOID *Interface = nullptr;
    // Given a key, LocateProtocol returns the next instance not yet handed out and moves the key
    // on. Any error becomes null, so null here means that nothing was left to read.
    return EFI_ERROR(BS->LocateProtocol(&ProtocolA, Key, &Interface)) ? nullptr : Interface;
  }
};

TEST_F(EmuProtocolNotify, ArmingDoesNotSignalButALaterInstallDoes) {
  Install(ProtocolA, &First);
  NotifyRecord Record;
  VOID *Key = Arm(Record);
  EXPECT_EQ(0u, Record.Count());
  EXPECT_EQ(nullptr, Next(Key));  // the instance from before arming is not handed out

  // An install of another GUID must leave the notify on ProtocolA alone.
  Install(ProtocolB, &Second);
  EXPECT_EQ(0u, Record.Count());

  Install(ProtocolA, &Second);
  ASSERT_EQ(1u, Record.Count());
  EXPECT_EQ((EFI_TPL)TPL_CALLBACK, Record.Tpls[0]);
  EXPECT_EQ(&Second, Next(Key));
  EXPECT_EQ(nullptr, Next(Key));
}

TEST_F(EmuProtocolNotify, TheKeyHandsOutEachNewInstanceOnceInInstallOrder) {
  NotifyRecord Record;
  VOID *Key = Arm(Record);
  Install(ProtocolA, &First);
  EFI_HANDLE Gone = Install(ProtocolA, &Second);
  EFI_HANDLE Kept = Install(ProtocolA, &Third);
  // The key has not reached the second instance yet, so the reads below have to step over the gap
  // it leaves.
  ASSERT_EQ(EFI_SUCCESS, BS->UninstallProtocolInterface(Gone, &ProtocolA, &Second));
  // Three installs give three signals; the removal neither adds nor takes back one.
  EXPECT_EQ(3u, Record.Count());

  EXPECT_EQ(&First, Next(Key));
  EFI_HANDLE Handle = nullptr;
  UINTN Size = sizeof(Handle);
  ASSERT_EQ(EFI_SUCCESS, BS->LocateHandle(ByRegisterNotify, nullptr, Key, &Size, &Handle));
  EXPECT_EQ(Kept, Handle);  // the removed one is skipped
  // Size is both input and output, so it is set again to one handle's worth before the next call.
  Size = sizeof(Handle);
  EXPECT_EQ(EFI_NOT_FOUND, BS->LocateHandle(ByRegisterNotify, nullptr, Key, &Size, &Handle));
  // LocateProtocol and LocateHandle advance the same key: First went out through one and Kept
  // through the other, and now both find nothing.
  EXPECT_EQ(nullptr, Next(Key));
}

TEST_F(EmuProtocolNotify, LocateHandleBufferByRegisterNotifyGivesOneHandleAtATime) {
  NotifyRecord Record;
  VOID *Key = Arm(Record);
  // A braced list is evaluated left to right, so First is installed before Second and Handles is
  // in install order.
  EFI_HANDLE Handles[2] = {Install(ProtocolA, &First), Install(ProtocolA, &Second)};
  for (EFI_HANDLE Expected : Handles) {
    UINTN Count = 0;
    EFI_HANDLE *Buffer = nullptr;
    ASSERT_EQ(EFI_SUCCESS, BS->LocateHandleBuffer(ByRegisterNotify, nullptr, Key, &Count, &Buffer));
    // Two instances are waiting on the first pass, yet a call reports just one.
    ASSERT_EQ(1u, Count);
    EXPECT_EQ(Expected, Buffer[0]);
    BS->FreePool(Buffer);
  }
  UINTN Count = 0;
  EFI_HANDLE *Buffer = nullptr;
  EXPECT_EQ(EFI_NOT_FOUND, BS->LocateHandleBuffer(ByRegisterNotify, nullptr, Key, &Count, &Buffer));
}

TEST_F(EmuProtocolNotify, AReinstallCountsAsANewInstance) {
  EFI_HANDLE Handle = Install(ProtocolA, &First);
  NotifyRecord Record;
  VOID *Key = Arm(Record);
  // Second is not the interface on this handle, so the call fails. It must not signal either,
  // which is why the count below is 1 and not 2.
  EXPECT_EQ(EFI_NOT_FOUND, BS->ReinstallProtocolInterface(Handle, &ProtocolA, &Second, &Third));
  ASSERT_EQ(EFI_SUCCESS, BS->ReinstallProtocolInterface(Handle, &ProtocolA, &First, &Second));
  EXPECT_EQ(1u, Record.Count());
  // The handle existed before arming, but its new interface still counts as new for the key.
  EXPECT_EQ(&Second, Next(Key));
}

// The notify of an install inside a multiple install runs once the whole
// call is done; after a rolled-back call it finds nothing.
TEST_F(EmuProtocolNotify, NotifiesOfAMultipleInstallRunAfterIt) {
  NotifyRecord Record;
  VOID *Key = Arm(Record);
  // Starts as a value the notify never stores: it writes either &Second or null, so a leftover
  // &First would show that it did not run.
  VOID *SeenInside = &First;
  EFI_HANDLE Handle = nullptr;
  // Handle is captured by reference because the install fills it in only after this lambda is
  // made.
  Record.Action = [&](EFI_EVENT) {
    VOID *Interface = nullptr;
    SeenInside = EFI_ERROR(BS->HandleProtocol(Handle, &ProtocolB, &Interface)) ? nullptr : Interface;
  };
  ASSERT_EQ(EFI_SUCCESS,
            BS->InstallMultipleProtocolInterfaces(&Handle, &ProtocolA, &First, &ProtocolB, &Second, nullptr));
  ASSERT_EQ(1u, Record.Count());
  EXPECT_EQ(&Second, SeenInside);  // ProtocolB, installed after A, was already there
  EXPECT_EQ(&First, Next(Key));

  Record.Action = nullptr;
  EFI_HANDLE Failed = nullptr;
  // ProtocolB is listed twice for one handle, so the third install fails and the whole call is
  // undone, including the install of ProtocolA.
  EXPECT_EQ(EFI_INVALID_PARAMETER, BS->InstallMultipleProtocolInterfaces(&Failed, &ProtocolA, &Third, &ProtocolB,
                                                                         &Third, &ProtocolB, &Third, nullptr));
  // The count goes from 1 to 2: the undone install of ProtocolA still signalled, but its interface
  // is gone by the time the key is read.
  EXPECT_EQ(2u, Record.Count());
  EXPECT_EQ(nullptr, Next(Key));
}

TEST_F(EmuProtocolNotify, ARaisedTplHoldsTheNotifyBack) {
  NotifyRecord Record;
  Arm(Record);
  // A notify at TPL_CALLBACK runs only while the current level is below it, so raising to that
  // same level is enough to hold it back.
  EFI_TPL Old = BS->RaiseTPL(TPL_CALLBACK);
  Install(ProtocolA, &First);
  EXPECT_EQ(0u, Record.Count());
  BS->RestoreTPL(Old);
  EXPECT_EQ(1u, Record.Count());
}

TEST_F(EmuProtocolNotify, ANullEventCancelsTheRegistration) {
  NotifyRecord Record;
  VOID *Key = Arm(Record);
  EXPECT_EQ(EFI_SUCCESS, BS->RegisterProtocolNotify(&ProtocolA, nullptr, &Key));
  Install(ProtocolA, &First);
  EXPECT_EQ(0u, Record.Count());
  // The first cancel removed the registration, so a second one has nothing to find.
  EXPECT_EQ(EFI_NOT_FOUND, BS->RegisterProtocolNotify(&ProtocolA, nullptr, &Key));
}

TEST_F(EmuProtocolNotify, ClosingTheEventEndsTheRegistration) {
  NotifyRecord Record;
  EFI_EVENT Event = NotifyEvent(Record);
  VOID *Key = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BS->RegisterProtocolNotify(&ProtocolA, Event, &Key));
  ASSERT_EQ(EFI_SUCCESS, BS->CloseEvent(Event));
  Install(ProtocolA, &First);
  EXPECT_EQ(0u, Record.Count());
  // Asks the protocol database directly, since a count of 0 alone would not show that the
  // registration itself is gone.
  EXPECT_TRUE(Machine.Protocols().NotifyEvents(ProtocolA).empty());
}

// Each row sets a single flag, so a failing case points to one argument.
struct REGISTER_CASE {
  const char *Name;
  bool NullProtocol;
  bool ClosedEvent;
  bool NullKey;
};

const REGISTER_CASE RegisterCases[] = {
    {"null protocol", true, false, false},
    {"closed event", false, true, false},
    {"null registration pointer", false, false, true},
};

TEST_F(EmuProtocolNotify, RegisterProtocolNotifyChecksItsArguments) {
  for (const REGISTER_CASE &Case : RegisterCases) {
    SCOPED_TRACE(Case.Name);
    NotifyRecord Record;
    EFI_EVENT Event = NotifyEvent(Record);
    // Closing leaves the old value in Event, so this case passes a stale event and not a null one.
    if (Case.ClosedEvent) {
      BS->CloseEvent(Event);
    }
    VOID *Key = nullptr;
    EXPECT_EQ(EFI_INVALID_PARAMETER, BS->RegisterProtocolNotify(Case.NullProtocol ? nullptr : &ProtocolA, Event,
                                                                Case.NullKey ? nullptr : &Key));
  }
}

}  // namespace
