/*
 * Builds the EFI system table of a boot and keeps its header checksum in step with its contents.
 * The constructor, SetConsoleOut and InstallConfigurationTable change the table or its entry list
 * and then end in Update, which refreshes count and pointer before the checksum. HeaderSize is the
 * whole EFI_SYSTEM_TABLE, so any field changed without Update leaves a stale CRC32.
 */
#include "emulator/uefi/SystemTable.h"

#include <algorithm>

#include "emulator/runtime/NvramFile.h"

namespace emu {

void SetTableCrc(EFI_TABLE_HEADER *Header) {
  Header->CRC32 = 0;
  Header->CRC32 = Crc32(Header, Header->HeaderSize);
}

bool TableCrcIsValid(const EFI_TABLE_HEADER *Header) {
  // Works on a copy, since the CRC32 field (bytes 16 to 19) must count as zero while the caller's
  // header stays untouched. HeaderSize must cover that field and lie within readable memory.
  const UINT8 *Start = reinterpret_cast<const UINT8 *>(Header);
  std::vector<UINT8> Bytes(Start, Start + Header->HeaderSize);
  std::fill_n(Bytes.begin() + OFFSET_OF(EFI_TABLE_HEADER, CRC32), sizeof(UINT32), 0);
  return Crc32(Bytes.data(), Bytes.size()) == Header->CRC32;
}

SystemTable::SystemTable(EFI_BOOT_SERVICES *BootServices, EFI_RUNTIME_SERVICES *RuntimeServices) {
  Table_.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  Table_.Hdr.Revision = EFI_2_70_SYSTEM_TABLE_REVISION;
  Table_.Hdr.HeaderSize = sizeof(EFI_SYSTEM_TABLE);
  Table_.FirmwareVendor = Vendor_.data();
  Table_.FirmwareRevision = kFirmwareRevision;
  Table_.BootServices = BootServices;
  Table_.RuntimeServices = RuntimeServices;
  Update();
}

void SystemTable::SetConsoleOut(EFI_HANDLE Handle, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut) {
  Table_.ConsoleOutHandle = Handle;
  Table_.ConOut = ConOut;
  Table_.StandardErrorHandle = Handle;
  Table_.StdErr = ConOut;
  Update();
}

EFI_STATUS SystemTable::InstallConfigurationTable(const EFI_GUID *Guid, VOID *Table) {
  if (Guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto Found = std::find_if(Entries_.begin(), Entries_.end(), [Guid](const EFI_CONFIGURATION_TABLE &Entry) {
    return GuidEquals(Entry.VendorGuid, *Guid);
  });
  if (Table == nullptr) {
    if (Found == Entries_.end()) {
      return EFI_NOT_FOUND;
    }
    // Later entries move down one place, keeping their order.
    Entries_.erase(Found);
  } else if (Found != Entries_.end()) {
    Found->VendorTable = Table;
  } else {
    Entries_.push_back({*Guid, Table});
  }
  Update();
  return EFI_SUCCESS;
}

VOID *SystemTable::FindConfigurationTable(const EFI_GUID &Guid) const {
  for (const EFI_CONFIGURATION_TABLE &Entry : Entries_) {
    if (GuidEquals(Entry.VendorGuid, Guid)) {
      return Entry.VendorTable;
    }
  }
  return nullptr;
}

void SystemTable::Update() {
  Table_.NumberOfTableEntries = Entries_.size();
  // Adding an entry can move the vector's storage, so the pointer is taken afresh each time.
  Table_.ConfigurationTable = Entries_.empty() ? nullptr : Entries_.data();
  SetTableCrc(&Table_.Hdr);
}

}  // namespace emu
