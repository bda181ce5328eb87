// Every emulated boot starts on freshly loaded module state: what the
// driver changed in one boot is back to its initial value in the next.
#include <gtest/gtest.h>

#include <vector>

#include "emulator/uefi/ModuleState.h"
#include "startup/Setup.h"
#include "tests/emulator/EmulatorFixture.h"

namespace {

// Module state of this test, in the same section as the driver's.
MODULE_STATE int BootCounter = 7;
MODULE_STATE EFI_SYSTEM_TABLE *SeenSystemTable;

std::vector<int> CounterAtEntry;

EFI_STATUS EFIAPI CountingDriver(EFI_HANDLE, EFI_SYSTEM_TABLE *SystemTable) {
  CounterAtEntry.push_back(BootCounter);
  EXPECT_EQ(nullptr, SeenSystemTable);
  BootCounter += 100;
  SeenSystemTable = SystemTable;
  return EFI_SUCCESS;
}

TEST(EmuModuleState, TheSectionHoldsTheMarkedVariables) {
  std::span<UINT8> Section = emu::module_state::Section();
  const UINT8 *Counter = reinterpret_cast<const UINT8 *>(&BootCounter);
  EXPECT_LE(Section.data(), Counter);
  EXPECT_LE(Counter + sizeof(BootCounter), Section.data() + Section.size());
  BootCounter = 1;
  emu::module_state::Restore();
  EXPECT_EQ(7, BootCounter);
  EXPECT_TRUE(emu::module_state::IsPristine());
}

TEST(EmuModuleState, EachBootStartsFromTheInitialValues) {
  CounterAtEntry.clear();
  emu::Machine Machine(emu::MachineOptions{.DriverEntry = CountingDriver});
  Machine.Boot();
  EXPECT_EQ(107, BootCounter);
  EXPECT_FALSE(emu::module_state::IsPristine());
  Machine.Reboot();
  Machine.Reboot();
  EXPECT_EQ(std::vector<int>({7, 7, 7}), CounterAtEntry);
}

// The driver's own bindings are module state too.
TEST(EmuModuleState, TheDriversBindingsAreResetAtPowerOn) {
  emu::Machine Machine;
  Machine.Boot();
  EXPECT_EQ(Machine.SystemTable(), gST);
  EXPECT_EQ(Machine.BootServices(), gBS);
  Machine.PowerOn();
  EXPECT_EQ(nullptr, gST);
  EXPECT_EQ(nullptr, gBS);
  EXPECT_EQ(nullptr, gHiiDatabase);
}

}  // namespace
