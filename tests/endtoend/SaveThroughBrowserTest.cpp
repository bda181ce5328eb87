// The road of a saved setting: the driver published on the emulated
// notebook, the Main form set opened in the browser engine, a value read
// and changed, the form set saved through Config Routing into the driver's
// RouteConfig, and the variable as the next boot finds it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/browser/BrowserEngine.h"
#include "emulator/browser/FormBrowser.h"
#include "emulator/machine/Machine.h"
#include "platform/SetupProtocols.h"
#include "startup/Setup.h"

namespace {

constexpr UINT32 kNonVolatile = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kVolatile = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// Main: "Allow BIOS Updates Using a Network" and, on the update preferences
// form, "Check for Update on Next Reboot" and "BIOS Source".
constexpr UINT16 kNetworkUpdates = 0x0012;
constexpr UINT16 kCheckOnNextReboot = 0x0015;
constexpr UINT16 kBiosSource = 0x0016;

class SaveThroughBrowserTest : public ::testing::Test {
 protected:
  void Preset(const char16_t *Name, UINT32 Attributes, std::vector<UINT8> Bytes) {
    ASSERT_EQ(EFI_SUCCESS, Machine.Variables().Preset(Name, gSetupVariableGuid, Attributes, Bytes));
  }

  void BootAndOpenMain() {
    ASSERT_EQ(EFI_SUCCESS, Machine.Boot());
    EFI_HII_HANDLE Main = GetFormSetHiiHandle(&gMainFormSetGuid);
    ASSERT_NE(Main, nullptr);
    ASSERT_EQ(EFI_SUCCESS, Engine().Open(Main));
  }

  emu::BrowserEngine &Engine() { return Machine.Browser().Engine(); }

  const emu::Variable *Find(const char16_t *Name) { return Machine.Variables().Find(Name, gSetupVariableGuid); }

  emu::Machine Machine;
};

TEST_F(SaveThroughBrowserTest, SavedValuesReachTheVariablesAndLiveAsLongAsTheirAttributesSay) {
  Preset(u"KqNetUpdateBiosViaNetwork", kNonVolatile, {1});
  Preset(u"KqNetBiosUpdateForceCheckOnNextReboot", kVolatile, {0});
  BootAndOpenMain();

  // The browser's copy came from the variable through ExtractConfig.
  ASSERT_EQ(Engine().Value(kNetworkUpdates), 1u);
  ASSERT_EQ(Engine().Value(kCheckOnNextReboot), 0u);

  ASSERT_EQ(EFI_SUCCESS, Engine().SetValue(kCheckOnNextReboot, 1));
  ASSERT_EQ(EFI_SUCCESS, Engine().SetValue(kNetworkUpdates, 0));
  // Nothing is written before the save.
  EXPECT_EQ(Find(u"KqNetUpdateBiosViaNetwork")->Data, std::vector<UINT8>{1});
  ASSERT_EQ(EFI_SUCCESS, Engine().Submit());

  const emu::Variable *Network = Find(u"KqNetUpdateBiosViaNetwork");
  const emu::Variable *Check = Find(u"KqNetBiosUpdateForceCheckOnNextReboot");
  ASSERT_NE(Network, nullptr);
  ASSERT_NE(Check, nullptr);
  EXPECT_EQ(Network->Data, std::vector<UINT8>{0});
  EXPECT_EQ(Network->Attributes, kNonVolatile);
  EXPECT_EQ(Check->Data, std::vector<UINT8>{1});
  EXPECT_EQ(Check->Attributes, kVolatile) << "the save keeps a volatile store volatile";

  ASSERT_EQ(EFI_SUCCESS, Machine.Reboot());
  Network = Find(u"KqNetUpdateBiosViaNetwork");
  ASSERT_NE(Network, nullptr);
  EXPECT_EQ(Network->Data, std::vector<UINT8>{0});
  EXPECT_EQ(Find(u"KqNetBiosUpdateForceCheckOnNextReboot"), nullptr);

  // And the next boot's browser shows the saved value.
  ASSERT_EQ(EFI_SUCCESS, Engine().Open(GetFormSetHiiHandle(&gMainFormSetGuid)));
  EXPECT_EQ(Engine().Value(kNetworkUpdates), 0u);
}

// A store without a variable is never created by a save.
TEST_F(SaveThroughBrowserTest, SavingAStoreWithoutAVariableCreatesNothing) {
  Preset(u"KqNetUpdateBiosViaNetwork", kNonVolatile, {1});
  BootAndOpenMain();
  ASSERT_EQ(Find(u"KqNetBiosUpdateServerBaseSourceType"), nullptr);

  ASSERT_EQ(EFI_SUCCESS, Engine().SetValue(kBiosSource, 1));
  EXPECT_TRUE(EFI_ERROR(Engine().Submit()));
  EXPECT_EQ(Find(u"KqNetBiosUpdateServerBaseSourceType"), nullptr);
  EXPECT_EQ(Find(u"KqNetUpdateBiosViaNetwork")->Data, std::vector<UINT8>{1});
}

TEST_F(SaveThroughBrowserTest, DiscardedChangesLeaveTheVariableAsItWas) {
  Preset(u"KqNetUpdateBiosViaNetwork", kNonVolatile, {1});
  BootAndOpenMain();
  ASSERT_EQ(EFI_SUCCESS, Engine().SetValue(kNetworkUpdates, 0));
  Engine().Discard();
  EXPECT_EQ(Engine().Value(kNetworkUpdates), 1u);
  ASSERT_EQ(EFI_SUCCESS, Engine().Submit());
  EXPECT_EQ(Find(u"KqNetUpdateBiosViaNetwork")->Data, std::vector<UINT8>{1});
}

}  // namespace
