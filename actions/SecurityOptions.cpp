// Security options: finishing the password changes of a Setup visit.
#include "actions/SecurityOptions.h"

#include "lib/BrowserData.h"
#include "lib/Pool.h"
#include "lib/Protocol.h"
#include "lib/Variable.h"
#include "platform/VendorProtocols.h"
#include "startup/Setup.h"
#include "startup/StartupFlags.h"

// Ends the visit's password changes at the password service and reads the security state byte on
// either side of that call. A fall from 1 to 0 makes it copy the stored KQ_SecurityOptions into
// the form browser's data.
#define SECURITY_OPTIONS_SIZE 16
#define SECURITY_STATE_BEFORE_RELOAD 1

VOID UpdateSecurityOptions(BOOLEAN Keep) {
  PASSWORD_SERVICE_PROTOCOL *Service = (PASSWORD_SERVICE_PROTOCOL *)LocateInterface(&gPasswordServiceProtocolGuid);
  if (Service == NULL) {
    return;
  }
  // Has to be read before CompletePasswordChanges, or there would be no earlier value to compare
  // with.
  const UINT8 Before = ReadSecurityStateByte();
  Service->CompletePasswordChanges(Keep);
  if (Before != SECURITY_STATE_BEFORE_RELOAD || ReadSecurityStateByte() != 0) {
    return;
  }
  VOID *Options = NULL;
  UINTN Size = 0;
  if (EFI_ERROR(VariableReadAlloc(u"KQ_SecurityOptions", &gSetupVariableGuid, &Options, &Size))) {
    return;
  }
  if (Size >= SECURITY_OPTIONS_SIZE) {  // a shorter variable is not handed out as 16 bytes
    SetBrowserBlock(&gSetupVariableGuid, u"KQ_SecurityOptions", SECURITY_OPTIONS_SIZE, Options);
  }
  PoolFreeAndClear(&Options);
}
