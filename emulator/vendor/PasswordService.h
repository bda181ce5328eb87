// PasswordServiceProtocol of the emulated notebook (table in
// platform/VendorProtocols.h): the administrator password "AdminPW" and
// the power-on password "PowerOnPW".
//
// A thin adapter over the service's state and rules, which the OVMF
// companion shares (emulator/services/PasswordStore.h: the members, the
// policy, what stays pending until CompletePasswordChanges, the presence
// bytes of SetupMiscMemFlags, the manufacturing-mode byte), with this
// machine's variable store and a salted Argon2id hash (libsodium's
// crypto_pwhash_str, which writes the salt and the cost into the hash
// text) kept in a non-volatile variable of the password's name under
// kPasswordStoreGuid. The typed text is read where the caller holds it and
// never copied. A reboot drops what is still pending.
//
// Members (slots of the protocol):
//   1 SetPassword(Name, New, &Handle)  EFI_SECURITY_VIOLATION when New
//       breaks the policy of the stored KQ_SecurityOptions
//       (emulator/services/PasswordPolicy.h); EFI_ALREADY_STARTED when the
//       password exists; EFI_WRITE_PROTECTED for a read-only store;
//       EFI_INVALID_PARAMETER for an unknown name or a null argument.
//       *Handle receives the password's handle.
//   2 ChangePassword(Handle, 1, Old, New)  EFI_NOT_FOUND for a handle
//       without a password, EFI_ACCESS_DENIED when Old does not match,
//       EFI_SECURITY_VIOLATION when New breaks the policy.
//   3 ClearPassword(Handle) -> TRUE when a password was there to remove.
//   4 VerifyPassword(Handle, 1, 0, Password, LengthInBytes) -> TRUE when
//       the LengthInBytes bytes match the password.
//   8 LookupPassword(Name, &Value, &Size, Record, &Count)  Size at least
//       188 (else EFI_BUFFER_TOO_SMALL, *Size 188); a set password:
//       EFI_SUCCESS, Count 1, the record's first 8 bytes its 64-bit handle
//       and its name after them; none: EFI_NOT_FOUND, Count 0, the record
//       zero. Value is not touched.
//  14 CheckWritable()  EFI_SUCCESS, or EFI_WRITE_PROTECTED for a store the
//       profile made read-only ([passwords] writable = no).
//  15 CompletePasswordChanges(Keep)  Keep: the pending changes are stored;
//       then, and also with FALSE, nothing is pending any more, and what
//       the forms read is brought up to date: SetupMiscMemFlags[1] (an
//       administrator password is set) and [2] (a power-on password is
//       set). When an administrator password is stored while the security
//       state byte is 1 (the notebook's manufacturing mode, in which the
//       machine-unique data can be edited), the byte becomes 0 and stays 0
//       on later boots (kept in the variable "SecurityState" under
//       kPasswordStoreGuid).
// The presence bytes of SetupMiscMemFlags are also written at every boot
// once the driver has started (ProfilePlatform's after-driver step), over
// the zeros the driver writes and the profile's presets.
//
// Profile: [protocols] password-service; [passwords] writable, hash-passes,
// hash-memory-kib. The members reach this boot's service through
// CurrentVendorServices().Passwords; the store is the current machine's.
#pragma once

#include <string_view>

#include "emulator/profile/Profile.h"
#include "emulator/services/PasswordStore.h"
#include "platform/VendorProtocols.h"

namespace emu {

inline constexpr EFI_GUID kPasswordStoreGuid = gPasswordStoreVariableGuid;
inline constexpr UINTN kPasswordRecordSize = PASSWORD_RECORD_SIZE;
inline constexpr UINT64 kPasswordHandleBase = PASSWORD_HANDLE_BASE;  // "PW": handle = base + slot + 1

class PasswordService {
 public:
  PasswordService();
  PasswordService(const PasswordService &) = delete;
  PasswordService &operator=(const PasswordService &) = delete;

  PASSWORD_SERVICE_PROTOCOL *Protocol() { return &Protocol_; }

  // At every power-on: the profile's settings and the security state byte
  // that an earlier boot's service left.
  void Configure(const Profile &Description);
  // Writes the presence bytes of SetupMiscMemFlags (when it exists).
  void WritePresenceFlags();

  // For tests and the report: the password as the members see it.
  bool IsSet(std::u16string_view Name) const;
  bool IsPending() const;

  EFI_STATUS Set(const CHAR16 *Name, const CHAR16 *NewPassword, UINT64 *Handle);
  EFI_STATUS Change(UINTN Handle, const CHAR16 *OldPassword, const CHAR16 *NewPassword);
  BOOLEAN Clear(UINTN Handle);
  BOOLEAN Verify(UINTN Handle, const CHAR16 *Password, UINTN LengthInBytes) const;
  EFI_STATUS Lookup(const CHAR16 *Name, UINTN *RecordSize, VOID *Record, UINTN *Count) const;
  EFI_STATUS CheckWritable() const;
  EFI_STATUS Complete(BOOLEAN Keep);

 private:
  static EFI_STATUS HashText(const VOID *Context, const CHAR16 *Password, UINTN Length, CHAR8 *Text, UINTN Capacity);
  static BOOLEAN VerifyText(const VOID *Context, const CHAR8 *Text, const CHAR16 *Password, UINTN LengthInBytes);

  static EFI_STATUS EFIAPI SetPasswordMember(const CHAR16 *Name, const CHAR16 *NewPassword, UINT64 *Handle);
  static EFI_STATUS EFIAPI ChangePasswordMember(UINTN Handle, UINTN One, const CHAR16 *OldPassword,
                                                const CHAR16 *NewPassword);
  static BOOLEAN EFIAPI ClearPasswordMember(UINTN Handle);
  static BOOLEAN EFIAPI VerifyPasswordMember(UINTN Handle, UINTN One, UINTN Zero, const CHAR16 *Password,
                                             UINTN LengthInBytes);
  static EFI_STATUS EFIAPI LookupPasswordMember(const CHAR16 *Name, UINT32 *Value, UINTN *RecordSize,
                                                VOID *Record, UINTN *Count);
  static EFI_STATUS EFIAPI CheckWritableMember();
  static EFI_STATUS EFIAPI CompletePasswordChangesMember(BOOLEAN Keep);

  ProfilePasswords Settings_;
  PASSWORD_STORE Store_{};
  PASSWORD_SERVICE_PROTOCOL Protocol_{};
};

}  // namespace emu
