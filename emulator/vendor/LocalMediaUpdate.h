// LocalMediaUpdateProtocol: the firmware update from local media.
//
//   slot 1  StartUpdate()  counts the call and answers the profile's
//           [local-media-update] status (EFI_SUCCESS). No update is
//           carried out: the emulated notebook has no media to read.
//
// Profile: [protocols] local-media-update; [local-media-update].
#pragma once

#include "platform/VendorProtocols.h"

namespace emu {

EFI_STATUS EFIAPI StartLocalMediaUpdate();

// The protocol's state for one boot.
struct LocalMediaUpdateService {
  EFI_STATUS Answer = EFI_SUCCESS;
  unsigned Calls = 0;
  LOCAL_MEDIA_UPDATE_PROTOCOL Protocol{StartLocalMediaUpdate};
};

}  // namespace emu
