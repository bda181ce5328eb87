// Choosing the graphics mode of the console around the diagnostics
// application: the Graphics Output protocol on the console output handle.
// Without that protocol both do nothing.
#pragma once

#include "platform/UefiBaseType.h"

// Sets the mode of the greatest horizontal resolution, the greater
// vertical one between equals (mode 0 when no mode answers).
VOID SelectLargestGraphicsMode(VOID);

// Sets the first mode of 1024 x 768; without one nothing changes.
VOID SelectGraphicsMode1024x768(VOID);
