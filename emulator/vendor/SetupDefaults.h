// SetupDefaultsProtocol: applying, saving and restoring the notebook's
// Setup defaults. An adapter over the work the OVMF companion shares
// (emulator/services/SetupDefaultsService.h: the requests, the default
// writes, the saved set), with this machine's variables and HII Database. Every member takes a DEFAULTS_REQUEST (kind 1, pointing
// at a DEFAULTS_CREDENTIAL of kind 4); a null or malformed request gives
// EFI_INVALID_PARAMETER and changes nothing.
//
//   slot 1  ApplyFactoryDefaults  writes the forms' standard defaults
//           (decoded from the form packages in the HII Database, so they
//           cannot drift from the forms) into every store's variable
//   slot 2  ApplyCustomDefaults   writes the saved custom defaults back to
//           their stores; EFI_NOT_FOUND when none were saved
//   slot 3  SaveCustomDefaults    keeps this boot's "<store>_CUSTOM_BS"
//           copies (volatile, written by the Setup driver) in the NVRAM
//           file, as the non-volatile variable kCustomDefaultsVariableName,
//           replacing the set saved before; EFI_NOT_FOUND, the old set
//           kept, when there is no copy to keep (copies of volatile stores
//           and of factory records are not kept)
//   slot 4  RestoreSecurityDefaults
//           checks the credential's password against the administrator
//           password of the PasswordServiceProtocol installed (LookupPassword
//           "AdminPW", VerifyPassword): it passes when there is no
//           administrator password (or no password service); a missing or
//           wrong password gives EFI_SECURITY_VIOLATION and changes nothing.
//           Then the Security form set's stores get their defaults, as for
//           slot 1, and the "AdminPW" and "PowerOnPW" passwords are cleared
//           for good (the clear is completed at once: the restart that
//           follows the restore would drop a pending one).
//
// What a default write touches, chosen so that nothing but settings is
// lost: only the bytes that a question's default sets (the rest of a
// store's variable stays as it is), only stores whose variable exists and
// is non-volatile (volatile ones are the driver's flags, written anew at
// every boot), and never the factory records under gFactoryVariableGuid
// (feature byte, build id, machine-unique data). Custom defaults follow
// the same two exclusions, write the whole saved store, and create a
// store's variable that is missing (NV+BS+RT). The password text is never
// kept: the call log records only whether one came.
//
// Profile: [protocols] setup-defaults.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "emulator/runtime/VariableStore.h"
#include "platform/VendorProtocols.h"

namespace emu {

inline constexpr char16_t kCustomDefaultsVariableName[] = u"SetupCustomDefaults";
inline constexpr char16_t kCustomDefaultsSuffix[] = u"_CUSTOM_BS";

EFI_STATUS EFIAPI ApplyFactoryDefaults(DEFAULTS_REQUEST *Request);
EFI_STATUS EFIAPI ApplyCustomDefaults(DEFAULTS_REQUEST *Request);
EFI_STATUS EFIAPI SaveCustomDefaults(DEFAULTS_REQUEST *Request);
EFI_STATUS EFIAPI RestoreSecurityDefaults(DEFAULTS_REQUEST *Request);

struct SetupDefaultsCall {
  enum class Member { ApplyFactory, ApplyCustom, SaveCustom, RestoreSecurity };
  Member Called = Member::ApplyFactory;
  bool PasswordGiven = false;
  EFI_STATUS Result = EFI_SUCCESS;
  std::size_t StoresWritten = 0;
};

// The protocol's state for one boot.
struct SetupDefaultsService {
  std::vector<SetupDefaultsCall> Calls;
  SETUP_DEFAULTS_PROTOCOL Protocol{ApplyFactoryDefaults, ApplyCustomDefaults, SaveCustomDefaults,
                                   RestoreSecurityDefaults};
};

// One saved custom default: a store and its bytes.
struct CustomDefault {
  EFI_GUID Guid{};
  std::u16string Name;
  std::vector<UINT8> Data;
};

// The saved set's bytes: UINT32 count, then per store its GUID, UINT16
// name length in characters, the UCS-2 name, UINT32 data size, the data.
std::vector<UINT8> EncodeCustomDefaults(const std::vector<CustomDefault> &Set);
// False for bytes that break that layout (nothing is taken then).
bool DecodeCustomDefaults(std::span<const UINT8> Bytes, std::vector<CustomDefault> *Set);

}  // namespace emu
