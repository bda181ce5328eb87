// The information lines filled from a binary SMBIOS table, given to the
// notebook's profile as a file in the format of `dmidecode --dump-bin`,
// as a user does to run Setup on a real machine's tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "emulator/hii/HiiString.h"
#include "emulator/machine/Machine.h"
#include "emulator/profile/Profile.h"
#include "emulator/hardware/SmbiosTable.h"
#include "platform/SetupProtocols.h"

namespace {

// A small table: type 1 (system) and type 4 (processor), then the end.
std::vector<UINT8> SmallTable() {
  std::vector<UINT8> Table;
  auto Add = [&](std::vector<UINT8> Formatted, std::vector<std::string> Strings) {
    Table.insert(Table.end(), Formatted.begin(), Formatted.end());
    for (const std::string &Text : Strings) {
      Table.insert(Table.end(), Text.begin(), Text.end());
      Table.push_back(0);
    }
    if (Strings.empty()) {
      Table.push_back(0);
    }
    Table.push_back(0);
  };
  // Type 1: manufacturer 1, product 2, version 3, serial 4, UUID, wake-up, SKU 5, family 6.
  std::vector<UINT8> System = {1, 27, 0x01, 0x00, 1, 2, 3, 4};
  for (int Index = 0; Index < 16; Index++) {
    System.push_back((UINT8)(0x10 + Index));
  }
  System.insert(System.end(), {6, 5, 6});
  Add(System, {"Binary Maker", "Binary Notebook 13", "1.0", "BIN0001", "SKU-7", "Binary Family"});
  // Type 4: socket 1, type 3, family, maker 2, id, version 3, voltage, clock,
  // max 2600 MHz, current 2200 MHz, status, upgrade, cache handles none.
  std::vector<UINT8> Processor = {4, 42, 0x02, 0x00, 1, 3, 0xC6, 2};
  Processor.insert(Processor.end(), {0xEC, 0x06, 0x08, 0x00, 0xFF, 0xFB, 0xEB, 0xBF});
  Processor.insert(Processor.end(), {3, 0x8C, 0x64, 0x00, 0x28, 0x0A, 0x98, 0x08, 0x41, 0x01});
  Processor.insert(Processor.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 4, 4, 8, 0xFC, 0x00, 0xC6, 0x00});
  Add(Processor, {"U3E1", "Binary CPU Maker", "Binary CPU 9000 @ 2.60GHz"});
  Add({127, 4, 0x03, 0x00}, {});
  return Table;
}

class BinarySmbiosTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = std::filesystem::path(SETUP_BINARY_DIR) / "test-tmp" /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
  }

  std::u16string Item(emu::Machine &Machine, UINT32 ItemId) {
    SETUP_STRING_LOOKUP_PROTOCOL *Lookup = nullptr;
    EXPECT_EQ(EFI_SUCCESS,
              Machine.BootServices()->LocateProtocol(&gSetupStringLookupProtocolGuid, nullptr, (VOID **)&Lookup));
    EFI_HII_HANDLE Handle = nullptr;
    EFI_STRING_ID Id = 0;
    if (Lookup == nullptr || Lookup->LookupSetupString(ItemId, &Handle, &Id) != EFI_SUCCESS) {
      return u"(no item)";
    }
    return Machine.HiiStrings().Read(Handle, Id, "en-US").value_or(u"(no string)");
  }

  std::filesystem::path Dir;
};

TEST_F(BinarySmbiosTableTest, TheLinesShowTheBinaryTablesRecords) {
  std::string Error;
  ASSERT_TRUE(emu::WriteSmbiosDumpFile(Dir / "machine.bin", SmallTable(), Error)) << Error;

  emu::Profile Platform;
  ASSERT_TRUE(emu::LoadProfile(SETUP_SOURCE_DIR "/emulator/profiles/notebook.profile", Platform, Error)) << Error;
  Platform.SmbiosLines = {{1, "file " + (Dir / "machine.bin").string()}};
  Platform.SmbiosTable.clear();
  ASSERT_TRUE(emu::ParseSmbiosProfileSection(Platform.SmbiosLines, Dir, Platform.SmbiosTable, Error)) << Error;

  emu::Machine Machine(emu::MachineOptions{.Platform = std::move(Platform)});
  ASSERT_EQ(EFI_SUCCESS, Machine.Boot());
  EXPECT_EQ(Item(Machine, 0x03), u"Binary Notebook 13");
  EXPECT_EQ(Item(Machine, 0x04), u"BIN0001");
  EXPECT_EQ(Item(Machine, 0x2C), u"Binary CPU 9000 @ 2.60GHz");
  EXPECT_EQ(Item(Machine, 0x2E), u"2200 MHz");
}

TEST_F(BinarySmbiosTableTest, ATruncatedBinaryTableIsRefusedWithItsOffset) {
  std::vector<UINT8> Table = SmallTable();
  Table.resize(Table.size() - 10);  // the processor's strings lose their end
  std::string Error;
  ASSERT_TRUE(emu::WriteSmbiosDumpFile(Dir / "cut.bin", Table, Error)) << Error;
  std::vector<UINT8> Loaded;
  EXPECT_FALSE(emu::LoadSmbiosFile(Dir / "cut.bin", Loaded, Error));
  EXPECT_NE(Error.find("cut.bin"), std::string::npos) << Error;
  EXPECT_NE(Error.find("offset 0x"), std::string::npos) << Error;
}

}  // namespace
