// The emulated SMBIOS protocol: GetNext over the machine's table, with and
// without a type, its statuses, the records in one contiguous copy with
// their strings, the SMBIOS 3.0 entry point beside it, and the profile's
// table reaching the machine.
#include <gtest/gtest.h>

#include <cstring>

#include "emulator/profile/Profile.h"
#include "tests/emulator/EmulatorFixture.h"
#include "tests/emulator/SmbiosTestRecords.h"

namespace {

using emu_test::EndOfTable;
using emu_test::SmbiosRecord;
using emu_test::SmbiosTable;
using emu_test::TABLE;

// Drives the emulated protocol as a driver would, through the interface located in boot services,
// and compares what it returns with the table that was set. PowerOnWith has to run first in the
// tests that use the fixture's Smbios pointer: it sets the table, boots the machine and then
// locates the protocol. Walk builds on that and collects handles by feeding each one returned back
// into GetNext. The last test uses neither, as its table comes from a loaded profile handed to a
// new machine.
constexpr EFI_GUID kSmbios3TableGuid = {0xF2FD1544, 0x9794, 0x4A2C, {0x99, 0x2E, 0xE5, 0xBB, 0xCF, 0x20, 0xE3, 0x94}};

// Handles do not rise with position, so a walk in table order differs from one in handle order.
// The type 4 record between the two of type 17 is one that a filtered walk has to skip.
TABLE Notebook() {
  return SmbiosTable({SmbiosRecord(0, 0x0000, {1, 2}, {"Contoso", "1.07"}), SmbiosRecord(17, 0x0011, {1}, {"DIMM A"}),
                      SmbiosRecord(4, 0x0004), SmbiosRecord(17, 0x0012, {1}, {"DIMM B"}), EndOfTable(0x0013)});
}

class SmbiosProtocolTest : public emu_test::EmulatorTest {
 protected:
  // Boots again with Table as the machine's SMBIOS table.
  void PowerOnWith(const TABLE &Table) {
    std::string Error;
    // The table is set before the boot, so that the protocol located below serves it. A failed
    // ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(Machine.Smbios().SetTable(Table, Error)) << Error;
    Machine.PowerOn();
    BS = Machine.BootServices();
    ASSERT_EQ(EFI_SUCCESS, BS->LocateProtocol(&gEfiSmbiosProtocolGuid, nullptr, (VOID **)&Smbios));
  }

  // The handles GetNext gives from 0xFFFE on, for Type or all.
  std::vector<UINT16> Walk(const EFI_SMBIOS_TYPE *Type) {
    std::vector<UINT16> Handles;
    EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
    EFI_SMBIOS_TABLE_HEADER *Record = nullptr;
    EFI_SMBIOS_TYPE Asked = Type ? *Type : 0;
    // Handle is both input and output: 0xFFFE asks for the first record, and each handle returned
    // is where the next call goes on. When no record is left it is set back to 0xFFFE, which the
    // check after the loop expects.
    while (Smbios->GetNext(Smbios, &Handle, Type ? &Asked : nullptr, &Record, nullptr) == EFI_SUCCESS) {
      const UINT16 RecordHandle = Record->Handle;  // a copy: the packed member may sit unaligned
      EXPECT_EQ(Handle, RecordHandle);
      Handles.push_back(Handle);
      // Stops a walk that goes round in circles; the longest table walked here has five records.
      if (Handles.size() > 16) {
        break;
      }
    }
    EXPECT_EQ(SMBIOS_HANDLE_PI_RESERVED, Handle);
    EXPECT_EQ(Type ? *Type : 0, Asked);  // Type is not changed
    return Handles;
  }

  EFI_SMBIOS_PROTOCOL *Smbios = nullptr;
};

TEST_F(SmbiosProtocolTest, GetNextWalksEveryRecordOrThoseOfOneType) {
  PowerOnWith(Notebook());
  EXPECT_EQ(std::vector<UINT16>({0x0000, 0x0011, 0x0004, 0x0012, 0x0013}), Walk(nullptr));
  struct Case {
    EFI_SMBIOS_TYPE Type;
    std::vector<UINT16> Handles;
  };
  const Case Cases[] = {{17, {0x0011, 0x0012}}, {0, {0x0000}}, {127, {0x0013}}, {9, {}}};
  for (const Case &Each : Cases) {
    SCOPED_TRACE(int(Each.Type));
    EXPECT_EQ(Each.Handles, Walk(&Each.Type));
  }
}

TEST_F(SmbiosProtocolTest, RecordsLieInOneCopyOfTheTableEachFollowedByItsStrings) {
  const TABLE Table = Notebook();
  PowerOnWith(Table);
  const TABLE &Published = Machine.Smbios().Published();
  EXPECT_EQ(Table, Published);
  EFI_SMBIOS_HANDLE Handle = 0x0004;  // continue after the processor
  EFI_SMBIOS_TABLE_HEADER *Record = nullptr;
  // A made-up non-null value, so that the null seen afterwards must have been written by GetNext.
  EFI_HANDLE Producer = reinterpret_cast<EFI_HANDLE>(0x1234);
  ASSERT_EQ(EFI_SUCCESS, Smbios->GetNext(Smbios, &Handle, nullptr, &Record, &Producer));
  EXPECT_EQ(0x0012, Handle);
  EXPECT_EQ(nullptr, Producer);
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(Record);
  // The record must point into the published copy itself. Published is held by reference so that
  // the addresses can be compared; a copy would have storage of its own.
  EXPECT_GE(Bytes, Published.data());
  EXPECT_LT(Bytes, Published.data() + Published.size());
  EXPECT_EQ(17, Record->Type);
  EXPECT_STREQ("DIMM B", reinterpret_cast<const char *>(Bytes + Record->Length));
}

TEST_F(SmbiosProtocolTest, GetNextStatuses) {
  PowerOnWith(Notebook());
  EFI_SMBIOS_TABLE_HEADER *Record = nullptr;
  EFI_SMBIOS_HANDLE Handle = 0x0013;  // the last record
  EXPECT_EQ(EFI_NOT_FOUND, Smbios->GetNext(Smbios, &Handle, nullptr, &Record, nullptr));
  EXPECT_EQ(SMBIOS_HANDLE_PI_RESERVED, Handle);
  Handle = 0x0777;  // not in the table
  // An unknown handle ends the walk just as the last record does; it does not restart it.
  EXPECT_EQ(EFI_NOT_FOUND, Smbios->GetNext(Smbios, &Handle, nullptr, &Record, nullptr));
  EXPECT_EQ(SMBIOS_HANDLE_PI_RESERVED, Handle);
  EXPECT_EQ(EFI_INVALID_PARAMETER, Smbios->GetNext(Smbios, nullptr, nullptr, &Record, nullptr));
  Handle = SMBIOS_HANDLE_PI_RESERVED;
  EXPECT_EQ(EFI_INVALID_PARAMETER, Smbios->GetNext(Smbios, &Handle, nullptr, nullptr, nullptr));
  EXPECT_EQ(EFI_UNSUPPORTED, Smbios->Add(Smbios, nullptr, &Handle, Record));
  EXPECT_EQ(EFI_UNSUPPORTED, Smbios->Remove(Smbios, 0x0004));
  UINTN Number = 1;
  EXPECT_EQ(EFI_UNSUPPORTED, Smbios->UpdateString(Smbios, &Handle, &Number, const_cast<CHAR8 *>("x")));
  EXPECT_EQ(3, Smbios->MajorVersion);
}

TEST_F(SmbiosProtocolTest, TheConfigurationTableCarriesAn30EntryPointToTheCopy) {
  PowerOnWith(Notebook());
  const UINT8 *Entry = static_cast<const UINT8 *>(Machine.Tables().FindConfigurationTable(kSmbios3TableGuid));
  ASSERT_NE(nullptr, Entry);
  EXPECT_EQ(0, std::memcmp(Entry, "_SM3_", 5));
  // The length is asserted before the sum, which runs over exactly these 0x18 bytes and must wrap
  // to 0 in eight bits.
  ASSERT_EQ(0x18, Entry[6]);
  UINT8 Sum = 0;
  for (size_t Index = 0; Index < 0x18; Index++) {
    Sum = UINT8(Sum + Entry[Index]);
  }
  EXPECT_EQ(0, Sum);
  UINT32 Size = 0;
  UINT64 Address = 0;
  // The size is four bytes at 0x0C and the address eight at 0x10; the address must be that of the
  // copy GetNext points into.
  std::memcpy(&Size, Entry + 0x0C, 4);
  std::memcpy(&Address, Entry + 0x10, 8);
  EXPECT_EQ(reinterpret_cast<UINT64>(Machine.Smbios().Published().data()), Address);
  EXPECT_EQ(Notebook().size(), Size);
}

TEST_F(SmbiosProtocolTest, AMachineWithoutATableHasNoSmbios) {
  VOID *Interface = nullptr;
  EXPECT_EQ(EFI_NOT_FOUND, BS->LocateProtocol(&gEfiSmbiosProtocolGuid, nullptr, &Interface));
  EXPECT_EQ(nullptr, Machine.Tables().FindConfigurationTable(kSmbios3TableGuid));
}

TEST_F(SmbiosProtocolTest, AMalformedTableIsRefusedAndTheOldOneStays) {
  PowerOnWith(Notebook());
  std::string Error;
  // The second byte is the record's length, 2, which is below the 4 bytes of a header. The refused
  // table must not replace the one in use.
  EXPECT_FALSE(Machine.Smbios().SetTable({0x01, 0x02, 0x00, 0x00, 0x00, 0x00}, Error));
  EXPECT_EQ("offset 0x0: type 1 record (handle 0x0): length 2 is below 4", Error);
  EXPECT_EQ(Notebook(), Machine.Smbios().Table());
}

// The profile's [smbios] table is the machine's from its first boot on.
TEST(SmbiosProfileMachine, TheDefaultNotebookBootsWithItsProfilesTable) {
  emu::Profile Notebook;
  std::string Error;
  ASSERT_TRUE(emu::LoadProfile(SETUP_SOURCE_DIR "/emulator/profiles/notebook.profile", Notebook, Error)) << Error;
  ASSERT_FALSE(Notebook.SmbiosTable.empty());
  emu::Machine Machine(emu::MachineOptions{.DriverEntry = emu_test::IdleDriver, .Platform = Notebook});
  Machine.PowerOn();
  EFI_SMBIOS_PROTOCOL *Smbios = nullptr;
  ASSERT_EQ(EFI_SUCCESS, Machine.BootServices()->LocateProtocol(&gEfiSmbiosProtocolGuid, nullptr, (VOID **)&Smbios));
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TYPE System = 1;
  EFI_SMBIOS_TABLE_HEADER *Record = nullptr;
  ASSERT_EQ(EFI_SUCCESS, Smbios->GetNext(Smbios, &Handle, &System, &Record, nullptr));
  const char *Strings = reinterpret_cast<const char *>(Record) + Record->Length;
  EXPECT_STREQ("Contoso", Strings);
  // The strings follow each other, each ending in one NUL: "Contoso" takes 8 bytes with its NUL,
  // so the second string starts 8 bytes on.
  EXPECT_STREQ("Contoso ProNote 14 G6", Strings + std::strlen(Strings) + 1);
}

}  // namespace
