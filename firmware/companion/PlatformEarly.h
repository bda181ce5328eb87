// SetupPlatformEarly.efi: the part of the companion that the notebook has
// in place before the Setup driver starts, so that the driver's start-up
// flags see it (PlatformSupport from the platform information block,
// SecurityMemFlags[7] from the security state). A DXE driver placed before
// the Setup driver in the volume, with a dependency expression that holds
// as soon as the variable services do: the dispatcher starts it first.
// It installs
//   PlatformInfoBlockProtocol  the default notebook's 32-byte block
//   SecurityStateProtocol      the state word: 0, its low byte the one an
//                              earlier boot's password service left (the
//                              variable SecurityState under the password
//                              store's GUID)
// and prints PLATFORM-EARLY <status>; then, in the SMM build, the SMM
// communication-region table (SmmRegions.h), printed as its own line.
//
// The companion's password service lowers the state byte when it leaves
// manufacturing mode; it finds the word behind the protocol in this
// record, told apart by its signature.
#pragma once

#include "platform/VendorProtocols.h"

#define EARLY_SECURITY_STATE_SIGNATURE 0x4345535055544553ull  // "SETUPSEC"

struct EARLY_SECURITY_STATE {
  SECURITY_STATE_PROTOCOL Protocol;
  UINT64 Signature;
  UINT64 State;
};
static_assert(OFFSET_OF(EARLY_SECURITY_STATE, Protocol) == 0);
static_assert(sizeof(EARLY_SECURITY_STATE) == 24);
