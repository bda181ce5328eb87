// Sample for the layering check: a platform header in a sub-folder, with
// an allowed include of its neighbour and one that climbs out to lib/.
#pragma once
#include "Header.h"
#include "../../lib/Memory.h"
