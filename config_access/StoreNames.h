// The names of the variable stores that RouteConfig treats apart from the
// others; it picks them out by an exact comparison (Ucs2Equal).
#pragma once

#include "platform/UefiBaseType.h"

// Read by the forms only; a save of it is accepted and ignored.
inline constexpr CHAR16 FactoryConfigFlagsStoreName[] = u"FactoryConfigFlags";
// Identity records, stored by the platform's SMM handler.
inline constexpr CHAR16 FactoryConfigStoreName[] = u"FactoryConfig";
inline constexpr CHAR16 BuildIdStoreName[] = u"BuildId";
// Setup stores that a FactoryConfig save may change.
inline constexpr CHAR16 TpmOptionsStoreName[] = u"TpmOptions";
inline constexpr CHAR16 KqCprStoreName[] = u"KqCpr";
#define TPM_OPTIONS_STORE_SIZE 4
