// A powered-on emulated machine whose driver does nothing, for the tests
// of the emulator's own services. Each test must end without an unexpected
// fault: a test that provokes one checks it and clears the log.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "emulator/machine/Machine.h"

namespace emu_test {

inline EFI_STATUS EFIAPI IdleDriver(EFI_HANDLE, EFI_SYSTEM_TABLE *) { return EFI_SUCCESS; }

// Protocol GUIDs that mean nothing to the platform.
inline constexpr EFI_GUID ProtocolA = {0xFB1F719D, 0x05E4, 0x48D0, {0x8F, 0xA8, 0x8D, 0x7D, 0x64, 0xF9, 0x34, 0xFA}};
inline constexpr EFI_GUID ProtocolB = {0xF25329B2, 0xC34B, 0x4897, {0x84, 0xE4, 0xD9, 0x51, 0x16, 0x24, 0x24, 0xA7}};
inline constexpr EFI_GUID ProtocolC = {0xF0CE6BAF, 0xFEB1, 0x424C, {0xB4, 0x78, 0x6D, 0x96, 0xB9, 0x96, 0xCF, 0x7A}};
inline constexpr EFI_GUID GroupX = {0x99DA31F5, 0x63EC, 0x4787, {0xB5, 0x7C, 0xAF, 0x06, 0x99, 0x9B, 0xC0, 0x38}};
inline constexpr EFI_GUID GroupY = {0x4872DA36, 0xFFAA, 0x4336, {0x94, 0x35, 0xDD, 0xB7, 0x6D, 0xA1, 0xA4, 0x59}};

// What a notify function saw: one entry per run, with the TPL it ran at.
struct NotifyRecord {
  std::string Name;
  std::vector<std::string> *Order = nullptr;  // shared by several records
  std::vector<EFI_TPL> Tpls;
  std::function<void(EFI_EVENT)> Action;      // run inside the notify
  size_t Count() const { return Tpls.size(); }
};

inline VOID EFIAPI RecordNotify(EFI_EVENT Event, VOID *Context) {
  auto *Record = static_cast<NotifyRecord *>(Context);
  Record->Tpls.push_back(emu::Machine::Current().Events().CurrentTpl());
  if (Record->Order != nullptr) {
    Record->Order->push_back(Record->Name);
  }
  if (Record->Action) {
    Record->Action(Event);
  }
}

class EmulatorTest : public ::testing::Test {
 protected:
  explicit EmulatorTest(emu::ImageEntryPoint Driver = IdleDriver)
      : Machine(emu::MachineOptions{.DriverEntry = std::move(Driver)}) {
    Machine.PowerOn();
    BS = Machine.BootServices();
  }

  void TearDown() override { EXPECT_TRUE(Machine.Faults().Empty()) << Machine.Faults().Describe(); }

  // A notify-signal event at TPL_CALLBACK feeding Record.
  EFI_EVENT NotifyEvent(NotifyRecord &Record, const EFI_GUID *Group = nullptr,
                        EFI_TPL Tpl = TPL_CALLBACK) {
    EFI_EVENT Event = nullptr;
    EXPECT_EQ(EFI_SUCCESS, BS->CreateEventEx(EVT_NOTIFY_SIGNAL, Tpl, RecordNotify, &Record, Group, &Event));
    return Event;
  }

  emu::Machine Machine;
  EFI_BOOT_SERVICES *BS = nullptr;
};

}  // namespace emu_test
