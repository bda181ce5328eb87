// The machine's boot sequence, its steps one at a time, and the reboot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/support/Ucs2.h"
#include "tests/emulator/EmulatorFixture.h"

namespace {

using emu_test::NotifyRecord;
using emu_test::RecordNotify;

// One log takes entries from the hooks, the driver and the END_OF_DXE notify, so a single vector
// comparison checks their order. It is at file level because the driver entry is a plain function
// with no context argument.
std::vector<std::string> Order;
NotifyRecord EndOfDxe{"end of DXE", &Order};
EFI_STATUS DriverResult = EFI_SUCCESS;
EFI_HANDLE DriverImage = nullptr;

// Arms an END_OF_DXE notify, as the Setup driver does, and returns
// DriverResult.
EFI_STATUS EFIAPI RecordingDriver(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  Order.push_back("driver");
  DriverImage = ImageHandle;
  EFI_EVENT Event = nullptr;
  // The event handle is dropped and nothing here closes it. Each boot therefore arms one more
  // notify, and the count in EndOfDxe shows whether an event survived from an earlier boot.
  SystemTable->BootServices->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, &EndOfDxe,
                                           &gEfiEndOfDxeEventGroupGuid, &Event);
  return DriverResult;
}

class EmuMachineBoot : public ::testing::Test {
 protected:
  // The log, the record and the driver's result outlive a test, so each test starts by resetting
  // them. Machine is already built when this body runs, which lets the hooks be added before the
  // first boot.
  EmuMachineBoot() {
    Order.clear();
    EndOfDxe.Tpls.clear();
    DriverResult = EFI_SUCCESS;
    Machine.AddBeforeDriverHook([](emu::Machine &) { Order.push_back("before"); });
    Machine.AddAfterDriverHook([](emu::Machine &) { Order.push_back("after"); });
  }

  emu::Machine Machine{emu::MachineOptions{.DriverEntry = RecordingDriver}};
};

TEST_F(EmuMachineBoot, BootRunsHooksDriverAndEndOfDxeInOrder) {
  // A driver that fails must still be followed by END_OF_DXE and the after hook, so the same four
  // steps are expected for both results. The second pass boots the same machine again.
  for (EFI_STATUS Result : {EFI_SUCCESS, EFI_OUT_OF_RESOURCES}) {
    SCOPED_TRACE(Result);
    Order.clear();
    DriverResult = Result;
    EXPECT_EQ(Result, Machine.Boot());
    EXPECT_EQ(std::vector<std::string>({"before", "driver", "end of DXE", "after"}), Order);
    EXPECT_EQ(Result, Machine.DriverStatus());
    EXPECT_EQ(Machine.DriverImageHandle(), DriverImage);
  }
  EXPECT_TRUE(Machine.Faults().Empty()) << Machine.Faults().Describe();
}

TEST_F(EmuMachineBoot, TheStepsCanBeTakenOneAtATime) {
  Machine.PowerOn();
  // Power is on but no driver has run yet, so the status is absent rather than EFI_SUCCESS.
  EXPECT_FALSE(Machine.DriverStatus().has_value());
  Machine.StartDriver();
  // The fixture's hooks are registered, yet StartDriver alone does not run them; they belong to
  // Boot. The notify is armed by now but waits for SignalEndOfDxe.
  EXPECT_EQ(std::vector<std::string>({"driver"}), Order);
  EXPECT_EQ(0u, EndOfDxe.Count());
  Machine.SignalEndOfDxe();
  EXPECT_EQ(std::vector<EFI_TPL>({TPL_CALLBACK}), EndOfDxe.Tpls);
}

TEST_F(EmuMachineBoot, TheDriverReceivesACompleteSystemTable) {
  Machine.Boot();
  EFI_SYSTEM_TABLE *SystemTable = Machine.SystemTable();
  EXPECT_EQ(Machine.BootServices(), SystemTable->BootServices);
  EXPECT_EQ(Machine.Runtime().Table(), SystemTable->RuntimeServices);
  EXPECT_EQ(Machine.Console().Protocol(), SystemTable->ConOut);
  VOID *ConOut = nullptr;
  // The handle in the system table must carry the same protocol instance as the ConOut field,
  // since a driver may reach the console either way.
  ASSERT_EQ(EFI_SUCCESS, Machine.BootServices()->HandleProtocol(SystemTable->ConsoleOutHandle,
                                                                &gEfiSimpleTextOutProtocolGuid, &ConOut));
  EXPECT_EQ(SystemTable->ConOut, ConOut);
  VOID *Hii = nullptr;
  ASSERT_EQ(EFI_SUCCESS, Machine.BootServices()->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, &Hii));
  EXPECT_EQ(Machine.Hii().Protocol(), Hii);
  EXPECT_EQ("Emulated Notebook Firmware", emu::Utf8FromUcs2(emu::Ucs2View(SystemTable->FirmwareVendor)));
}

TEST_F(EmuMachineBoot, TheDriverMustReturnAtApplicationLevel) {
  // The hook leaves the TPL raised, and the driver does not lower it. TPL_CALLBACK is 8, hence the
  // text looked for in the fault.
  Machine.AddBeforeDriverHook([](emu::Machine &Booting) { Booting.BootServices()->RaiseTPL(TPL_CALLBACK); });
  Machine.Boot();
  ASSERT_EQ(1u, Machine.Faults().Count(emu::FaultArea::Events));
  EXPECT_NE(std::string::npos, Machine.Faults().Entries()[0].Message.find("returned at TPL 8"));
}

// ---------------------------------------------------------------------------
// Reboot

const EFI_GUID Vendor = emu_test::ProtocolA;
const UINT8 Byte[1] = {0x5A};

TEST_F(EmuMachineBoot, RebootKeepsNvramAndCmosAndDropsTheRest) {
  int Platform = 0;
  Machine.Boot();
  EFI_RUNTIME_SERVICES *Rt = Machine.RuntimeServices();
  // The two variables differ in name and in the non-volatile attribute, so that attribute decides
  // which one the reboot keeps.
  ASSERT_EQ(EFI_SUCCESS, Rt->SetVariable(u"Kept", &Vendor, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS,
                                         1, Byte));
  ASSERT_EQ(EFI_SUCCESS, Rt->SetVariable(u"Dropped", &Vendor, EFI_VARIABLE_BOOTSERVICE_ACCESS, 1, Byte));
  Machine.InstallProtocol(emu_test::ProtocolB, &Platform);
  // The index port selects the register and the data port then writes it, so these two writes must
  // stay in this order.
  Machine.Io().Write8(emu::IoPorts::kCmosIndexPort, 0x6B);
  Machine.Io().Write8(emu::IoPorts::kCmosDataPort, 0x01);
  // The call returns here and leaves a pending request; the restart itself is the separate Reboot
  // below.
  Rt->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
  ASSERT_TRUE(Machine.Runtime().ResetRequested());

  Order.clear();
  Machine.Reboot();

  EXPECT_EQ(2u, Machine.BootCount());
  EXPECT_EQ(std::vector<std::string>({"before", "driver", "end of DXE", "after"}), Order);
  EXPECT_FALSE(Machine.Runtime().ResetRequested());
  EXPECT_NE(nullptr, Machine.Variables().Find(u"Kept", Vendor));
  EXPECT_EQ(nullptr, Machine.Variables().Find(u"Dropped", Vendor));
  VOID *Interface = nullptr;
  EXPECT_EQ(EFI_NOT_FOUND, Machine.BootServices()->LocateProtocol(&emu_test::ProtocolB, nullptr, &Interface));
  EXPECT_EQ(0x01, Machine.Io().ExtendedCmos()[0x6B]);
  EXPECT_EQ(2u, EndOfDxe.Count());  // one per boot: the first boot's event is gone
}

// An HII handle of an earlier boot is never given again: a driver that kept
// one across a reboot (it cannot, but a fault could) finds nothing with it.
TEST_F(EmuMachineBoot, HiiHandlesOfEarlierBootsAreNeverGivenAgain) {
  constexpr EFI_GUID kList = {0x2E3F9A10, 0x4B5C, 0x4D6E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
  // A minimal package list: a 20-byte header (16 for the GUID, 4 for the length) and a 4-byte end
  // package whose first three bytes hold its own length, 4. The total is 24.
  struct {
    EFI_HII_PACKAGE_LIST_HEADER Header;
    UINT8 End[4];
  } List = {{kList, sizeof(List)}, {0x04, 0x00, 0x00, EFI_HII_PACKAGE_END}};
  std::vector<EFI_HII_HANDLE> Given;
  for (int Boot = 0; Boot < 3; Boot++) {
    Machine.Boot();
    EFI_HII_HANDLE Handle = nullptr;
    ASSERT_EQ(EFI_SUCCESS, Machine.Hii().NewPackageList(&List.Header, nullptr, &Handle));
    // Comparing with every earlier handle, not just the last, also catches one that comes back
    // after two boots.
    for (EFI_HII_HANDLE Earlier : Given) {
      EXPECT_NE(Earlier, Handle) << "boot " << Boot;
    }
    Given.push_back(Handle);
  }
}

}  // namespace
