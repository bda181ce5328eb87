// The names of the variable stores that RouteConfig treats apart from the
// others, and the exact comparison by which it picks them out.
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

// TRUE when Name equals Expected unit by unit, terminator included. The
// walk ends at Expected's terminator at the latest.
inline BOOLEAN StoreNameIs(const CHAR16 *Name, const CHAR16 *Expected) {
  UINTN Index = 0;
  while (Expected[Index] != 0 && Name[Index] == Expected[Index]) {
    Index++;
  }
  return Name[Index] == Expected[Index];
}
