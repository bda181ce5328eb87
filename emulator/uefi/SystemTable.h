// The EFI system table of one boot and its configuration table.
#pragma once

#include <string>
#include <vector>

#include "platform/UefiSpec.h"

namespace emu {

// Fills in the header's CRC32: over HeaderSize bytes with the CRC32 field
// taken as zero.
void SetTableCrc(EFI_TABLE_HEADER *Header);
bool TableCrcIsValid(const EFI_TABLE_HEADER *Header);

class SystemTable {
 public:
  static constexpr UINT32 kFirmwareRevision = 0x00010000;

  SystemTable(EFI_BOOT_SERVICES *BootServices, EFI_RUNTIME_SERVICES *RuntimeServices);
  SystemTable(const SystemTable &) = delete;
  SystemTable &operator=(const SystemTable &) = delete;

  EFI_SYSTEM_TABLE *Table() { return &Table_; }
  void SetConsoleOut(EFI_HANDLE Handle, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut);

  // InstallConfigurationTable: a new GUID adds an entry, a known one
  // replaces its table, a null table removes the entry (EFI_NOT_FOUND if
  // there is none). The system table's count, pointer and CRC follow.
  EFI_STATUS InstallConfigurationTable(const EFI_GUID *Guid, VOID *Table);
  VOID *FindConfigurationTable(const EFI_GUID &Guid) const;
  const std::vector<EFI_CONFIGURATION_TABLE> &ConfigurationTable() const { return Entries_; }

 private:
  void Update();

  std::u16string Vendor_ = u"Emulated Notebook Firmware";
  EFI_SYSTEM_TABLE Table_{};
  std::vector<EFI_CONFIGURATION_TABLE> Entries_;
};

}  // namespace emu
