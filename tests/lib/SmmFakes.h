// Fakes for the SMM channel: a communication-region table in memory with
// regions of chosen types and sizes, and an SMM Communication protocol that
// records every buffer it receives and lets a test play the handler.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lib/SmmChannel.h"

namespace driver_test {

// Fresh region bytes, so that a zero-fill or a copy shows where it ends.
constexpr UINT8 RegionPoison = 0xCC;

struct REGION_SPEC {
  UINT32 Type;
  UINT64 Pages;
};

class FakeRegionTable {
 public:
  // DescriptorSize is what the table's own field claims; the driver must
  // walk 40 bytes apart whatever it says.
  explicit FakeRegionTable(const std::vector<REGION_SPEC> &Specs, UINT32 DescriptorSize = 40)
      : Storage((sizeof(SMM_COMMUNICATION_REGION_TABLE) + Specs.size() * sizeof(EFI_MEMORY_DESCRIPTOR)) / 8 + 1) {
    Table()->Version = 1;
    Table()->NumberOfEntries = (UINT32)Specs.size();
    Table()->DescriptorSize = DescriptorSize;
    for (const REGION_SPEC &Spec : Specs) {
      Regions.emplace_back(Spec.Pages * EFI_PAGE_SIZE + 1, RegionPoison);
      EFI_MEMORY_DESCRIPTOR *Descriptor = Entry((UINT32)Regions.size() - 1);
      Descriptor->Type = Spec.Type;
      Descriptor->PhysicalStart = (UINT64)(UINTN)Regions.back().data();
      Descriptor->NumberOfPages = Spec.Pages;
    }
  }

  SMM_COMMUNICATION_REGION_TABLE *Table() { return reinterpret_cast<SMM_COMMUNICATION_REGION_TABLE *>(Storage.data()); }

  EFI_MEMORY_DESCRIPTOR *Entry(UINT32 Index) {
    UINT8 *Entries = reinterpret_cast<UINT8 *>(Storage.data()) + sizeof(SMM_COMMUNICATION_REGION_TABLE);
    return reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(Entries + Index * sizeof(EFI_MEMORY_DESCRIPTOR));
  }

  UINT8 *Region(UINT32 Index) { return Regions[Index].data(); }

  std::vector<UINT32> Types() {
    std::vector<UINT32> Result;
    for (UINT32 Index = 0; Index < Regions.size(); Index++) {
      Result.push_back(Entry(Index)->Type);
    }
    return Result;
  }

 private:
  std::vector<UINT64> Storage;  // 8-byte aligned header and descriptors
  std::vector<std::vector<UINT8>> Regions;
};

// What Communicate received: the header fields, the message bytes, the
// size given, the table's entry types at the time, and for an identity
// request the string that its Text pointed at.
struct SMM_CALL {
  const VOID *Buffer;
  EFI_GUID HeaderGuid;
  UINTN MessageLength;
  UINTN Size;
  std::vector<UINT8> Message;
  std::vector<UINT32> TypesDuring;
  std::u16string Text;
};

struct FAKE_SMM {
  EFI_SMM_COMMUNICATION_PROTOCOL Protocol;
  std::vector<SMM_CALL> Calls;
  std::function<void(UINT8 *Message)> Handler;  // edits the message in place
  EFI_STATUS Result = EFI_SUCCESS;              // what Communicate returns
  FakeRegionTable *Regions = nullptr;           // whose types are recorded
};

inline FAKE_SMM Smm;

inline EFI_STATUS EFIAPI FakeCommunicate(const EFI_SMM_COMMUNICATION_PROTOCOL *This, VOID *CommBuffer,
                                         UINTN *CommSize) {
  const auto *Header = static_cast<const EFI_SMM_COMMUNICATE_HEADER *>(CommBuffer);
  UINT8 *Message = static_cast<UINT8 *>(CommBuffer) + SMM_COMMUNICATE_HEADER_SIZE;
  SMM_CALL Call{CommBuffer, Header->HeaderGuid, Header->MessageLength, *CommSize,
                std::vector<UINT8>(Message, Message + Header->MessageLength), {}, {}};
  if (Smm.Regions != nullptr) {
    Call.TypesDuring = Smm.Regions->Types();
  }
  if (GuidEquals(Header->HeaderGuid, gSmmIdentityHandlerGuid)) {
    SMM_IDENTITY_REQUEST Request;
    std::memcpy(&Request, Message, sizeof(Request));
    if (Request.Text != 0) {
      Call.Text = reinterpret_cast<const char16_t *>((UINTN)Request.Text);
    }
  }
  Smm.Calls.push_back(Call);
  if (Smm.Handler) {
    Smm.Handler(Message);
  }
  return Smm.Result;
}

inline void ResetSmm() {
  Smm = FAKE_SMM{};
  Smm.Protocol.Communicate = FakeCommunicate;
}

}  // namespace driver_test
