// The pending security options update, 0 at load.
#include "config_access/SecurityOptionsPending.h"

MODULE_STATE UINT8 SecurityOptionsPending;
