/*
 * Copies the current boot's information block into the caller's buffer, which must have room for
 * PLATFORM_INFO_BLOCK_SIZE bytes.
 */
#include "emulator/vendor/PlatformInfoBlock.h"

#include <cstring>

#include "emulator/vendor/VendorServices.h"

namespace emu {

EFI_STATUS EFIAPI GetPlatformInfoBlock(UINT8 *Block) {
  if (Block == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::memcpy(Block, CurrentVendorServices().PlatformInfoBlock.Block.data(), PLATFORM_INFO_BLOCK_SIZE);
  return EFI_SUCCESS;
}

}  // namespace emu
