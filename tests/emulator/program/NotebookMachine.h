// The default notebook (or another profile of emulator/profiles), booted as
// setupsim boots it, for the tests of the Setup program's library.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emulator/machine/Machine.h"
#include "emulator/profile/Profile.h"
#include "platform/SetupProtocols.h"

namespace setupsim_test {

inline std::unique_ptr<emu::Machine> BootNotebook(const std::string &ProfileName = "notebook.profile") {
  emu::Profile Platform;
  std::string Error;
  const std::string Path = std::string(SETUP_SOURCE_DIR) + "/emulator/profiles/" + ProfileName;
  EXPECT_TRUE(emu::LoadProfile(Path, Platform, Error)) << Error;
  emu::MachineOptions Settings;
  Settings.Platform = std::move(Platform);
  auto Machine = std::make_unique<emu::Machine>(std::move(Settings));
  EXPECT_EQ(EFI_SUCCESS, Machine->Boot());
  return Machine;
}

// Sets bytes of a variable as the notebook's other firmware would: the
// variable keeps its attributes and other bytes (a missing one is made of
// Size zeros with Attributes).
inline void SetBytes(emu::Machine &Machine, const std::u16string &Name, const EFI_GUID &Guid,
                     const std::map<std::size_t, UINT8> &Bytes, std::size_t Size = 0,
                     UINT32 Attributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                         EFI_VARIABLE_RUNTIME_ACCESS) {
  std::vector<UINT8> Data(Size, 0);
  if (const emu::Variable *Existing = Machine.Variables().Find(Name, Guid)) {
    Data = Existing->Data;
    Attributes = Existing->Attributes;
  }
  for (const auto &[Offset, Value] : Bytes) {
    ASSERT_LT(Offset, Data.size()) << "no byte " << Offset;
    Data[Offset] = Value;
  }
  ASSERT_EQ(EFI_SUCCESS, Machine.Variables().Preset(Name, Guid, Attributes, Data));
}

}  // namespace setupsim_test
