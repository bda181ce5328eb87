/*
 * Delivers a message in a communication buffer to the handler registered under the GUID at the
 * buffer's start. The protocol's entry is a static function, so it finds the current machine's SMM
 * first and then calls Communicate on that instance. There CheckedSize must succeed before the
 * GUID is read and the handler looked up. The region table is held by reference and the fault log
 * by pointer, so both must outlive the object.
 */
#include "emulator/smm/SmmCommunication.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "emulator/machine/Machine.h"
#include "emulator/smm/SmmServices.h"
#include "emulator/support/Status.h"

namespace emu {
namespace {

constexpr UINT64 kHeaderSize = SMM_COMMUNICATE_HEADER_SIZE;

// The caller must have shown that the header lies in a region. The copy by memcpy lets Buffer have
// any alignment.
UINT64 ReadMessageLength(UINT64 Buffer) {
  UINT64 Length = 0;
  std::memcpy(&Length, reinterpret_cast<const UINT8 *>((UINTN)Buffer) + OFFSET_OF(EFI_SMM_COMMUNICATE_HEADER, MessageLength), sizeof(Length));
  return Length;
}

}  // namespace

SmmCommunication::SmmCommunication(const SmmRegionTable &Regions, FaultLog *Faults)
    : Regions_(Regions), Faults_(Faults), Protocol_{CommunicateEntry} {}

SmmCommunication::~SmmCommunication() = default;

EFI_STATUS EFIAPI SmmCommunication::CommunicateEntry(const EFI_SMM_COMMUNICATION_PROTOCOL *This,
                                                     VOID *CommBuffer, UINTN *CommSize) {
  Machine *Owner = Machine::CurrentOrNull();
  // A machine that is powered off counts as having no SMM. This is only compared as an address,
  // never dereferenced.
  SmmServices *Smm = Owner != nullptr && Owner->IsPoweredOn() ? Owner->Smm() : nullptr;
  if (Smm == nullptr || This != Smm->Communication.Protocol()) {
    if (Owner != nullptr) {
      Owner->Faults().Record(FaultArea::Smm, "Communicate through an interface that is not this boot's SMM "
                                             "Communication: EFI_INVALID_PARAMETER");
    }
    return EFI_INVALID_PARAMETER;
  }
  return Smm->Communication.Communicate(CommBuffer, CommSize);
}

// The header is read only once it is known to lie in a region, and the
// message only once all of it does.
EFI_STATUS SmmCommunication::CheckedSize(UINT64 Buffer, const UINTN *CommSize, UINT64 *MessageLength) const {
  if (CommSize != nullptr) {
    if (!Regions_.Contains(Buffer, *CommSize)) {
      return EFI_ACCESS_DENIED;
    }
    // The header size is tested first, so the length is not read from a shorter buffer and the
    // subtraction cannot wrap. A CommSize of 30 leaves 6 bytes, so a MessageLength of 7 is
    // refused.
    if (*CommSize < kHeaderSize || ReadMessageLength(Buffer) > *CommSize - kHeaderSize) {
      return EFI_BAD_BUFFER_SIZE;
    }
  } else {
    if (!Regions_.Contains(Buffer, kHeaderSize)) {
      return EFI_ACCESS_DENIED;
    }
    const UINT64 Length = ReadMessageLength(Buffer);
    // Without the first test a huge length would wrap to a small sum: UINT64_MAX + 24 gives 23,
    // which could pass Contains.
    if (Length > UINT64_MAX - kHeaderSize || !Regions_.Contains(Buffer, kHeaderSize + Length)) {
      return EFI_ACCESS_DENIED;
    }
  }
  *MessageLength = ReadMessageLength(Buffer);
  return EFI_SUCCESS;
}

// Returns Status unchanged, so a caller can record and return in one statement; without a fault
// log it only returns.
EFI_STATUS SmmCommunication::Refuse(EFI_STATUS Status, const char *Why, const VOID *CommBuffer,
                                     const UINTN *CommSize) {
  if (Faults_ != nullptr) {
    char Size[32] = "null";
    if (CommSize != nullptr) {
      std::snprintf(Size, sizeof(Size), "%llu", (unsigned long long)*CommSize);
    }
    char Text[192];
    std::snprintf(Text, sizeof(Text), "Communicate(%p, CommSize %s): %s: %s", CommBuffer, Size, Why,
                  StatusName(Status).c_str());
    Faults_->Record(FaultArea::Smm, Text);
  }
  return Status;
}

EFI_STATUS SmmCommunication::Communicate(VOID *CommBuffer, UINTN *CommSize) {
  if (CommBuffer == nullptr) {
    return Refuse(EFI_INVALID_PARAMETER, "a null buffer", CommBuffer, CommSize);
  }
  const UINT64 Buffer = (UINT64)(UINTN)CommBuffer;
  UINT64 MessageLength = 0;
  EFI_STATUS Status = CheckedSize(Buffer, CommSize, &MessageLength);
  if (EFI_ERROR(Status)) {
    return Refuse(Status,
                  Status == EFI_ACCESS_DENIED ? "the buffer does not lie in one communication region"
                                              : "the size does not hold the header and its message",
                  CommBuffer, CommSize);
  }
  EFI_GUID Guid;
  // HeaderGuid lies at offset 0. It is copied out because CommBuffer need not be aligned for an
  // EFI_GUID.
  std::memcpy(&Guid, CommBuffer, sizeof(Guid));
  auto Found = Handlers_.find(Guid);
  if (Found == Handlers_.end()) {
    return EFI_NOT_FOUND;
  }
  // The span points into the caller's buffer, so what the handler writes is the reply, with no
  // copy back.
  Status = Found->second({static_cast<UINT8 *>(CommBuffer) + kHeaderSize, (std::size_t)MessageLength});
  // The size is set even when the handler returns an error, from the length read before it ran: a
  // CommSize of 100 with a 2-byte message comes back as 26.
  if (CommSize != nullptr) {
    *CommSize = kHeaderSize + MessageLength;
  }
  return Status;
}

}  // namespace emu
