// A booted emulated notebook (the default profile, edited per test) and
// the question dispatch as the form browser reaches it: the form set's
// Config Access Callback, once per call.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "emulator/browser/FormBrowser.h"
#include "emulator/machine/Machine.h"
#include "emulator/profile/Profile.h"
#include "emulator/vendor/VendorServices.h"
#include "platform/HiiConfigAccess.h"
#include "platform/SetupProtocols.h"
#include "startup/Setup.h"

namespace actions_test {

constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

class NotebookTest : public ::testing::Test {
 public:
  using ProfileEdit = std::function<void(emu::Profile &)>;

  // Boots the default notebook with Edit applied to its profile (a new
  // machine: the one before is gone first).
  void Boot(const ProfileEdit &Edit = {}) {
    emu::Profile Notebook;
    std::string Error;
    ASSERT_TRUE(emu::LoadProfile(SETUP_SOURCE_DIR "/emulator/profiles/notebook.profile", Notebook, Error)) << Error;
    if (Edit) {
      Edit(Notebook);
    }
    Machine.reset();
    Machine.emplace(emu::MachineOptions{.Platform = std::move(Notebook)});
    ASSERT_EQ(EFI_SUCCESS, Machine->Boot());
  }

  emu::VendorServices &Vendor() { return Machine->Vendor(); }
  emu::BrowserEngine &Engine() { return Machine->Browser().Engine(); }
  std::array<UINT8, 256> &Cmos() { return Machine->Io().ExtendedCmos(); }

  // Callback(CHANGED) of FormSet's Config Access for QuestionId.
  EFI_STATUS Dispatch(UINT16 QuestionId, const EFI_GUID &FormSet = gMainFormSetGuid) {
    EFI_HII_HANDLE Hii = GetFormSetHiiHandle(&FormSet);
    const emu::HiiPackageList *List = Machine->Hii().Find(Hii);
    EXPECT_NE(List, nullptr);
    if (List == nullptr) {
      return EFI_NOT_FOUND;
    }
    VOID *Interface = nullptr;
    EFI_STATUS Status = Machine->BootServices()->HandleProtocol(
        List->DriverHandle, const_cast<EFI_GUID *>(&gEfiHiiConfigAccessProtocolGuid), &Interface);
    EXPECT_EQ(Status, EFI_SUCCESS);
    auto *Access = static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(Interface);
    EFI_IFR_TYPE_VALUE Value{};
    EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
    return Access->Callback(Access, EFI_BROWSER_ACTION_CHANGED, QuestionId, EFI_IFR_TYPE_ACTION, &Value, &Request);
  }

  // Opens FormSet in the browser engine, as the user entering it.
  void Open(const EFI_GUID &FormSet) { ASSERT_EQ(EFI_SUCCESS, Engine().Open(GetFormSetHiiHandle(&FormSet))); }

  bool Restarted() { return Machine->Runtime().ResetRequested(); }
  void ExpectColdRestart() {
    ASSERT_TRUE(Restarted());
    const emu::ResetRequest &Reset = Machine->Runtime().Resets().front();
    EXPECT_EQ(Reset.Type, EfiResetCold);
    EXPECT_EQ(Reset.Status, EFI_SUCCESS);
    EXPECT_TRUE(Reset.Data.empty());
  }

  // The CMOS writes, register and value, in the order they were made.
  std::vector<std::pair<UINT8, UINT8>> CmosWrites() {
    std::vector<std::pair<UINT8, UINT8>> Writes;
    UINT8 Index = 0;
    for (const emu::IoAccess &Access : Machine->Io().Log()) {
      if (Access.Write && Access.Port == emu::IoPorts::kCmosIndexPort) {
        Index = Access.Value;
      } else if (Access.Write && Access.Port == emu::IoPorts::kCmosDataPort) {
        Writes.push_back({Index, Access.Value});
      }
    }
    return Writes;
  }

  std::optional<emu::Machine> Machine;
};

}  // namespace actions_test
