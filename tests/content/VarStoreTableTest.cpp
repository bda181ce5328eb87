// The variable stores of the generated form sets held against the store
// table: every store with its name, id, size and vendor GUID, declared in
// exactly the form sets that the table names, with the same id, size and
// GUID wherever it is declared; Main declares its stores in the table's
// order; UEFI Drivers declares none.
#include <gtest/gtest.h>

#include <set>

#include "FormListing.h"

namespace {

namespace model = setupcc::model;

constexpr const char *kSetup = "FB3B9ECE-4ABA-4933-B49D-B4D67D892351";
constexpr const char *kFactory = "20AB3EB1-3C8F-4A4C-B87E-372426066D97";
constexpr const char *kNetworkDns = "6718CECF-D788-11E3-A200-78E7D1AF36D1";

constexpr unsigned kMain = 1, kSecurity = 2, kAdvanced = 4;

struct StoreRow {
  const char *name;
  uint16_t id;
  uint16_t size;
  const char *guid;
  unsigned declaredIn;
};

// In the order in which the form sets declare them: Main's, then those new
// in Security, then those new in Advanced.
const StoreRow kStores[] = {
    {"KQ_BootOptions", 0x0006, 6, kSetup, kMain | kAdvanced},
    {"PlatformSupport", 0x000A, 39, kSetup, kMain | kSecurity | kAdvanced},
    {"KqCpuFlags", 0x000D, 6, kSetup, kMain},
    {"SetupMiscMemFlags", 0x000E, 5, kSetup, kMain | kSecurity | kAdvanced},
    {"FactoryConfig", 0x0012, 500, kFactory, kMain},
    {"BuildId", 0x0013, 112, kFactory, kMain},
    {"KQ_MUD", 0x0007, 390, kFactory, kMain},
    {"SecurityMemFlags", 0x0018, 10, kSetup, kMain | kSecurity | kAdvanced},
    {"SetupMemFlags", 0x001A, 4, kSetup, kMain | kSecurity | kAdvanced},
    {"FactoryConfigFlags", 0x000B, 26, kFactory, kMain | kSecurity | kAdvanced},
    {"BiosRollback", 0x0025, 1, kSetup, kMain},
    {"BiosFeatureMajorMinorVersion", 0x0027, 6, kSetup, kMain},
    {"RestoreApplyDisplay", 0x002E, 4, kSetup, kMain | kAdvanced},
    {"MudAndSysIdsDisplay", 0x002F, 2, kSetup, kMain},
    {"KqNetUpdateBiosViaNetwork", 0x7000, 1, kSetup, kMain},
    {"KqNetBiosUpdateServerBaseSourceType", 0x7002, 1, kSetup, kMain},
    {"KqNetBiosUpdateFrequencyType", 0x7004, 1, kSetup, kMain},
    {"KqNetBiosUpdateAutomaticSetting", 0x7005, 1, kSetup, kMain},
    {"KqNetBiosUpdateForceCheckOnNextReboot", 0x7001, 1, kSetup, kMain},
    {"KqNetBiosUpdateServerBaseUserDefinedUrl", 0x7003, 512, kSetup, kMain},
    {"KqNetworkTransferOptUseProxy", 0x7100, 1, kSetup, kMain},
    {"KqNetworkTransferOptDnsOptions", 0x7103, 1, kSetup, kMain},
    {"KqNetworkTransferOptIpConfigMethods", 0x7104, 1, kSetup, kMain},
    {"KqNetworkTransferOptDataTransferTimeout", 0x7101, 2, kSetup, kMain},
    {"KqNetworkTransferOptForceHttpNoCache", 0x7102, 1, kSetup, kMain},
    {"KqNetworkTransferOptProxyServer", 0x7105, 512, kSetup, kMain},
    {"KqNetworkTransferOptDns", 0x7106, 512, kNetworkDns, kMain},
    {"KqNetworkTransferOptStaticIp", 0x7107, 512, kSetup, kMain},
    {"KqNetworkTransferOptStaticMask", 0x7108, 512, kSetup, kMain},
    {"KqNetworkTransferOptStaticGateway", 0x7109, 512, kSetup, kMain},
    {"KQ_UsbTypeCController", 0x002B, 2, kSetup, kMain | kAdvanced},
    {"KQ_UsbTypeCCount", 0x002C, 1, kSetup, kMain | kAdvanced},
    {"KQ_SecurityOptions", 0x0004, 16, kSetup, kSecurity | kAdvanced},
    {"TpmOptions", 0x000F, 4, kSetup, kSecurity | kAdvanced},
    {"KQ_TAGS", 0x000C, 324, kSetup, kSecurity},
    {"TpmPolicy", 0x0024, 1, kSetup, kSecurity},
    {"PwDisplay", 0x002D, 2, kSetup, kSecurity},
    {"KQ_Vantrel", 0x0019, 12, kSetup, kSecurity},
    {"TheftRecoveryState", 0x0016, 1, kSetup, kSecurity},
    {"TheftRecoveryUserDisable", 0x0017, 2, kSetup, kSecurity},
    {"IntelTechnologiesOptions", 0x8600, 32, kSetup, kSecurity | kAdvanced},
    {"SoftwareGuardTech", 0x8604, 8, kSetup, kSecurity},
    {"KQ_MbrSaveRestore", 0x001B, 2, kSetup, kSecurity},
    {"KQ_GptSaveRestore", 0x0029, 2, kSetup, kSecurity},
    {"KQ_MbrGptRecoveryPolicy", 0x0038, 1, kSetup, kSecurity},
    {"A3521D6A", 0x003C, 1, kSetup, kSecurity},
    {"FingerPrintReset", 0x001F, 1, kSetup, kSecurity},
    {"BlockSidAuthSetup", 0x0031, 2, kSetup, kSecurity},
    {"KQ_SetupLanguage", 0x0010, 2, kSetup, kAdvanced},
    {"LegacyPortOptions", 0x0001, 6, kSetup, kAdvanced},
    {"KQ_AudioAlert", 0x001E, 2, kSetup, kAdvanced},
    {"KQ_LegacyBootOrder", 0x0008, 104, kSetup, kAdvanced},
    {"KQ_UefiBootOrder", 0x0009, 104, kSetup, kAdvanced},
    {"KQ_DeviceOptions", 0x0005, 5, kSetup, kAdvanced},
    {"HddOptions", 0x0002, 2, kSetup, kAdvanced},
    {"UefiCAState", 0x0022, 1, kSetup, kAdvanced},
    {"DeviceGuardState", 0x002A, 1, kSetup, kAdvanced},
    {"UefiCaAllowDisable", 0x0032, 1, kSetup, kAdvanced},
    {"BiosPowerOn", 0x0014, 11, kSetup, kAdvanced},
    {"PlatformPortOptions", 0x8F00, 3, kSetup, kAdvanced},
    {"PlatfromMiscDeviceConfigurations", 0x8F01, 2, kSetup, kAdvanced},
    {"PlatfromMiscBuiltInDeviceOptions", 0x8F02, 5, kSetup, kAdvanced},
    {"PlatfromMiscBootOptions", 0x8F03, 3, kSetup, kAdvanced},
    {"KQ_GraphicsConfiguration", 0x0011, 2, kSetup, kAdvanced},
    {"MiscMobileKBCBootOptionConfig", 0x8013, 2, kSetup, kAdvanced},
    {"BatteryErrorOption", 0x8403, 1, kSetup, kAdvanced},
    {"ConfigChangePrompt", 0x8509, 14, kSetup, kAdvanced},
    {"UmaVideoMemory", 0x8301, 13, kSetup, kAdvanced},
    {"HybridGraphicsSetup", 0x8302, 23, kSetup, kAdvanced},
    {"SystemAudioDevice", 0x8507, 4, kSetup, kAdvanced},
    {"SystemAudioInfo", 0x8508, 4, kSetup, kAdvanced},
    {"SmartSoundTech", 0x8607, 1, kSetup, kAdvanced},
    {"SmartSoundSupport", 0x8608, 1, kSetup, kAdvanced},
    {"WirelessDevsSupport", 0x9406, 3, kSetup, kAdvanced},
    {"WirelessDevs", 0x9405, 32, kSetup, kAdvanced},
    {"SWRF_LEDCTRL", 0x9402, 1, kSetup, kAdvanced},
    {"WirelessDev_ID", 0x9407, 51, kSetup, kAdvanced},
    {"WirelessDevsFeature", 0x9409, 15, kSetup, kAdvanced},
    {"MiscMobileKBCBuiltInConfig", 0x800B, 9, kSetup, kAdvanced},
    {"CommonBuiltInDevsConfig", 0x8503, 4, kSetup, kAdvanced},
    {"CommonBuiltInDevsSuppress", 0x8504, 4, kSetup, kAdvanced},
    {"NfcConfigBuiltinOptions", 0x850E, 1, kSetup, kAdvanced},
    {"NfcOptionImplemented", 0x850D, 1, kSetup, kAdvanced},
    {"DisableBatteryOnNextBoot", 0x940A, 1, kSetup, kAdvanced},
    {"CpuPwrMgmt", 0x8500, 2, kSetup, kAdvanced},
    {"DeepS3", 0x8602, 1, kSetup, kAdvanced},
    {"DeepS3Support", 0x8603, 1, kSetup, kAdvanced},
    {"MiscMobileKBCPwrMgmt", 0x8012, 1, kSetup, kAdvanced},
    {"MiscMobileKBCExtendPwrMgmt", 0x8015, 1, kSetup, kAdvanced},
    {"WakeOnUSB", 0x8501, 2, kSetup, kAdvanced},
    {"PowerControl", 0x8404, 1, kSetup, kAdvanced},
    {"MiscMobileKBCBatteryMgmt", 0x8016, 1, kSetup, kAdvanced},
    {"MiscMobileKBCDevConfig", 0x800A, 6, kSetup, kAdvanced},
    {"MiscMobileKBCDevSwapConfig", 0x8014, 1, kSetup, kAdvanced},
    {"MiscMobileKBCDevHighResConfig", 0x8017, 1, kSetup, kAdvanced},
    {"TurboBoostOnDCConfig", 0x9401, 2, kSetup, kAdvanced},
    {"DptfOptions", 0x8070, 12, kSetup, kAdvanced},
    {"FlashMediaReader", 0x8402, 2, kSetup, kAdvanced},
    {"ExUsbPortConfig", 0x8505, 86, kSetup, kAdvanced},
    {"ExUsbPortImplementation", 0x8506, 30, kSetup, kAdvanced},
    {"SmartCard", 0x8401, 3, kSetup, kAdvanced},
    {"MeOptions", 0x8601, 42, kSetup, kAdvanced},
    {"ElectronicLabel", 0x850C, 10, kSetup, kAdvanced},
    {"KqHostBaseMacAddress", 0x9509, 10, kSetup, kAdvanced},
    {"KqHBMAPriorityList", 0x950A, 21, kSetup, kAdvanced},
    {"KqHBMAAddressSubmit", 0x950B, 24, kSetup, kAdvanced},
    {"KqHBMAEmbeddedLanConfig", 0x9515, 7, kSetup, kAdvanced},
    {"KqRemoteDiagnosticsSettings", 0x7007, 2053, kSetup, kAdvanced},
    {"KqRemoteDiagnosticsLastExecutionData", 0x7008, 274, kSetup, kAdvanced},
    {"KQ_UsbControlOptions", 0x001D, 1, kSetup, kAdvanced},
};

struct FormSetCase {
  const char *name;
  const UINT8 *block;
  unsigned bit;
};

void PrintTo(const FormSetCase &c, std::ostream *os) { *os << c.name; }

const FormSetCase kFormSets[] = {
    {"Main", MainFormBlock, kMain},
    {"Security", SecurityFormBlock, kSecurity},
    {"Advanced", AdvancedFormBlock, kAdvanced},
    {"UefiDrivers", UefiDriversFormBlock, 0},
};

std::vector<model::VarStore> StoresOf(const UINT8 *block) {
  std::vector<model::VarStore> stores;
  std::optional<model::FormSet> formSet = content_test::DecodedFormSet(block);
  EXPECT_TRUE(formSet.has_value());
  if (!formSet) return stores;
  for (const model::Statement &statement : formSet->body) {
    if (const auto *store = std::get_if<model::VarStore>(&statement.node)) stores.push_back(*store);
  }
  return stores;
}

const StoreRow *Row(const std::string &name) {
  for (const StoreRow &row : kStores) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

class FormSetStores : public testing::TestWithParam<FormSetCase> {};

TEST_P(FormSetStores, AreThoseOfTheTableWithTheirIdSizeAndGuid) {
  std::vector<model::VarStore> stores = StoresOf(GetParam().block);
  std::set<std::string> declared;
  for (const model::VarStore &store : stores) {
    EXPECT_TRUE(declared.insert(store.name).second) << store.name << " declared twice";
    const StoreRow *row = Row(store.name);
    ASSERT_NE(row, nullptr) << "no such store: " << store.name;
    EXPECT_TRUE(row->declaredIn & GetParam().bit) << store.name << " is not declared here";
    EXPECT_EQ(store.id, row->id) << store.name;
    EXPECT_EQ(store.size, row->size) << store.name;
    EXPECT_EQ(setupcc::FormatGuid(store.guid), row->guid) << store.name;
  }
  for (const StoreRow &row : kStores) {
    if (row.declaredIn & GetParam().bit) EXPECT_EQ(declared.count(row.name), 1u) << row.name << " is missing";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FormSetStores, testing::ValuesIn(kFormSets));

TEST(MainStores, StandInTheTablesOrder) {
  std::vector<std::string> expected;
  for (const StoreRow &row : kStores) {
    if (row.declaredIn & kMain) expected.push_back(row.name);
  }
  std::vector<std::string> names;
  for (const model::VarStore &store : StoresOf(MainFormBlock)) names.push_back(store.name);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(names.size(), 32u);
}

TEST(StoreTable, HoldsOneHundredTenStoresWithDistinctNamesAndIds) {
  std::set<std::string> names;
  std::set<uint16_t> ids;
  for (const StoreRow &row : kStores) {
    names.insert(row.name);
    ids.insert(row.id);
  }
  EXPECT_EQ(std::size(kStores), 110u);
  EXPECT_EQ(names.size(), 110u);
  EXPECT_EQ(ids.size(), 110u);
}

}  // namespace
