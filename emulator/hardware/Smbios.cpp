// The SMBIOS protocol over the machine's structure table.
#include "emulator/hardware/Smbios.h"

#include <cstring>

#include "emulator/uefi/ProtocolDatabase.h"
#include "emulator/uefi/SystemTable.h"

namespace emu {

// Protocol has to stay the first member: callers hold only a pointer to it, and FromProtocol casts
// that pointer back to the whole record to reach Signature and Self.
struct SmbiosService::ProtocolRecord {
  EFI_SMBIOS_PROTOCOL Protocol;
  UINT64 Signature;
  SmbiosService *Self;
};

namespace {

constexpr UINT64 kRecordSignature = 0x534F49424D53554Dull;  // "MUSMBIOS"

constexpr size_t kEntryPointLength = sizeof(SMBIOS_ENTRY_POINT_64);

SmbiosService *Self(const EFI_SMBIOS_PROTOCOL *This) {
  return SmbiosService::FromProtocol(This);
}

EFI_STATUS EFIAPI SmbiosAdd(const EFI_SMBIOS_PROTOCOL *, EFI_HANDLE, EFI_SMBIOS_HANDLE *, EFI_SMBIOS_TABLE_HEADER *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SmbiosUpdateString(const EFI_SMBIOS_PROTOCOL *, EFI_SMBIOS_HANDLE *, UINTN *, CHAR8 *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SmbiosRemove(const EFI_SMBIOS_PROTOCOL *, EFI_SMBIOS_HANDLE) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SmbiosGetNext(const EFI_SMBIOS_PROTOCOL *This, EFI_SMBIOS_HANDLE *SmbiosHandle, EFI_SMBIOS_TYPE *Type,
                                EFI_SMBIOS_TABLE_HEADER **Record, EFI_HANDLE *ProducerHandle) {
  // Self gives null for a null This or for a protocol whose record lacks the signature, and both
  // end as EFI_INVALID_PARAMETER.
  return Self(This) ? Self(This)->GetNext(SmbiosHandle, Type, Record, ProducerHandle) : EFI_INVALID_PARAMETER;
}

// The SMBIOS 3.0 entry point of a table at Address.
std::vector<uint8_t> EntryPoint(const uint8_t *Address, size_t Size) {
  std::vector<uint8_t> Bytes(kEntryPointLength, 0);
  std::memcpy(Bytes.data(), "_SM3_", 5);
  Bytes[6] = kEntryPointLength;
  Bytes[7] = SmbiosService::kMajorVersion;
  Bytes[8] = SmbiosService::kMinorVersion;
  Bytes[10] = 1;  // entry point revision: 3.0
  UINT32 MaximumSize = static_cast<UINT32>(Size);
  UINT64 TableAddress = reinterpret_cast<UINT64>(Address);
  std::memcpy(&Bytes[0x0C], &MaximumSize, sizeof(MaximumSize));
  std::memcpy(&Bytes[0x10], &TableAddress, sizeof(TableAddress));
  uint8_t Sum = 0;
  for (uint8_t Byte : Bytes) {
    Sum = static_cast<uint8_t>(Sum + Byte);
  }
  // Byte 5 is still zero while the sum is taken, so every other field must be filled in before
  // this. The value makes all bytes add up to 0 modulo 256: a sum of 0x34 gives 0xCC, and a sum of
  // 0 gives 0x100, which the cast turns into 0.
  Bytes[5] = static_cast<uint8_t>(0x100 - Sum);
  return Bytes;
}

}  // namespace

SmbiosService::SmbiosService()
    : Record_(
          new ProtocolRecord{{SmbiosAdd, SmbiosUpdateString, SmbiosRemove, SmbiosGetNext, kMajorVersion, kMinorVersion},
                             kRecordSignature,
                             this}) {}

SmbiosService::~SmbiosService() = default;

EFI_SMBIOS_PROTOCOL *SmbiosService::Protocol() {
  return &Record_->Protocol;
}

SmbiosService *SmbiosService::FromProtocol(const EFI_SMBIOS_PROTOCOL *This) {
  if (This == nullptr) {
    return nullptr;
  }
  const ProtocolRecord *Record = reinterpret_cast<const ProtocolRecord *>(This);
  return Record->Signature == kRecordSignature ? Record->Self : nullptr;
}

bool SmbiosService::SetTable(const std::vector<uint8_t> &Table, std::string &Error) {
  std::vector<SmbiosRecordSpan> Records;
  if (!SplitSmbiosTable(Table, Records, Error)) {
    return false;
  }
  // Only the bytes up to the end of the last record are kept; whatever follows it in the input is
  // dropped. Published_ is left alone, so records already handed out remain valid until the next
  // Republish.
  size_t End = Records.empty() ? 0 : Records.back().Offset + Records.back().Size;
  Table_.assign(Table.begin(), Table.begin() + static_cast<std::ptrdiff_t>(End));
  return true;
}

bool SmbiosService::Republish(SystemTable &Tables) {
  // The order matters: the copy comes first, since the record offsets and the entry point's
  // address and size must describe Published_ and not Table_. The entry point in turn must be
  // complete before its address goes into the configuration table.
  Published_ = Table_;
  std::string Unused;
  SplitSmbiosTable(Published_, Records_, Unused);  // checked by SetTable
  if (Records_.empty()) {
    return false;
  }
  EntryPoint_ = EntryPoint(Published_.data(), Published_.size());
  Tables.InstallConfigurationTable(&gSmbios3TableGuid, EntryPoint_.data());
  return true;
}

EFI_HANDLE SmbiosService::Publish(ProtocolDatabase &Protocols, SystemTable &Tables) {
  if (!Republish(Tables)) {
    return nullptr;
  }
  // A null handle asks InstallProtocolInterface to create a new one.
  EFI_HANDLE Handle = nullptr;
  Protocols.InstallProtocolInterface(&Handle, &gEfiSmbiosProtocolGuid, EFI_NATIVE_INTERFACE, Protocol());
  return Handle;
}

EFI_STATUS SmbiosService::GetNext(EFI_SMBIOS_HANDLE *SmbiosHandle, const EFI_SMBIOS_TYPE *Type,
                                  EFI_SMBIOS_TABLE_HEADER **Record, EFI_HANDLE *ProducerHandle) {
  if (SmbiosHandle == nullptr || Record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Started turns true at the record with the caller's handle, and the continue below skips that
  // record itself. With handles 1, 2 and 3 and a given handle of 1, the loop passes record 1 and
  // returns record 2. Type is tested only from there on, so the starting record may be of another
  // type.
  bool Started = *SmbiosHandle == SMBIOS_HANDLE_PI_RESERVED;
  for (const SmbiosRecordSpan &Span : Records_) {
    if (!Started) {
      Started = Span.Handle == *SmbiosHandle;
      continue;
    }
    if (Type == nullptr || *Type == Span.Type) {
      *SmbiosHandle = Span.Handle;
      *Record = reinterpret_cast<EFI_SMBIOS_TABLE_HEADER *>(Published_.data() + Span.Offset);
      if (ProducerHandle != nullptr) {
        *ProducerHandle = nullptr;
      }
      return EFI_SUCCESS;
    }
  }
  *SmbiosHandle = SMBIOS_HANDLE_PI_RESERVED;
  // With the handle reset above, a further call with the same variable starts again at the first
  // record.
  return EFI_NOT_FOUND;
}

}  // namespace emu
