/*
 * Connects the password protocol's static members to the shared password store. A call goes from a
 * member to the current boot's PasswordService, whose methods pass it on with Store_; the store in
 * turn gets its variable access and its hashing from the callbacks defined here. The constructor
 * fills the protocol table and gives the store default settings, and Configure must follow to
 * bring in the profile, libsodium and the security state. Results come back from the store
 * unchanged.
 */
#include "emulator/vendor/PasswordService.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "emulator/machine/Machine.h"
#include "emulator/vendor/VendorServices.h"

namespace emu {
namespace {

// The store's variables are this machine's, reached directly (not through
// the runtime services table, whose failure record is the driver's).
EFI_STATUS EFIAPI StoreGetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *DataSize,
                                   VOID *Data) {
  return Machine::Current().Variables().GetVariable(Name, Guid, Attributes, DataSize, Data);
}

EFI_STATUS EFIAPI StoreSetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                                   const VOID *Data) {
  return Machine::Current().Variables().SetVariable(Name, Guid, Attributes, DataSize, Data);
}

// Static storage keeps this table's address valid for every service that hands it to
// PasswordStoreInit.
constexpr PASSWORD_STORE_VARIABLES kStoreVariables = {StoreGetVariable, StoreSetVariable};

}  // namespace

// Slots not assigned here stay null, because Protocol_ is value-initialised.
PasswordService::PasswordService() {
  Protocol_.SetPassword = SetPasswordMember;
  Protocol_.ChangePassword = ChangePasswordMember;
  Protocol_.ClearPassword = ClearPasswordMember;
  Protocol_.VerifyPassword = VerifyPasswordMember;
  Protocol_.LookupPassword = LookupPasswordMember;
  Protocol_.CheckWritable = CheckWritableMember;
  Protocol_.CompletePasswordChanges = CompletePasswordChangesMember;
  // The context is the address of this object's own Settings_, so the service has to stay where it
  // was built; its copy operations are deleted.
  const PASSWORD_HASHER Hasher = {HashText, VerifyText, &Settings_};
  // No security state is attached yet; Configure repeats this call with one.
  PasswordStoreInit(&Store_, &kStoreVariables, &Hasher, &kPasswordStoreGuid, Settings_.Writable, nullptr);
}

void PasswordService::Configure(const Profile &Description) {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure and later power-ons pass.
  if (sodium_init() < 0) {
    std::fprintf(stderr, "emulated platform: libsodium could not be initialised\n");
    std::abort();
  }
  // Settings_ is replaced before the store is set up again, since Writable is read from it below.
  Settings_ = Description.Passwords;
  const PASSWORD_HASHER Hasher = {HashText, VerifyText, &Settings_};
  // The state's address comes from CurrentVendorServices(), so this boot's services must already
  // be current when Configure runs.
  PasswordStoreInit(&Store_, &kStoreVariables, &Hasher, &kPasswordStoreGuid, Settings_.Writable ? TRUE : FALSE,
                    &CurrentVendorServices().SecurityState.State);
  // Has to follow PasswordStoreInit, which supplies the variable callbacks and the state that this
  // load works with.
  PasswordStoreLoadSecurityState(&Store_);
}

// Length counts characters, while VerifyText takes bytes: 8 characters are hashed as 16 bytes, and
// verifying them needs a LengthInBytes of 16. Neither count should include a terminator that the
// other leaves out, or the hashes differ.
EFI_STATUS PasswordService::HashText(const VOID *Context, const CHAR16 *Password, UINTN Length, CHAR8 *Text,
                                     UINTN Capacity) {
  static_assert(crypto_pwhash_STRBYTES <= PASSWORD_TEXT_CAPACITY);
  const ProfilePasswords &Settings = *static_cast<const ProfilePasswords *>(Context);
  // The capacity is tested first because libsodium fills all crypto_pwhash_STRBYTES of Text. The
  // memory cost is widened before it is turned into bytes: 65536 KiB becomes 67108864. Too little
  // room and a failed hash give the same status.
  if (Capacity < crypto_pwhash_STRBYTES ||
      crypto_pwhash_str_alg(Text, reinterpret_cast<const char *>(Password), Length * sizeof(CHAR16),
                            Settings.HashPasses, (std::size_t)Settings.HashMemoryKib * 1024,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

// Salt and costs are read from Text itself, so Context is not needed and hashes made under other
// profile costs still verify. Text must be zero-terminated; libsodium returns 0 for a match.
BOOLEAN PasswordService::VerifyText(const VOID *Context, const CHAR8 *Text, const CHAR16 *Password,
                                    UINTN LengthInBytes) {
  return crypto_pwhash_str_verify(Text, reinterpret_cast<const char *>(Password), LengthInBytes) == 0 ? TRUE : FALSE;
}

bool PasswordService::IsSet(std::u16string_view Name) const {
  // A string_view need not end in a zero, so the name is copied into a string that does.
  const std::u16string Terminated(Name);
  const INTN Slot = PasswordSlotOfName(reinterpret_cast<const CHAR16 *>(Terminated.c_str()));
  // The sign is tested before the cast, as a negative slot for an unknown name would become a huge
  // index.
  return Slot >= 0 && PasswordStoreIsSet(&Store_, (UINTN)Slot);
}

bool PasswordService::IsPending() const { return PasswordStoreIsPending(&Store_); }

EFI_STATUS PasswordService::Set(const CHAR16 *Name, const CHAR16 *NewPassword, UINT64 *Handle) {
  return PasswordStoreSet(&Store_, Name, NewPassword, Handle);
}

EFI_STATUS PasswordService::Change(UINTN Handle, const CHAR16 *OldPassword, const CHAR16 *NewPassword) {
  return PasswordStoreChange(&Store_, Handle, OldPassword, NewPassword);
}

BOOLEAN PasswordService::Clear(UINTN Handle) { return PasswordStoreClear(&Store_, Handle); }

BOOLEAN PasswordService::Verify(UINTN Handle, const CHAR16 *Password, UINTN LengthInBytes) const {
  return PasswordStoreVerify(&Store_, Handle, Password, LengthInBytes);
}

EFI_STATUS PasswordService::Lookup(const CHAR16 *Name, UINTN *RecordSize, VOID *Record, UINTN *Count) const {
  return PasswordStoreLookup(&Store_, Name, RecordSize, Record, Count);
}

EFI_STATUS PasswordService::CheckWritable() const { return PasswordStoreCheckWritable(&Store_); }

EFI_STATUS PasswordService::Complete(BOOLEAN Keep) { return PasswordStoreComplete(&Store_, Keep); }

void PasswordService::WritePresenceFlags() { PasswordStoreWritePresenceFlags(&Store_); }

// ---------------------------------------------------------------------------
// The protocol's members

EFI_STATUS EFIAPI PasswordService::SetPasswordMember(const CHAR16 *Name, const CHAR16 *NewPassword, UINT64 *Handle) {
  return CurrentVendorServices().Passwords.Set(Name, NewPassword, Handle);
}

// One belongs to the slot's signature and is not read.
EFI_STATUS EFIAPI PasswordService::ChangePasswordMember(UINTN Handle, UINTN One, const CHAR16 *OldPassword,
                                                        const CHAR16 *NewPassword) {
  return CurrentVendorServices().Passwords.Change(Handle, OldPassword, NewPassword);
}

BOOLEAN EFIAPI PasswordService::ClearPasswordMember(UINTN Handle) { return CurrentVendorServices().Passwords.Clear(Handle); }

// One and Zero are ignored; only the handle, the text and its byte length reach the store.
BOOLEAN EFIAPI PasswordService::VerifyPasswordMember(UINTN Handle, UINTN One, UINTN Zero, const CHAR16 *Password,
                                                     UINTN LengthInBytes) {
  return CurrentVendorServices().Passwords.Verify(Handle, Password, LengthInBytes);
}

EFI_STATUS EFIAPI PasswordService::LookupPasswordMember(const CHAR16 *Name, UINT32 *Value, UINTN *RecordSize,
                                                        VOID *Record, UINTN *Count) {
  return CurrentVendorServices().Passwords.Lookup(Name, RecordSize, Record, Count);
}

EFI_STATUS EFIAPI PasswordService::CheckWritableMember() { return CurrentVendorServices().Passwords.CheckWritable(); }

EFI_STATUS EFIAPI PasswordService::CompletePasswordChangesMember(BOOLEAN Keep) {
  return CurrentVendorServices().Passwords.Complete(Keep);
}

}  // namespace emu
