// Sample for the layering check: a library header on the platform below.
#pragma once
#include "platform/Base.h"
