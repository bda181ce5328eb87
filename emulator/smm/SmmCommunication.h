// The emulated notebook's EFI_SMM_COMMUNICATION_PROTOCOL: it checks a
// communication buffer as SMM would and hands its message to the SMM
// handler that the buffer's HeaderGuid names.
//
// Communicate(This, CommBuffer, CommSize), in the order checked:
//   This not this instance, or CommBuffer null      EFI_INVALID_PARAMETER
//   the buffer not inside one communication region  EFI_ACCESS_DENIED
//     (its CommSize bytes; with CommSize null, the header and the
//     MessageLength bytes after it)
//   CommSize smaller than the 24-byte header, or
//     MessageLength more than CommSize leaves       EFI_BAD_BUFFER_SIZE
//   no handler for HeaderGuid                        EFI_NOT_FOUND
// Each of these refusals is also recorded as an SMM fault: a caller that
// meets one has built its buffer wrong. Otherwise the handler runs on the
// MessageLength bytes after the header,
// Communicate returns its status, and *CommSize becomes 24 +
// MessageLength. A handler answers inside the message; its own status
// tells whether it took the message at all.
//
// Communicate takes no state from This: it serves the SMM of the current
// machine's boot (Machine::Smm()) and refuses any This but that SMM's own
// interface, without reading anything through it.
#pragma once

#include <functional>
#include <map>
#include <span>

#include "emulator/support/Guids.h"
#include "emulator/uefi/FaultLog.h"
#include "emulator/smm/SmmRegionTable.h"
#include "platform/SmmCommunication.h"

namespace emu {

class SmmCommunication {
 public:
  using Handler = std::function<EFI_STATUS(std::span<UINT8> Message)>;

  // Refusals are recorded in *Faults when given.
  explicit SmmCommunication(const SmmRegionTable &Regions, FaultLog *Faults = nullptr);
  ~SmmCommunication();
  SmmCommunication(const SmmCommunication &) = delete;
  SmmCommunication &operator=(const SmmCommunication &) = delete;

  // Handle receives the messages sent to Guid; a second handler for the
  // same GUID replaces the first.
  void AddHandler(const EFI_GUID &Guid, Handler Handle) { Handlers_[Guid] = std::move(Handle); }

  EFI_SMM_COMMUNICATION_PROTOCOL *Protocol() { return &Protocol_; }
  EFI_STATUS Communicate(VOID *CommBuffer, UINTN *CommSize);

 private:
  static EFI_STATUS EFIAPI CommunicateEntry(const EFI_SMM_COMMUNICATION_PROTOCOL *This, VOID *CommBuffer,
                                            UINTN *CommSize);
  EFI_STATUS CheckedSize(UINT64 Buffer, const UINTN *CommSize, UINT64 *MessageLength) const;
  EFI_STATUS Refuse(EFI_STATUS Status, const char *Why, const VOID *CommBuffer, const UINTN *CommSize);

  const SmmRegionTable &Regions_;
  FaultLog *Faults_;
  EFI_SMM_COMMUNICATION_PROTOCOL Protocol_;
  std::map<EFI_GUID, Handler, GuidLess> Handlers_;
};

}  // namespace emu
