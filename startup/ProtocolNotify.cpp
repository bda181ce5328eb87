// ArmProtocolNotify: waits for the installation of a protocol. The event
// is not signalled on arming, so an instance installed before the call goes
// unnoticed until a further one arrives. The event stays armed for the
// rest of boot services.
#include "startup/Setup.h"

EFI_STATUS ArmProtocolNotify(const EFI_GUID *ProtocolGuid, EFI_EVENT_NOTIFY NotifyFunction,
                             VOID *NotifyContext, VOID **Registration) {
  EFI_EVENT Event = NULL;
  VOID *LocalRegistration = NULL;
  gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NotifyFunction, NotifyContext, &Event);
  return gBS->RegisterProtocolNotify(ProtocolGuid, Event,
                                     Registration != NULL ? Registration : &LocalRegistration);
}
