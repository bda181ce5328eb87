// The services the system information refresh reaches, as small fakes:
//   - an SMBIOS protocol whose GetNext walks a table built in the test; the
//     table sits right before a page that cannot be read, so a read past
//     the table's end faults the test; an SMBIOS 3.0 entry point in the
//     system table's configuration table publishes where the table lies;
//   - an information-string service that records what it was given (and
//     can write it through to the form set's strings);
//   - LocateProtocol, CloseEvent and GetTime;
//   - the HII and variable fakes of the library tests;
//   - an emulated machine, for its processor only (CPUID and the microcode
//     signature register).
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../lib/HiiTestServices.h"
#include "emulator/machine/Machine.h"
#include "lib/HiiStrings.h"
#include "platform/SetupProtocols.h"
#include "platform/Smbios.h"
#include "platform/VendorProtocols.h"
#include "sysinfo/SystemInfo.h"

namespace sysinfo_test {

// Bytes placed so that their last byte is followed by an unreadable page;
// Low places them below 4 GB, within reach of a 32-bit address.
class GuardedBytes {
 public:
  explicit GuardedBytes(const std::vector<UINT8> &Bytes, bool Low = false) {
    const size_t Page = (size_t)sysconf(_SC_PAGESIZE);
    size_t DataPages = Bytes.empty() ? 1 : (Bytes.size() + Page - 1) / Page;
    Size_ = (DataPages + 1) * Page;
    Base_ = static_cast<UINT8 *>(mmap(nullptr, Size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | (Low ? MAP_32BIT : 0), -1, 0));
    mprotect(Base_ + DataPages * Page, Page, PROT_NONE);
    Data_ = Base_ + DataPages * Page - Bytes.size();
    if (!Bytes.empty()) {  // an empty vector's data() may be null, which memcpy must not get
      std::memcpy(Data_, Bytes.data(), Bytes.size());
    }
  }
  ~GuardedBytes() { munmap(Base_, Size_); }
  GuardedBytes(const GuardedBytes &) = delete;
  GuardedBytes &operator=(const GuardedBytes &) = delete;
  UINT8 *Data() const { return Data_; }

 private:
  UINT8 *Base_ = nullptr;
  UINT8 *Data_ = nullptr;
  size_t Size_ = 0;
};

// One record: the formatted area (header included) and its strings. A
// string field names the next string added.
class SmbiosRecord {
 public:
  SmbiosRecord(UINT8 Type, UINT8 Length, UINT16 Handle = 0) : Formatted(Length, 0) {
    Formatted[0] = Type;
    Formatted[1] = Length;
    Word(2, Handle);
  }
  SmbiosRecord &Byte(size_t Offset, UINT8 Value) {
    Formatted.at(Offset) = Value;
    return *this;
  }
  SmbiosRecord &Word(size_t Offset, UINT16 Value) { return Byte(Offset, (UINT8)Value).Byte(Offset + 1, (UINT8)(Value >> 8)); }
  SmbiosRecord &Dword(size_t Offset, UINT32 Value) { return Word(Offset, (UINT16)Value).Word(Offset + 2, (UINT16)(Value >> 16)); }
  SmbiosRecord &Raw(size_t Offset, const std::vector<UINT8> &Bytes) {
    for (size_t Index = 0; Index < Bytes.size(); Index++) {
      Byte(Offset + Index, Bytes[Index]);
    }
    return *this;
  }
  SmbiosRecord &String(size_t Offset, const std::string &Text) {
    Strings.push_back(Text);
    return Byte(Offset, (UINT8)Strings.size());
  }
  UINT16 Handle() const { return (UINT16)(Formatted[2] | (Formatted[3] << 8)); }
  // The record as the table holds it: the set ends with an empty string,
  // and a record without strings with two NULs.
  std::vector<UINT8> Bytes() const {
    std::vector<UINT8> Out = Formatted;
    for (const auto &Text : Strings) {
      Out.insert(Out.end(), Text.begin(), Text.end());
      Out.push_back(0);
    }
    if (Strings.empty()) {
      Out.push_back(0);
    }
    Out.push_back(0);
    return Out;
  }

  std::vector<UINT8> Formatted;
  std::vector<std::string> Strings;
};

struct FAKE_SMBIOS {
  std::unique_ptr<GuardedBytes> Memory;
  size_t TableSize = 0;
  std::vector<size_t> Offsets;
  std::vector<UINT16> Handles;
  UINTN GetNextCalls = 0;
};
inline FAKE_SMBIOS Smbios;

inline EFI_STATUS EFIAPI FakeGetNext(const EFI_SMBIOS_PROTOCOL *, EFI_SMBIOS_HANDLE *Handle, EFI_SMBIOS_TYPE *Type,
                                     EFI_SMBIOS_TABLE_HEADER **Record, EFI_HANDLE *Producer) {
  Smbios.GetNextCalls++;
  if (Type != nullptr || Producer != nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  size_t Next = 0;
  if (*Handle != SMBIOS_HANDLE_PI_RESERVED) {
    while (Next < Smbios.Handles.size() && Smbios.Handles[Next] != *Handle) {
      Next++;
    }
    Next++;
  }
  if (Next >= Smbios.Handles.size()) {
    *Handle = SMBIOS_HANDLE_PI_RESERVED;
    return EFI_NOT_FOUND;
  }
  *Handle = Smbios.Handles[Next];
  *Record = reinterpret_cast<EFI_SMBIOS_TABLE_HEADER *>(Smbios.Memory->Data() + Smbios.Offsets[Next]);
  return EFI_SUCCESS;
}

// What the information-string service was given, in order.
struct FAKE_INFO_STRING {
  std::vector<std::pair<UINT32, std::u16string>> Calls;
  std::map<UINT32, EFI_STATUS> Fail;
  bool WriteThrough = false;  // also write the text into the item's form-set string

  std::optional<std::u16string> Last(UINT32 ItemId) const {
    std::optional<std::u16string> Found;
    for (const auto &Call : Calls) {
      if (Call.first == ItemId) {
        Found = Call.second;
      }
    }
    return Found;
  }
  size_t Count(UINT32 ItemId) const {
    size_t Count = 0;
    for (const auto &Call : Calls) {
      Count += Call.first == ItemId;
    }
    return Count;
  }
};
inline FAKE_INFO_STRING Info;

inline EFI_STATUS EFIAPI FakeSetInfoString(UINT32 ItemId, const CHAR16 *Text) {
  Info.Calls.push_back({ItemId, Text});
  auto Failing = Info.Fail.find(ItemId);
  if (Failing != Info.Fail.end()) {
    return Failing->second;
  }
  if (Info.WriteThrough) {
    EFI_HII_HANDLE Handle = nullptr;
    EFI_STRING_ID Id = 0;
    if (EFI_ERROR(LookupSetupString(ItemId, &Handle, &Id)) || StoreHiiString(Handle, Id, Text) == 0) {
      return EFI_NOT_FOUND;
    }
  }
  return EFI_SUCCESS;
}

struct FAKE_PLATFORM {
  std::map<std::string, VOID *> Protocols;
  std::vector<EFI_EVENT> ClosedEvents;
  std::optional<EFI_TIME> Now;  // nullopt: GetTime fails
  UINTN GetTimeCalls = 0;
};
inline FAKE_PLATFORM Platform;

inline EFI_STATUS EFIAPI FakeLocateProtocol(const EFI_GUID *Protocol, VOID *, VOID **Interface) {
  auto Found = Platform.Protocols.find(hii_test::GuidKey(*Protocol));
  if (Found == Platform.Protocols.end()) {
    *Interface = nullptr;
    return EFI_NOT_FOUND;
  }
  *Interface = Found->second;
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI FakeCloseEvent(EFI_EVENT Event) {
  Platform.ClosedEvents.push_back(Event);
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI FakeGetTime(EFI_TIME *Time, EFI_TIME_CAPABILITIES *) {
  Platform.GetTimeCalls++;
  if (!Platform.Now) {
    return EFI_DEVICE_ERROR;
  }
  *Time = *Platform.Now;
  return EFI_SUCCESS;
}

inline std::vector<UINT8> Bytes(const std::u16string &Name, const EFI_GUID &Guid) {
  const hii_test::FAKE_VARIABLE *Variable = hii_test::Variables.Find(Name, Guid);
  return Variable == nullptr ? std::vector<UINT8>{} : Variable->Data;
}

constexpr UINT32 BsRt = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

class SysInfoFixture : public hii_test::HiiServicesFixture {
 protected:
  void SetUp() override {
    HiiServicesFixture::SetUp();
    Smbios = FAKE_SMBIOS{};
    Info = FAKE_INFO_STRING{};
    Platform = FAKE_PLATFORM{};
    BootServices.LocateProtocol = FakeLocateProtocol;
    BootServices.CloseEvent = FakeCloseEvent;
    RuntimeServices.GetTime = FakeGetTime;
    SmbiosProtocol.GetNext = FakeGetNext;
    InfoStringProtocol.SetInfoString = FakeSetInfoString;
    Platform.Protocols[hii_test::GuidKey(gEfiSmbiosProtocolGuid)] = &SmbiosProtocol;
    Platform.Protocols[hii_test::GuidKey(gInfoStringProtocolGuid)] = &InfoStringProtocol;

    MainHandle = hii_test::Hii.Add(gMainFormSetGuid, "en-US;fr-FR;x-UEFI-kw");
    AdvancedHandle = hii_test::Hii.Add(gAdvancedFormSetGuid, "en-US;fr-FR");
    SecurityHandle = hii_test::Hii.Add(gSecurityFormSetGuid, "en-US");
    StringsHandle = hii_test::Hii.Add(gSetupStringsPackageListGuid, "en-US;fr-FR");

    // Bytes 2 and 3 belong to others and must come back as they are.
    hii_test::Variables.Put(u"SetupMemFlags", gSetupVariableGuid, {7, 7, 0x5A, 0x01});
    std::vector<UINT8> PlatformSupport(39, 0);
    PlatformSupport[7] = 1;
    hii_test::Variables.Put(u"PlatformSupport", gSetupVariableGuid, PlatformSupport);

    SavedSystemTable = gST;
    SystemTable.ConfigurationTable = &ConfigurationTable;
    gST = &SystemTable;
    Publish({});
  }

  void TearDown() override {
    gST = SavedSystemTable;
    HiiServicesFixture::TearDown();
  }

  // Lays the records out back to back as the table, and publishes where it
  // lies unless told not to.
  void Publish(const std::vector<SmbiosRecord> &Records, bool WithEntryPoint = true) {
    std::vector<UINT8> Table;
    std::vector<size_t> Offsets;
    std::vector<UINT16> Handles;
    for (size_t Index = 0; Index < Records.size(); Index++) {
      Offsets.push_back(Table.size());
      UINT16 Handle = Records[Index].Handle() != 0 ? Records[Index].Handle() : (UINT16)(0x0100 + Index);
      Handles.push_back(Handle);
      std::vector<UINT8> Bytes = Records[Index].Bytes();
      Bytes[2] = (UINT8)Handle;
      Bytes[3] = (UINT8)(Handle >> 8);
      Table.insert(Table.end(), Bytes.begin(), Bytes.end());
    }
    PublishRaw(Table, Offsets, Handles, WithEntryPoint);
  }

  void PublishRaw(const std::vector<UINT8> &Table, const std::vector<size_t> &Offsets,
                  const std::vector<UINT16> &Handles, bool WithEntryPoint = true, bool Low = false) {
    Smbios.Memory = std::make_unique<GuardedBytes>(Table, Low);
    Smbios.TableSize = Table.size();
    Smbios.Offsets = Offsets;
    Smbios.Handles = Handles;
    EntryPoint = SMBIOS_ENTRY_POINT_64{};
    std::memcpy(EntryPoint.AnchorString, "_SM3_", 5);
    EntryPoint.EntryPointLength = sizeof(EntryPoint);
    EntryPoint.MajorVersion = 3;
    EntryPoint.TableMaximumSize = (UINT32)Table.size();
    EntryPoint.TableAddress = (UINT64)(UINTN)Smbios.Memory->Data();
    SealEntryPoint(&EntryPoint, sizeof(EntryPoint));
    ConfigurationTable.VendorGuid = gSmbios3TableGuid;
    ConfigurationTable.VendorTable = &EntryPoint;
    SystemTable.NumberOfTableEntries = WithEntryPoint ? 1 : 0;
  }

  // Makes the checksums of an entry point hold again after a change: the
  // byte at 4 (_SM_) or 5 (_SM3_) completes the sum of its Length bytes;
  // the intermediate part of _SM_ gets its own at 0x15 first.
  static void SealEntryPoint(VOID *Bytes, size_t Length) {
    UINT8 *EntryPoint = static_cast<UINT8 *>(Bytes);
    auto Seal = [](UINT8 *Start, size_t Count, size_t ChecksumAt) {
      Start[ChecksumAt] = 0;
      UINT8 Sum = 0;
      for (size_t Index = 0; Index < Count; Index++) {
        Sum = (UINT8)(Sum + Start[Index]);
      }
      Start[ChecksumAt] = (UINT8)(0x100 - Sum);
    };
    const bool ThirtyTwoBit = std::memcmp(EntryPoint, "_SM_", 4) == 0;
    if (ThirtyTwoBit) {
      Seal(EntryPoint + 0x10, 0x0F, 5);
    }
    Seal(EntryPoint, Length, ThirtyTwoBit ? 4 : 5);
  }

  // The refresh as the trigger's notification runs it.
  void Refresh(VOID *Context = reinterpret_cast<VOID *>(0x5E7)) { SystemInfoRefresh(TheEvent, Context); }

  // The text of a string of the Main form set in each display language;
  // nullopt where it was never written.
  std::optional<std::u16string> MainText(EFI_STRING_ID Id, const std::string &Language = "en-US") const {
    return hii_test::Hii.Text(MainHandle, Language, Id);
  }

  EFI_EVENT TheEvent = reinterpret_cast<EFI_EVENT>(0xE7E);
  EFI_HII_HANDLE MainHandle = nullptr;
  EFI_HII_HANDLE AdvancedHandle = nullptr;
  EFI_HII_HANDLE SecurityHandle = nullptr;
  EFI_HII_HANDLE StringsHandle = nullptr;
  EFI_SMBIOS_PROTOCOL SmbiosProtocol{};
  INFO_STRING_PROTOCOL InfoStringProtocol{};
  SMBIOS_ENTRY_POINT_64 EntryPoint{};
  EFI_CONFIGURATION_TABLE ConfigurationTable{};
  EFI_SYSTEM_TABLE SystemTable{};
  emu::Machine Machine;  // its processor answers CPUID and the MSRs

 private:
  EFI_SYSTEM_TABLE *SavedSystemTable = nullptr;
};

// ---------------------------------------------------------------------------
// Records of the kinds the refresh reads.

inline SmbiosRecord ProcessorRecord(const std::string &Version, UINT16 Speed, UINT32 ProcessorId = 0x000806EC,
                                    UINT16 L1 = 0xFFFF, UINT16 L2 = 0xFFFF, UINT16 L3 = 0xFFFF) {
  return SmbiosRecord(4, 0x30).Dword(0x08, ProcessorId).String(0x10, Version).Word(0x16, Speed).Word(0x1A, L1).Word(0x1C, L2).Word(0x1E, L3);
}

inline SmbiosRecord CacheRecord(UINT16 Handle, UINT16 Configuration, UINT8 SystemCacheType, UINT16 InstalledSize) {
  return SmbiosRecord(7, 0x13, Handle).Word(0x05, Configuration).Word(0x09, InstalledSize).Byte(0x11, SystemCacheType);
}

inline SmbiosRecord MemoryArrayRecord(UINT16 Handle, UINT16 Devices) {
  return SmbiosRecord(16, 0x17, Handle).Word(0x0D, Devices);
}

// A memory device of SMBIOS 2.7 and later, with the configured speed.
inline SmbiosRecord MemoryDeviceRecord(UINT16 ArrayHandle, UINT16 Size, const std::string &Locator,
                                       const std::string &Maker, UINT32 ExtendedSize = 0) {
  SmbiosRecord Record(17, 0x28);
  Record.Word(0x04, ArrayHandle).Word(0x0C, Size).Dword(0x1C, ExtendedSize);
  if (!Locator.empty()) {
    Record.String(0x10, Locator);
  }
  if (!Maker.empty()) {
    Record.String(0x17, Maker);
  }
  return Record;
}

}  // namespace sysinfo_test
