// Events, event groups, END_OF_DXE and the TPL rules of notify functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/emulator/EmulatorFixture.h"

namespace {

using emu_test::EmulatorTest;
using emu_test::GroupX;
using emu_test::GroupY;
using emu_test::NotifyRecord;
using emu_test::RecordNotify;

// Checks when, how often and at which TPL the emulator runs the notify functions of events. The
// tests create events whose notify writes into a NotifyRecord, signal them directly, through a
// group or through SignalEndOfDxe, and then read the record or an Order list that several records
// share. Where a test needs a notify to stay pending, it raises the TPL before signalling and
// restores it afterwards. Misuse shows up either as a status or, for the TPL calls, as an entry in
// the machine's fault list.
class EmuEvents : public EmulatorTest {};

// One CreateEventEx call and the status it must give. WithFunction chooses between RecordNotify
// and a null notify function.
struct CREATE_CASE {
  const char *Name;
  UINT32 Type;
  EFI_TPL Tpl;
  bool WithFunction;
  const EFI_GUID *Group;
  EFI_STATUS Expected;
};

// Of the levels tried with a notify type, TPL_CALLBACK and TPL_NOTIFY pass, while TPL_APPLICATION
// below them and TPL_HIGH_LEVEL above them are refused. The plain event passes with TPL 0 and no
// function, so neither check applies to it.
const CREATE_CASE CreateCases[] = {
    {"notify-signal at TPL_CALLBACK", EVT_NOTIFY_SIGNAL, TPL_CALLBACK, true, nullptr, EFI_SUCCESS},
    {"notify-signal at TPL_NOTIFY in a group", EVT_NOTIFY_SIGNAL, TPL_NOTIFY, true, &GroupX, EFI_SUCCESS},
    {"plain event", 0, 0, false, nullptr, EFI_SUCCESS},
    {"notify-wait", EVT_NOTIFY_WAIT, TPL_CALLBACK, true, nullptr, EFI_SUCCESS},
    {"notify without a function", EVT_NOTIFY_SIGNAL, TPL_CALLBACK, false, nullptr, EFI_INVALID_PARAMETER},
    {"notify at TPL_APPLICATION", EVT_NOTIFY_SIGNAL, TPL_APPLICATION, true, nullptr, EFI_INVALID_PARAMETER},
    {"notify at TPL_HIGH_LEVEL", EVT_NOTIFY_SIGNAL, TPL_HIGH_LEVEL, true, nullptr, EFI_INVALID_PARAMETER},
    {"both notify kinds", EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT, TPL_CALLBACK, true, nullptr, EFI_INVALID_PARAMETER},
    {"unknown type bit", EVT_NOTIFY_SIGNAL | 0x4, TPL_CALLBACK, true, nullptr, EFI_INVALID_PARAMETER},
    {"exit-boot-services type with a group", EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK, true, &GroupX,
     EFI_INVALID_PARAMETER},
};

TEST_F(EmuEvents, CreateEventExChecksTypeTplAndFunction) {
  for (const CREATE_CASE &Case : CreateCases) {
    SCOPED_TRACE(Case.Name);
    NotifyRecord Record;
    EFI_EVENT Event = nullptr;
    EXPECT_EQ(Case.Expected, BS->CreateEventEx(Case.Type, Case.Tpl, Case.WithFunction ? RecordNotify : nullptr,
                                               &Record, Case.Group, &Event));
    // Event starts as null, so this also proves that a refused call hands out no event.
    EXPECT_EQ(Case.Expected == EFI_SUCCESS, Event != nullptr);
  }
  EXPECT_EQ(EFI_INVALID_PARAMETER, BS->CreateEvent(0, 0, nullptr, nullptr, nullptr));
}

TEST_F(EmuEvents, ASignalAtApplicationLevelRunsTheNotifyAtOnceAtItsTpl) {
  NotifyRecord Record;
  EFI_EVENT Event = NotifyEvent(Record);
  // The machine is at TPL_APPLICATION, below the event's TPL_CALLBACK, so the notify has already
  // run when SignalEvent returns.
  ASSERT_EQ(EFI_SUCCESS, BS->SignalEvent(Event));
  ASSERT_EQ(1u, Record.Count());
  EXPECT_EQ((EFI_TPL)TPL_CALLBACK, Record.Tpls[0]);
  EXPECT_EQ((EFI_TPL)TPL_APPLICATION, Machine.Events().CurrentTpl());
  EXPECT_FALSE(Machine.Events().Find(Event)->Signalled);  // cleared when the notify ran
}

// Notifies held back by a raised TPL run when it drops: highest TPL first,
// then in signal order, each once however often it was signalled.
TEST_F(EmuEvents, HeldBackNotifiesRunByTplThenSignalOrder) {
  std::vector<std::string> Order;
  NotifyRecord Early{"early callback", &Order}, Late{"late callback", &Order}, Urgent{"notify", &Order};
  EFI_EVENT EarlyEvent = NotifyEvent(Early);
  EFI_EVENT LateEvent = NotifyEvent(Late);
  EFI_EVENT UrgentEvent = NotifyEvent(Urgent, nullptr, TPL_NOTIFY);

  // A notify runs only while the current TPL is below its own. TPL_NOTIFY therefore holds back the
  // two callbacks and also the urgent event, whose level is equal and not higher.
  EFI_TPL Old = BS->RaiseTPL(TPL_NOTIFY);
  BS->SignalEvent(EarlyEvent);
  BS->SignalEvent(LateEvent);
  BS->SignalEvent(UrgentEvent);
  // Signalling an event that is already pending neither queues a second run nor moves it behind
  // the late one.
  BS->SignalEvent(EarlyEvent);
  EXPECT_TRUE(Order.empty());
  // Dropping to TPL_CALLBACK frees only what lies above it. The urgent notify runs, and the two
  // callbacks wait for the next drop.
  BS->RestoreTPL(TPL_CALLBACK);
  EXPECT_EQ(std::vector<std::string>({"notify"}), Order);
  BS->RestoreTPL(Old);
  EXPECT_EQ(std::vector<std::string>({"notify", "early callback", "late callback"}), Order);
  EXPECT_EQ(std::vector<EFI_TPL>({TPL_NOTIFY}), Urgent.Tpls);
}

TEST_F(EmuEvents, ANotifyThatSignalsAHigherEventIsInterrupted) {
  std::vector<std::string> Order;
  NotifyRecord Inner{"inner", &Order}, Outer{"outer", &Order};
  EFI_EVENT InnerEvent = NotifyEvent(Inner, nullptr, TPL_NOTIFY);
  EFI_EVENT OuterEvent = NotifyEvent(Outer);
  // The action runs inside the outer notify, after the record has logged its name, which is why
  // "outer" comes first in Order.
  Outer.Action = [&](EFI_EVENT) {
    // The outer notify runs at TPL_CALLBACK and the inner event has TPL_NOTIFY, so the inner
    // notify runs to its end before this call returns.
    BS->SignalEvent(InnerEvent);
    Order.push_back("outer again");
  };
  BS->SignalEvent(OuterEvent);
  EXPECT_EQ(std::vector<std::string>({"outer", "inner", "outer again"}), Order);
}

TEST_F(EmuEvents, SignallingAMemberSignalsItsWholeGroup) {
  std::vector<std::string> Order;
  NotifyRecord One{"x one", &Order}, Two{"x two", &Order}, Closed{"x closed", &Order}, Other{"y", &Order},
      Loose{"no group", &Order};
  EFI_EVENT First = NotifyEvent(One, &GroupX);
  NotifyEvent(Two, &GroupX);
  // Closed before the signal, this event must no longer count as a member of the group.
  BS->CloseEvent(NotifyEvent(Closed, &GroupX));
  NotifyEvent(Other, &GroupY);
  NotifyEvent(Loose);

  ASSERT_EQ(EFI_SUCCESS, BS->SignalEvent(First));
  EXPECT_EQ(std::vector<std::string>({"x one", "x two"}), Order);
}

TEST_F(EmuEvents, EndOfDxeSignalsTheGroupOnce) {
  NotifyRecord Member, Bystander;
  NotifyEvent(Member, &gEfiEndOfDxeEventGroupGuid);
  NotifyEvent(Bystander);
  Machine.SignalEndOfDxe();
  // A list with exactly one entry checks two things at once: the notify ran once, and it ran at
  // TPL_CALLBACK.
  EXPECT_EQ(std::vector<EFI_TPL>({TPL_CALLBACK}), Member.Tpls);
  EXPECT_EQ(0u, Bystander.Count());
}

// As EndOfDxeUpdate does: the notify closes its own event.
TEST_F(EmuEvents, ANotifyMayCloseItsOwnEvent) {
  NotifyRecord Record;
  Record.Action = [&](EFI_EVENT Event) { EXPECT_EQ(EFI_SUCCESS, BS->CloseEvent(Event)); };
  EFI_EVENT Event = NotifyEvent(Record, &gEfiEndOfDxeEventGroupGuid);
  Machine.SignalEndOfDxe();
  // The first signal made the notify close its event, so the second finds no member and the count
  // stays at 1.
  Machine.SignalEndOfDxe();
  EXPECT_EQ(1u, Record.Count());
  EXPECT_FALSE(Machine.Events().IsOpen(Event));
  EXPECT_EQ(EFI_INVALID_PARAMETER, BS->SignalEvent(Event));
  EXPECT_EQ(EFI_INVALID_PARAMETER, BS->CloseEvent(Event));
}

TEST_F(EmuEvents, ClosingAnEventDropsItsPendingNotify) {
  NotifyRecord Record;
  EFI_EVENT Event = NotifyEvent(Record);
  EFI_TPL Old = BS->RaiseTPL(TPL_NOTIFY);
  BS->SignalEvent(Event);
  // The notify is pending here because of the raised TPL. Closing must take it off the queue, or
  // RestoreTPL would run it for an event that is gone.
  BS->CloseEvent(Event);
  BS->RestoreTPL(Old);
  EXPECT_EQ(0u, Record.Count());
}

TEST_F(EmuEvents, CheckEventReportsAndClearsTheSignal) {
  EFI_EVENT Plain = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BS->CreateEvent(0, 0, nullptr, nullptr, &Plain));
  EXPECT_EQ(EFI_NOT_READY, BS->CheckEvent(Plain));
  BS->SignalEvent(Plain);
  // A successful check uses up the signal, so the next one reports EFI_NOT_READY again.
  EXPECT_EQ(EFI_SUCCESS, BS->CheckEvent(Plain));
  EXPECT_EQ(EFI_NOT_READY, BS->CheckEvent(Plain));

  NotifyRecord Record;
  // An event of the notify-signal type cannot be polled, whatever its state.
  EXPECT_EQ(EFI_INVALID_PARAMETER, BS->CheckEvent(NotifyEvent(Record)));

  // A wait event's notify runs at each check while it is not signalled.
  EFI_EVENT Waiting = nullptr;
  NotifyRecord Waiter;
  // The check finds the event unsignalled and runs this notify, which signals it, so the same
  // check succeeds. The count of 1 shows that signalling a wait event does not itself run its
  // notify.
  Waiter.Action = [&](EFI_EVENT Event) { BS->SignalEvent(Event); };
  ASSERT_EQ(EFI_SUCCESS, BS->CreateEvent(EVT_NOTIFY_WAIT, TPL_CALLBACK, RecordNotify, &Waiter, &Waiting));
  EXPECT_EQ(EFI_SUCCESS, BS->CheckEvent(Waiting));
  EXPECT_EQ(1u, Waiter.Count());
}

struct TPL_MISUSE_CASE {
  const char *Name;
  EFI_TPL Raise;    // first RaiseTPL
  EFI_TPL Second;   // then RaiseTPL (true) or RestoreTPL (false) to this
  bool SecondIsRaise;
};

// Each first raise is valid and starts from the level the test began at. Only the second call
// breaks a rule: a raise may not go down or past TPL_HIGH_LEVEL, and a restore may not go up.
const TPL_MISUSE_CASE TplMisuseCases[] = {
    {"RaiseTPL below the current TPL", TPL_NOTIFY, TPL_CALLBACK, true},
    {"RaiseTPL above TPL_HIGH_LEVEL", TPL_CALLBACK, TPL_HIGH_LEVEL + 1, true},
    {"RestoreTPL above the current TPL", TPL_CALLBACK, TPL_NOTIFY, false},
};

TEST_F(EmuEvents, TplMisuseIsAFaultAndChangesNothing) {
  for (const TPL_MISUSE_CASE &Case : TplMisuseCases) {
    SCOPED_TRACE(Case.Name);
    EFI_TPL Old = BS->RaiseTPL(Case.Raise);
    if (Case.SecondIsRaise) {
      // RaiseTPL returns the previous level and has no status to give, so a refused raise still
      // returns the current TPL.
      EXPECT_EQ(Case.Raise, BS->RaiseTPL(Case.Second));
    } else {
      BS->RestoreTPL(Case.Second);
    }
    EXPECT_EQ(Case.Raise, Machine.Events().CurrentTpl());
    EXPECT_EQ(1u, Machine.Faults().Count(emu::FaultArea::Events));
    // The next row expects a count of 1 again, so the faults must not add up.
    Machine.Faults().Clear();
    // Without this the second row would start at TPL_NOTIFY, and its first raise to TPL_CALLBACK
    // would be a fault of its own.
    BS->RestoreTPL(Old);
  }
}

}  // namespace
