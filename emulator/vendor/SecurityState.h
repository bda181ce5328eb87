// SecurityStateProtocol: the platform's security state word.
//
//   slot 1  GetSecurityState()  returns the state (the driver reads its low
//           8 bits)
//
// Profile: [protocols] security-state; [security] state.
#pragma once

#include "platform/VendorProtocols.h"

namespace emu {

UINTN EFIAPI GetSecurityState();

// The protocol's state for one boot.
struct SecurityStateService {
  UINT64 State = 0;
  SECURITY_STATE_PROTOCOL Protocol{GetSecurityState};
};

}  // namespace emu
