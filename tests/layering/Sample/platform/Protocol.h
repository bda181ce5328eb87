// Sample for the layering check: a platform header with one allowed
// include of each form and two that leave the layer.
#pragma once
#include "Base.h"
#include "platform/Base.h"
#include "lib/Memory.h"
#include <stdint.h>
