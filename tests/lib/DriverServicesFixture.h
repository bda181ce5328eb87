// The support-library fixture with what the channel and start-up tests add
// to it: a freshly loaded driver (its module state put back to the load
// image before and after every test), LocateProtocol over a small list of
// fake interfaces that counts its calls, and a system table whose
// configuration table a test fills.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "LibServicesFixture.h"
#include "emulator/uefi/ModuleState.h"
#include "startup/Setup.h"

namespace driver_test {

inline std::string GuidKey(const EFI_GUID &Guid) {
  return std::string(reinterpret_cast<const char *>(&Guid), sizeof(Guid));
}

struct PROTOCOL_REGISTRY {
  std::map<std::string, VOID *> Interfaces;
  std::map<std::string, UINTN> Lookups;  // LocateProtocol calls per GUID

  void Install(const EFI_GUID &Guid, VOID *Interface) { Interfaces[GuidKey(Guid)] = Interface; }
  void Remove(const EFI_GUID &Guid) { Interfaces.erase(GuidKey(Guid)); }
  UINTN LookupsOf(const EFI_GUID &Guid) const {
    auto Found = Lookups.find(GuidKey(Guid));
    return Found == Lookups.end() ? 0 : Found->second;
  }
};

inline PROTOCOL_REGISTRY Protocols;

// An absent protocol is answered as the Boot Services do, with the
// interface slot cleared.
inline EFI_STATUS EFIAPI FakeLocateProtocol(const EFI_GUID *Protocol, VOID *Registration, VOID **Interface) {
  Protocols.Lookups[GuidKey(*Protocol)]++;
  auto Found = Protocols.Interfaces.find(GuidKey(*Protocol));
  if (Found == Protocols.Interfaces.end()) {
    *Interface = nullptr;
    return EFI_NOT_FOUND;
  }
  *Interface = Found->second;
  return EFI_SUCCESS;
}

class DriverServicesFixture : public lib_test::LibServicesFixture {
 protected:
  void SetUp() override {
    emu::module_state::Restore();
    LibServicesFixture::SetUp();
    Protocols = PROTOCOL_REGISTRY{};
    BootServices.LocateProtocol = FakeLocateProtocol;
    SystemTable.BootServices = &BootServices;
    SystemTable.RuntimeServices = &RuntimeServices;
    gST = &SystemTable;
  }

  void TearDown() override {
    LibServicesFixture::TearDown();
    emu::module_state::Restore();
  }

  // A freshly loaded driver inside one test, for tables of cases: the
  // module state as loaded, the fake services bound again, no
  // configuration tables and no protocols.
  void ReloadDriver() {
    emu::module_state::Restore();
    gBS = &BootServices;
    gRT = &RuntimeServices;
    gST = &SystemTable;
    ConfigurationTables.clear();
    SystemTable.ConfigurationTable = nullptr;
    SystemTable.NumberOfTableEntries = 0;
    Protocols = PROTOCOL_REGISTRY{};
  }

  // Publishes Table under Guid in the system table's configuration table.
  void InstallConfigurationTable(const EFI_GUID &Guid, VOID *Table) {
    ConfigurationTables.push_back({Guid, Table});
    SystemTable.ConfigurationTable = ConfigurationTables.data();
    SystemTable.NumberOfTableEntries = ConfigurationTables.size();
  }

  EFI_SYSTEM_TABLE SystemTable{};
  std::vector<EFI_CONFIGURATION_TABLE> ConfigurationTables;
};

}  // namespace driver_test
