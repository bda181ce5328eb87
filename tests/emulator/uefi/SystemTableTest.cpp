// The system table and the boot-services table: headers and CRCs, every
// member filled, the configuration table kept in step.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/emulator/EmulatorFixture.h"

namespace {

using emu_test::EmulatorTest;

// Checks the tables a driver receives from the emulated machine. The first tests read the tables
// as data: headers, checksums, and a raw scan of the boot services for null members. The others
// call services, first those expected to answer EFI_UNSUPPORTED, then InstallConfigurationTable,
// whose effect is read back through the system table. The fixture supplies the machine and BS, so
// the class adds nothing of its own.
class EmuSystemTable : public EmulatorTest {};

TEST_F(EmuSystemTable, HeadersCarrySignatureSizeAndValidCrc) {
  struct HEADER_CASE {
    const char *Name;
    const EFI_TABLE_HEADER *Header;
    UINT64 Signature;
    UINT32 Size;
  };
  EFI_SYSTEM_TABLE *St = Machine.SystemTable();
  // The expected size is that of the whole table, not of its header, because HeaderSize also sets
  // how many bytes the CRC covers.
  const HEADER_CASE Cases[] = {
      {"system table", &St->Hdr, EFI_SYSTEM_TABLE_SIGNATURE, sizeof(EFI_SYSTEM_TABLE)},
      {"boot services", &St->BootServices->Hdr, EFI_BOOT_SERVICES_SIGNATURE, sizeof(EFI_BOOT_SERVICES)},
      {"runtime services", &St->RuntimeServices->Hdr, EFI_RUNTIME_SERVICES_SIGNATURE, sizeof(EFI_RUNTIME_SERVICES)},
  };
  for (const HEADER_CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(Case.Signature, Case.Header->Signature);
    EXPECT_EQ(Case.Size, Case.Header->HeaderSize);
    EXPECT_EQ((UINT32)EFI_2_70_SYSTEM_TABLE_REVISION, Case.Header->Revision);
    EXPECT_TRUE(emu::TableCrcIsValid(Case.Header));
  }
}

TEST_F(EmuSystemTable, EveryBootServiceIsFilledIn) {
  const UINT8 *Table = reinterpret_cast<const UINT8 *>(BS);
  // Past the header the table is treated as a plain run of pointer-sized members, so a service
  // left null is found by its offset without naming each one.
  for (size_t Offset = sizeof(EFI_TABLE_HEADER); Offset < sizeof(EFI_BOOT_SERVICES); Offset += sizeof(VOID *)) {
    // Reserved is not a service and may be null.
    if (Offset == OFFSET_OF(EFI_BOOT_SERVICES, Reserved)) {
      continue;
    }
    VOID *Member = nullptr;
    // Copying the bytes reads a function pointer as a VOID pointer without casting between the two
    // types.
    std::memcpy(&Member, Table + Offset, sizeof(Member));
    EXPECT_NE(nullptr, Member) << "member at offset " << Offset;
  }
}

TEST_F(EmuSystemTable, ServicesThePlatformLacksReturnUnsupported) {
  EFI_PHYSICAL_ADDRESS Address = 0;
  UINTN Size = 0, Index = 0;
  EFI_EVENT Event = nullptr;
  // SetTimer and WaitForEvent below get a real timer event, so their EFI_UNSUPPORTED cannot be put
  // down to a bad event argument.
  ASSERT_EQ(EFI_SUCCESS, BS->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &Event));
  EXPECT_EQ(EFI_UNSUPPORTED, BS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &Address));
  EXPECT_EQ(EFI_UNSUPPORTED, BS->FreePages(Address, 1));
  EXPECT_EQ(EFI_UNSUPPORTED, BS->GetMemoryMap(&Size, nullptr, &Index, &Size, nullptr));
  EXPECT_EQ(EFI_UNSUPPORTED, BS->SetTimer(Event, TimerRelative, 10));
  EXPECT_EQ(EFI_UNSUPPORTED, BS->WaitForEvent(1, &Event, &Index));
  EXPECT_EQ(EFI_UNSUPPORTED, BS->Exit(Machine.DriverImageHandle(), EFI_SUCCESS, 0, nullptr));
  EXPECT_EQ(EFI_UNSUPPORTED, BS->ExitBootServices(Machine.DriverImageHandle(), 0));
  EXPECT_EQ(EFI_UNSUPPORTED, BS->SetWatchdogTimer(0, 0, 0, nullptr));
  EXPECT_EQ(EFI_UNSUPPORTED, BS->ConnectController(Machine.ConsoleOutHandle(), nullptr, nullptr, FALSE));
  EXPECT_EQ(EFI_UNSUPPORTED, BS->DisconnectController(Machine.ConsoleOutHandle(), nullptr, nullptr));
  EXPECT_EQ(EFI_UNSUPPORTED, BS->CloseProtocol(Machine.ConsoleOutHandle(), &gEfiSimpleTextOutProtocolGuid,
                                               Machine.DriverImageHandle(), nullptr));
}

TEST_F(EmuSystemTable, TheConfigurationTableFollowsEachInstall) {
  int First = 1, Second = 2, Other = 3;
  EFI_SYSTEM_TABLE *St = Machine.SystemTable();
  // One call to InstallConfigurationTable and the state expected after it. Entries is the total
  // count, not the change.
  struct STEP {
    const char *Name;
    const EFI_GUID *Guid;
    VOID *Table;
    EFI_STATUS Expected;
    UINTN Entries;
    VOID *FoundA;  // what the entry of ProtocolA then holds
  };
  // The rows share one table and build on each other, so their order matters. The count goes 1, 2,
  // 2, 1: replacing A keeps it at 2, and a null table pointer removes A while B stays. The last
  // two rows fail and must leave the count at 1.
  const STEP Steps[] = {
      {"add A", &emu_test::ProtocolA, &First, EFI_SUCCESS, 1, &First},
      {"add B", &emu_test::ProtocolB, &Other, EFI_SUCCESS, 2, &First},
      {"replace A", &emu_test::ProtocolA, &Second, EFI_SUCCESS, 2, &Second},
      {"remove A", &emu_test::ProtocolA, nullptr, EFI_SUCCESS, 1, nullptr},
      {"remove A again", &emu_test::ProtocolA, nullptr, EFI_NOT_FOUND, 1, nullptr},
      {"null GUID", nullptr, &First, EFI_INVALID_PARAMETER, 1, nullptr},
  };
  for (const STEP &Step : Steps) {
    SCOPED_TRACE(Step.Name);
    EXPECT_EQ(Step.Expected, BS->InstallConfigurationTable(Step.Guid, Step.Table));
    ASSERT_EQ(Step.Entries, St->NumberOfTableEntries);
    // Stays null when no entry carries ProtocolA, which is what the rows from the removal on
    // expect.
    VOID *FoundA = nullptr;
    for (UINTN Index = 0; Index < St->NumberOfTableEntries; Index++) {
      if (GuidEquals(St->ConfigurationTable[Index].VendorGuid, emu_test::ProtocolA)) {
        FoundA = St->ConfigurationTable[Index].VendorTable;
      }
    }
    EXPECT_EQ(Step.FoundA, FoundA);
    // The entry count and the table pointer lie inside the range the CRC covers, so a change to
    // either needs a new checksum. The failed steps must leave a valid one too.
    EXPECT_TRUE(emu::TableCrcIsValid(&St->Hdr));
  }
}

}  // namespace
