// Security options: finishing the password changes of a Setup visit.
#include "actions/SecurityOptions.h"

// The completion at the password service and the reload of the browser's
// KQ_SecurityOptions are not built yet. Until they are, the update has
// nothing to act on: with Keep TRUE or FALSE it returns at once, as it does
// when the password service is absent, which its callers already accept.
VOID UpdateSecurityOptions(BOOLEAN Keep) {
  (VOID)Keep;
}
