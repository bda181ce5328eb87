// The notebook's identity SMM handler: it checks the feature byte string
// and stores the two identity records that only SMM may write,
// FactoryConfig and BuildId under gFactoryVariableGuid.
//
// Its message is 24 bytes:
//   offset 0   UINT8  Command
//   offset 1   7 bytes of padding
//   offset 8   UINT64 Text: physical address of a NUL-terminated UCS-2 string
//   offset 16  UINT64 Status: written by the handler
// Commands:
//   0  check Text by the feature byte rule (SmmFeatureByte.h); nothing is
//      stored
//   1  store Text as FactoryConfig: 500 bytes, the text (at most 249
//      characters), its terminator and zeros; the text must pass the same
//      rule
//   2  store Text as BuildId: 112 bytes, the text (at most 54 characters)
//      and zeros in bytes 0-109; bytes 110-111 keep what the variable held
// A record is written with the attributes it has, or NV+BS+RT when it does
// not exist yet; a refusal of the variable store is the Status.
//
// Like a real SMM handler it trusts nothing it is sent. A MessageLength
// other than 24 gives EFI_BAD_BUFFER_SIZE with the message untouched.
// Otherwise Status receives, and nothing is written on any error:
//   EFI_INVALID_PARAMETER  Text 0, or no terminator between Text and the
//                          end of its region
//   EFI_ACCESS_DENIED      Text outside the communication regions
//   EFI_BAD_BUFFER_SIZE    a text too long for its record
//   EFI_CRC_ERROR          a feature byte string that fails the rule
//   EFI_UNSUPPORTED        an unknown Command
//   EFI_SUCCESS            checked, or stored
// The handler's own result is EFI_SUCCESS whenever it wrote Status.
#pragma once

#include <span>

#include "emulator/smm/SmmRegionTable.h"
#include "emulator/runtime/VariableStore.h"

namespace emu {

inline constexpr EFI_GUID kSmmIdentityGuid = {
    0x3B46CDA7, 0x0BD6, 0x4323, {0xA0, 0x3B, 0xBD, 0xF9, 0x4A, 0x02, 0x3F, 0x0A}};

inline constexpr UINT8 kIdentityCheckFeatureByte = 0;
inline constexpr UINT8 kIdentityStoreFactoryConfig = 1;
inline constexpr UINT8 kIdentityStoreBuildId = 2;

inline constexpr std::size_t kIdentityMessageSize = 24;
inline constexpr std::size_t kFactoryConfigSize = 500;
inline constexpr std::size_t kBuildIdSize = 112;
inline constexpr std::size_t kBuildIdTextBytes = 110;

class SmmIdentityHandler {
 public:
  SmmIdentityHandler(const SmmRegionTable &Regions, VariableStore &Variables)
      : Regions_(Regions), Variables_(Variables) {}

  EFI_STATUS Handle(std::span<UINT8> Message);

 private:
  EFI_STATUS Serve(UINT8 Command, UINT64 Text);
  EFI_STATUS ReadText(UINT64 Address, std::u16string *Text) const;
  EFI_STATUS Store(const char16_t *Name, std::vector<UINT8> Record);

  const SmmRegionTable &Regions_;
  VariableStore &Variables_;
};

}  // namespace emu
