// The platform's Setup launch signal: SystemInfoTriggerProtocol installed
// once per boot after END_OF_DXE, firing a notify armed on it; with the
// Setup driver and the default notebook, the information lines that the
// forms show once it has fired.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "emulator/profile/Profile.h"
#include "emulator/vendor/VendorServices.h"
#include "platform/SetupProtocols.h"
#include "tests/emulator/EmulatorFixture.h"

namespace {

using emu_test::NotifyRecord;

std::vector<std::string> Order;
NotifyRecord EndOfDxe{"end of DXE", &Order};
NotifyRecord Trigger{"trigger", &Order};

// Arms an END_OF_DXE event and a protocol notify on the trigger, as the
// Setup driver does.
EFI_STATUS EFIAPI ArmingDriver(EFI_HANDLE, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_BOOT_SERVICES *Bs = SystemTable->BootServices;
  EFI_EVENT Event = nullptr;
  Bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, emu_test::RecordNotify, &EndOfDxe, &gEfiEndOfDxeEventGroupGuid,
                    &Event);
  EFI_EVENT Notify = nullptr;
  VOID *Registration = nullptr;
  Bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, emu_test::RecordNotify, &Trigger, &Notify);
  return Bs->RegisterProtocolNotify(&gSystemInfoTriggerProtocolGuid, Notify, &Registration);
}

class SystemInfoTriggerTest : public ::testing::Test {
 protected:
  SystemInfoTriggerTest() {
    Order.clear();
    EndOfDxe.Tpls.clear();
    Trigger.Tpls.clear();
  }
  void TearDown() override { EXPECT_TRUE(Machine.Faults().Empty()) << Machine.Faults().Describe(); }

  emu::Machine Machine{emu::MachineOptions{.DriverEntry = ArmingDriver}};
};

TEST_F(SystemInfoTriggerTest, BootInstallsTheTriggerAfterEndOfDxeAndItsNotifyFiresOnce) {
  ASSERT_EQ(EFI_SUCCESS, Machine.Boot());
  EXPECT_EQ(std::vector<std::string>({"end of DXE", "trigger"}), Order);
  EXPECT_EQ(std::vector<EFI_TPL>({TPL_CALLBACK}), Trigger.Tpls);
  ASSERT_NE(nullptr, Machine.SystemInfoTriggerHandle());
  SYSTEM_INFO_TRIGGER_PROTOCOL *Installed = nullptr;
  ASSERT_EQ(EFI_SUCCESS, Machine.BootServices()->HandleProtocol(Machine.SystemInfoTriggerHandle(),
                                                                &gSystemInfoTriggerProtocolGuid, (VOID **)&Installed));
  EXPECT_EQ(1u, Installed->Revision);

  Machine.InstallSystemInfoTrigger();  // once a boot
  EXPECT_EQ(1u, Trigger.Count());
  EXPECT_EQ(1u, Machine.Protocols().HandlesWith(gSystemInfoTriggerProtocolGuid).size());
}

TEST_F(SystemInfoTriggerTest, TheStepsAloneDoNotInstallIt) {
  Machine.PowerOn();
  Machine.StartDriver();
  Machine.SignalEndOfDxe();
  EXPECT_EQ(std::vector<std::string>({"end of DXE"}), Order);
  EXPECT_EQ(nullptr, Machine.SystemInfoTriggerHandle());
  Machine.InstallSystemInfoTrigger();
  EXPECT_EQ(std::vector<std::string>({"end of DXE", "trigger"}), Order);
}

// ---------------------------------------------------------------------------
// With the Setup driver on the default notebook

class NotebookInformation : public ::testing::Test {
 protected:
  static emu::Profile Notebook() {
    emu::Profile Parsed;
    std::string Error;
    EXPECT_TRUE(emu::LoadProfile(SETUP_SOURCE_DIR "/emulator/profiles/notebook.profile", Parsed, Error)) << Error;
    return Parsed;
  }

  // The text of an information item in Language, as the lookup resolves it.
  std::u16string Item(UINT32 ItemId, const char *Language = "en-US") {
    SETUP_STRING_LOOKUP_PROTOCOL *Lookup = nullptr;
    EXPECT_EQ(EFI_SUCCESS,
              Machine.BootServices()->LocateProtocol(&gSetupStringLookupProtocolGuid, nullptr, (VOID **)&Lookup));
    EFI_HII_HANDLE Handle = nullptr;
    EFI_STRING_ID Id = 0;
    if (Lookup == nullptr || Lookup->LookupSetupString(ItemId, &Handle, &Id) != EFI_SUCCESS) {
      return u"(no item)";
    }
    return Machine.HiiStrings().Read(Handle, Id, Language).value_or(u"(no string)");
  }

  explicit NotebookInformation(emu::Profile Platform = Notebook())
      : Machine(emu::MachineOptions{.Platform = std::move(Platform)}) {}

  emu::Machine Machine;
};

TEST_F(NotebookInformation, TheTriggerFillsTheLinesFromTheNotebooksSmbiosTable) {
  Machine.PowerOn();
  ASSERT_EQ(EFI_SUCCESS, Machine.StartDriver());
  Machine.SignalEndOfDxe();
  const std::u16string Before = Item(0x03);
  EXPECT_NE(u"Contoso ProNote 14 G6", Before);

  Machine.InstallSystemInfoTrigger();
  struct Case {
    UINT32 Item;
    std::u16string Text;
  };
  const Case Cases[] = {
      {0x03, u"Contoso ProNote 14 G6"},  // type 1 product name
      {0x04, u"5CG9384K2W"},             // type 1 serial number
      {0x28, u"R70 Ver. 01.07.00"},      // type 0 version
      {0x2C, u"Intel(R) Core(TM) i7-8665U CPU @ 1.90GHz"},
      {0x2E, u"1900 MHz"},              // type 4 current speed
      {0x2A, u"256 KB / 1 MB / 8 MB"},  // L1 data + instruction, L2, L3
      {0x0E, u"24576 MB"},              // type 19
      {0x45, u"8 GB Samsung"},          // the first slot
      {0x46, u"16 GB Hynix"},
      {0x1C, u"01443 2019/03/15"},  // the battery
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Item);
    EXPECT_EQ(Each.Text, Item(Each.Item));
  }
  // Every language of the list that has the string shows the text.
  SETUP_STRING_LOOKUP_PROTOCOL *Lookup = nullptr;
  ASSERT_EQ(EFI_SUCCESS,
            Machine.BootServices()->LocateProtocol(&gSetupStringLookupProtocolGuid, nullptr, (VOID **)&Lookup));
  EFI_HII_HANDLE Main = nullptr;
  EFI_STRING_ID Id = 0;
  ASSERT_EQ(EFI_SUCCESS, Lookup->LookupSetupString(0x03, &Main, &Id));
  for (const std::string &Language : Machine.HiiStrings().Languages(Main)) {
    SCOPED_TRACE(Language);
    std::optional<std::u16string> Shown = Machine.HiiStrings().Read(Main, Id, Language);
    if (Shown) {
      EXPECT_EQ(u"Contoso ProNote 14 G6", *Shown);
    }
  }
}

// The processor and the clock answer as the profile says.
class ChangedNotebookInformation : public NotebookInformation {
 protected:
  static emu::Profile Changed() {
    emu::Profile Parsed = Notebook();
    Parsed.MicrocodeRevision = 0xDE;
    Parsed.FixedTime = EFI_TIME{2024, 2, 29, 10, 30, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0, 0};
    return Parsed;
  }
  ChangedNotebookInformation() : NotebookInformation(Changed()) {}
};

TEST_F(ChangedNotebookInformation, TheMicrocodeRevisionAndTheInstallDateComeFromTheProfile) {
  ASSERT_EQ(EFI_SUCCESS, Machine.Boot());
  EXPECT_EQ(u"DE", Item(0x32));          // IA32_BIOS_SIGN_ID
  EXPECT_EQ(u"02/29/2024", Item(0x27));  // the first boot's date, from the clock
}

}  // namespace
