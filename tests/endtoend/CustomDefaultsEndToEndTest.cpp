// The road of custom and factory defaults on the emulated notebook: a
// setting changed and saved through the browser, saved as custom default,
// changed again, then "Apply Custom Defaults and Exit": after the restart
// the stores hold the saved values; "Apply Factory Defaults and Exit":
// after the restart they hold the forms' defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/browser/FormBrowser.h"
#include "emulator/machine/Machine.h"
#include "emulator/profile/Profile.h"
#include "platform/SetupProtocols.h"
#include "startup/Setup.h"

namespace {

constexpr UINT32 kNonVolatile = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// Main: "Allow BIOS Updates Using a Network" (default on) and "BIOS
// Source" (default 0, the update site).
constexpr UINT16 kNetworkUpdates = 0x0012;
constexpr UINT16 kBiosSource = 0x0016;
constexpr UINT16 kSaveCustomDefaultsYes = 0x1003;
constexpr UINT16 kApplyCustomDefaultsYes = 0x1004;
constexpr UINT16 kApplyFactoryDefaultsYes = 0x1005;

emu::MachineOptions Notebook() {
  emu::Profile Profile;
  std::string Error;
  EXPECT_TRUE(emu::LoadProfile(SETUP_SOURCE_DIR "/emulator/profiles/notebook.profile", Profile, Error)) << Error;
  return emu::MachineOptions{.Platform = std::move(Profile)};
}

class DefaultsEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Preset(u"KqNetUpdateBiosViaNetwork", {1});
    Preset(u"KqNetBiosUpdateServerBaseSourceType", {0});
    ASSERT_EQ(EFI_SUCCESS, Machine.Boot());
    OpenMain();
  }

  void Preset(const char16_t *Name, std::vector<UINT8> Bytes) {
    ASSERT_EQ(EFI_SUCCESS, Machine.Variables().Preset(Name, gSetupVariableGuid, kNonVolatile, Bytes));
  }
  void OpenMain() { ASSERT_EQ(EFI_SUCCESS, Engine().Open(GetFormSetHiiHandle(&gMainFormSetGuid))); }
  emu::BrowserEngine &Engine() { return Machine.Browser().Engine(); }
  std::vector<UINT8> Stored(const char16_t *Name) {
    const emu::Variable *Found = Machine.Variables().Find(Name, gSetupVariableGuid);
    return Found == nullptr ? std::vector<UINT8>{} : Found->Data;
  }

  // Chooses an exit and lets the notebook restart as it asked.
  void ExitThrough(UINT16 Question) {
    Engine().Select(Question);
    ASSERT_TRUE(Machine.ResetPending()) << "the exit restarts the notebook";
    std::string Said;
    ASSERT_EQ(EFI_SUCCESS, Machine.RebootAfterReset(&Said));
    EXPECT_NE(Said.find("cold reset"), std::string::npos) << Said;
    EXPECT_FALSE(Machine.ResetPending());
    OpenMain();
  }

  emu::Machine Machine{Notebook()};
};

TEST_F(DefaultsEndToEndTest, AppliedCustomDefaultsAreTheSettingsSavedAsCustomDefaults) {
  ASSERT_EQ(EFI_SUCCESS, Engine().SetValue(kBiosSource, 1));
  ASSERT_EQ(EFI_SUCCESS, Engine().Submit());
  OpenMain();
  Engine().Select(kSaveCustomDefaultsYes);
  EXPECT_FALSE(Machine.ResetPending()) << "saving custom defaults does not restart";

  // Changed again and saved.
  OpenMain();
  ASSERT_EQ(EFI_SUCCESS, Engine().SetValue(kBiosSource, 0));
  ASSERT_EQ(EFI_SUCCESS, Engine().SetValue(kNetworkUpdates, 0));
  ASSERT_EQ(EFI_SUCCESS, Engine().Submit());
  ASSERT_EQ(Stored(u"KqNetUpdateBiosViaNetwork"), std::vector<UINT8>{0});

  OpenMain();
  ExitThrough(kApplyCustomDefaultsYes);
  EXPECT_EQ(Stored(u"KqNetBiosUpdateServerBaseSourceType"), std::vector<UINT8>{1});
  EXPECT_EQ(Stored(u"KqNetUpdateBiosViaNetwork"), std::vector<UINT8>{1});
  EXPECT_EQ(Engine().Value(kBiosSource), 1u) << "the browser of the new boot shows them";
  EXPECT_EQ(Machine.Variables().Find(u"KqNetUpdateBiosViaNetwork_CUSTOM_BS", gSetupVariableGuid), nullptr)
      << "the volatile copies went with the reset";

  // And once more after another restart: the saved set is kept.
  ASSERT_EQ(EFI_SUCCESS, Engine().SetValue(kBiosSource, 0));
  ASSERT_EQ(EFI_SUCCESS, Engine().Submit());
  OpenMain();
  ExitThrough(kApplyCustomDefaultsYes);
  EXPECT_EQ(Stored(u"KqNetBiosUpdateServerBaseSourceType"), std::vector<UINT8>{1});
}

TEST_F(DefaultsEndToEndTest, AppliedFactoryDefaultsAreTheFormsDefaults) {
  ASSERT_EQ(EFI_SUCCESS, Engine().SetValue(kBiosSource, 1));
  ASSERT_EQ(EFI_SUCCESS, Engine().SetValue(kNetworkUpdates, 0));
  ASSERT_EQ(EFI_SUCCESS, Engine().Submit());
  ASSERT_EQ(Stored(u"KqNetBiosUpdateServerBaseSourceType"), std::vector<UINT8>{1});

  OpenMain();
  ExitThrough(kApplyFactoryDefaultsYes);
  EXPECT_EQ(Stored(u"KqNetBiosUpdateServerBaseSourceType"), std::vector<UINT8>{0});
  EXPECT_EQ(Stored(u"KqNetUpdateBiosViaNetwork"), std::vector<UINT8>{1});
  EXPECT_EQ(Engine().Value(kNetworkUpdates), 1u);
}

}  // namespace
