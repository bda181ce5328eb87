// PlatformInfoBlockProtocol: the 32 bytes that describe what the notebook
// is built with (batteries, controllers, ports, TPM; the driver copies them
// into PlatformSupport).
//
//   slot 1  GetPlatformInfoBlock(Block)  fills 32 bytes with the block;
//           EFI_INVALID_PARAMETER for a null Block
//
// Profile: [protocols] platform-info-block; [platform-info] block.
#pragma once

#include <array>

#include "platform/VendorProtocols.h"

namespace emu {

using PlatformInfoBlock = std::array<UINT8, PLATFORM_INFO_BLOCK_SIZE>;

EFI_STATUS EFIAPI GetPlatformInfoBlock(UINT8 *Block);

// The protocol's state for one boot.
struct PlatformInfoBlockService {
  PlatformInfoBlock Block{};
  PLATFORM_INFO_BLOCK_PROTOCOL Protocol{GetPlatformInfoBlock};
};

}  // namespace emu
