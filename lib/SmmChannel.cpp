// SMM Communication and the two requests to the platform's SMM handlers.
#include "lib/SmmChannel.h"

#include "lib/DriverBindings.h"
#include "lib/Memory.h"
#include "lib/Protocol.h"
#include "lib/Ucs2String.h"

MODULE_STATE static EFI_SMM_COMMUNICATION_PROTOCOL *SmmCommunication;

namespace {

// Fills the header of the buffer at Region for the handler Guid and copies
// the message behind it.
VOID *WriteCommunicateBuffer(VOID *Region, const EFI_GUID &Guid, const VOID *Message, UINTN Length) {
  EFI_SMM_COMMUNICATE_HEADER *Header = static_cast<EFI_SMM_COMMUNICATE_HEADER *>(Region);
  Header->HeaderGuid = Guid;
  Header->MessageLength = Length;
  UINT8 *Data = static_cast<UINT8 *>(Region) + SMM_COMMUNICATE_HEADER_SIZE;
  MemMove(Data, Message, Length);
  return Data;
}

}  // namespace

EFI_STATUS BindSmmCommunication(EFI_SMM_COMMUNICATION_PROTOCOL **Interface) {
  if (Interface == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  const EFI_STATUS Status = BindProtocolInterface(&gEfiSmmCommunicationProtocolGuid, &SmmCommunication);
  *Interface = SmmCommunication;
  return EFI_ERROR(Status) ? EFI_NOT_FOUND : EFI_SUCCESS;
}

EFI_STATUS SmmCommunicate(VOID *Buffer, UINTN *Size) {
  if (Size == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_SMM_COMMUNICATION_PROTOCOL *Interface = NULL;
  EFI_STATUS Status = BindSmmCommunication(&Interface);
  if (!EFI_ERROR(Status)) {
    Interface->Communicate(Interface, Buffer, Size);
  }
  ReleaseSmmRegions();
  return Status;
}

VOID SmmPlatformQuery(SMM_PLATFORM_QUERY *Message) {
  if (Message == NULL) {
    return;
  }
  VOID *Region = NULL;
  if (EFI_ERROR(AcquireSmmRegion(&Region, SMM_PLATFORM_QUERY_COMMUNICATE_SIZE))) {
    return;
  }
  VOID *Sent = WriteCommunicateBuffer(Region, gSmmPlatformQueryHandlerGuid, Message, sizeof(*Message));
  UINTN Size = SMM_PLATFORM_QUERY_COMMUNICATE_SIZE;
  SmmCommunicate(Region, &Size);
  MemMove(Message, Sent, sizeof(*Message));
}

// The message carries a copy of the request whose Text points at the
// string's own region; the caller's record keeps its own pointer and
// receives only the Status back.
EFI_STATUS SmmIdentityWrite(SMM_IDENTITY_REQUEST *Request) {
  if (Request == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  VOID *Region = NULL;
  EFI_STATUS Status = AcquireSmmRegion(&Region, SMM_IDENTITY_COMMUNICATE_SIZE);
  if (EFI_ERROR(Status)) {
    return Status;
  }

  SMM_IDENTITY_REQUEST Message = *Request;
  if (Request->Text != 0) {
    const CHAR16 *Text = reinterpret_cast<const CHAR16 *>((UINTN)Request->Text);
    const UINTN TextBytes = (Ucs2Length(Text) + 1) * sizeof(CHAR16);
    VOID *TextRegion = NULL;
    Status = AcquireSmmRegionCopy(&TextRegion, TextBytes, Text);
    Message.Text = EFI_ERROR(Status) ? 0 : (EFI_PHYSICAL_ADDRESS)(UINTN)TextRegion;
  }

  VOID *Sent = WriteCommunicateBuffer(Region, gSmmIdentityHandlerGuid, &Message, sizeof(Message));
  UINTN Size = SMM_IDENTITY_COMMUNICATE_SIZE;
  SmmCommunicate(Region, &Size);
  MemMove(&Message, Sent, sizeof(Message));
  Request->Status = Message.Status;
  return Request->Status;
}
