// The emulated notebook's SMBIOS: the structure table the machine carries
// across boots, and at each boot the EFI_SMBIOS_PROTOCOL over it and the
// SMBIOS 3.0 entry point in the configuration table.
//
//   Machine.Smbios().SetTable(Bytes, Error);  // checked; the next boot has it
//   EFI_SMBIOS_PROTOCOL *Protocol = Machine.Smbios().Protocol();
//
// At each PowerOn the machine publishes a contiguous copy of the table:
// GetNext hands out pointers into that copy, each record followed by its
// string set, and the entry point (GUID gSmbios3TableGuid) gives the
// copy's address and size. The copy stays put for the whole boot.
//
// GetNext: from handle 0xFFFE the first record, else the record after the
// one with the given handle; with a Type, the next record of that type.
// At the end, or for a handle the table does not hold: EFI_NOT_FOUND and
// the handle 0xFFFE. A null handle or record pointer: EFI_INVALID_PARAMETER.
// ProducerHandle, when given, receives null: the records are the
// platform's own. Add, UpdateString and Remove give EFI_UNSUPPORTED: the
// table is fixed for the boot. The end-of-table record (type 127) is a
// record like any other.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emulator/hardware/SmbiosTable.h"
#include "platform/Smbios.h"

namespace emu {

class ProtocolDatabase;
class SystemTable;

class SmbiosService {
 public:
  static constexpr UINT8 kMajorVersion = 3;
  static constexpr UINT8 kMinorVersion = 2;

  SmbiosService();
  ~SmbiosService();
  SmbiosService(const SmbiosService &) = delete;
  SmbiosService &operator=(const SmbiosService &) = delete;

  // The table of the next boot; a malformed one is refused (false, with
  // Error as SplitSmbiosTable gives it) and the table stays as it was.
  bool SetTable(const std::vector<uint8_t> &Table, std::string &Error);
  const std::vector<uint8_t> &Table() const { return Table_; }

  // Makes this boot's copy, installs the protocol on a new handle and the
  // entry point in the configuration table. Returns the handle; a machine
  // without a table has neither protocol nor entry point (null).
  EFI_HANDLE Publish(ProtocolDatabase &Protocols, SystemTable &Tables);
  // This boot's copy and entry point made anew from the table set since,
  // the protocol left as it is: for a harness that runs the SMBIOS readers
  // on many tables within one boot. Records handed out before are gone
  // with the old copy. False (and nothing published) for a table without
  // records.
  bool Republish(SystemTable &Tables);

  EFI_SMBIOS_PROTOCOL *Protocol();
  static SmbiosService *FromProtocol(const EFI_SMBIOS_PROTOCOL *This);

  // This boot's copy and its records.
  const std::vector<uint8_t> &Published() const { return Published_; }
  const std::vector<SmbiosRecordSpan> &Records() const { return Records_; }

  EFI_STATUS GetNext(EFI_SMBIOS_HANDLE *SmbiosHandle, const EFI_SMBIOS_TYPE *Type, EFI_SMBIOS_TABLE_HEADER **Record,
                     EFI_HANDLE *ProducerHandle);

 private:
  struct ProtocolRecord;

  std::unique_ptr<ProtocolRecord> Record_;
  std::vector<uint8_t> Table_;
  std::vector<uint8_t> Published_;
  std::vector<SmbiosRecordSpan> Records_;
  std::vector<uint8_t> EntryPoint_;
};

}  // namespace emu
