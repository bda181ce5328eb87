// Sample for the layering check: allowed includes of the library and the
// platform, a reach past the platform folder and three planted includes of
// the layers above.
#include "Memory.h"
#include "lib/Memory.h"
#include "platform/Protocol.h"
#include "platform/../startup/Setup.h"
#include "startup/Setup.h"
  #  include "sysinfo/SystemInfo.h"
#include "config_access/ConfigAccess.h"
