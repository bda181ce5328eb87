#include "emulator/vendor/PasswordService.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "emulator/machine/Machine.h"
#include "emulator/services/PasswordPolicy.h"
#include "emulator/vendor/VendorServices.h"
#include "platform/SetupProtocols.h"

namespace emu {
namespace {

const char16_t *const kPasswordNames[] = {u"AdminPW", u"PowerOnPW"};
constexpr std::size_t kAdminSlot = 0;
constexpr UINT32 kStoreAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
const char16_t kSecurityStateName[] = u"SecurityState";
constexpr UINT8 kManufacturingMode = 1;

// The characters of Text before its terminator, looking at no more than
// Limit + 1 of them; Limit + 1 means "longer than Limit".
std::size_t BoundedLength(const CHAR16 *Text, std::size_t Limit) {
  std::size_t Length = 0;
  while (Length <= Limit && Text[Length] != 0) {
    Length++;
  }
  return Length;
}

std::optional<std::string> ReadHash(const VariableStore &Store, const char16_t *Name) {
  const Variable *Found = Store.Find(Name, kPasswordStoreGuid);
  if (Found == nullptr || Found->Data.empty()) {
    return std::nullopt;
  }
  return std::string(Found->Data.begin(), std::find(Found->Data.begin(), Found->Data.end(), 0));
}

}  // namespace

PasswordService::PasswordService() {
  Protocol_.SetPassword = SetPasswordMember;
  Protocol_.ChangePassword = ChangePasswordMember;
  Protocol_.ClearPassword = ClearPasswordMember;
  Protocol_.VerifyPassword = VerifyPasswordMember;
  Protocol_.LookupPassword = LookupPasswordMember;
  Protocol_.CheckWritable = CheckWritableMember;
  Protocol_.CompletePasswordChanges = CompletePasswordChangesMember;
}

void PasswordService::Configure(const Profile &Description) {
  if (sodium_init() < 0) {
    std::fprintf(stderr, "emulated platform: libsodium could not be initialised\n");
    std::abort();
  }
  Settings_ = Description.Passwords;
  const Variable *Left = Variables().Find(kSecurityStateName, kPasswordStoreGuid);
  if (Left != nullptr && Left->Data.size() == 1) {
    UINT64 &State = CurrentVendorServices().SecurityState.State;
    State = (State & ~(UINT64)0xFF) | Left->Data[0];
  }
}

VariableStore &PasswordService::Variables() const { return Machine::Current().Variables(); }

std::optional<std::string> PasswordService::Stored(std::size_t Index) const {
  return ReadHash(Variables(), kPasswordNames[Index]);
}

std::optional<std::string> PasswordService::Effective(std::size_t Index) const {
  return Slots_[Index].Pending ? Slots_[Index].Next : Stored(Index);
}

// ---------------------------------------------------------------------------
// Names, handles and the policy

std::optional<std::size_t> PasswordService::SlotOfName(const CHAR16 *Name) const {
  if (Name == nullptr) {
    return std::nullopt;
  }
  for (std::size_t Index = 0; Index < kSlots; Index++) {
    if (std::u16string_view(kPasswordNames[Index]) == std::u16string_view(Name, BoundedLength(Name, 32))) {
      return Index;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> PasswordService::SlotOfHandle(UINTN Handle) const {
  if (Handle <= kPasswordHandleBase || Handle > kPasswordHandleBase + kSlots) {
    return std::nullopt;
  }
  return (std::size_t)(Handle - kPasswordHandleBase - 1);
}

bool PasswordService::IsSet(std::u16string_view Name) const {
  for (std::size_t Index = 0; Index < kSlots; Index++) {
    if (Name == kPasswordNames[Index]) {
      return Effective(Index).has_value();
    }
  }
  return false;
}

bool PasswordService::IsPending() const {
  for (const Slot &Entry : Slots_) {
    if (Entry.Pending) {
      return true;
    }
  }
  return false;
}

// The policy is the one saved in KQ_SecurityOptions, not a form's unsaved
// copy.
EFI_STATUS PasswordService::CheckPolicy(const CHAR16 *Password, std::size_t *Length) const {
  *Length = BoundedLength(Password, PASSWORD_MAX_CHARS);
  const Variable *Options = Variables().Find(u"KQ_SecurityOptions", gSetupVariableGuid);
  PASSWORD_POLICY Policy;
  ReadPasswordPolicy(Options ? Options->Data.data() : nullptr, Options ? Options->Data.size() : 0, &Policy);
  return PasswordPolicyBreaches(Password, *Length, &Policy) == 0 ? EFI_SUCCESS : EFI_SECURITY_VIOLATION;
}

EFI_STATUS PasswordService::Hash(const CHAR16 *Password, std::size_t Length, std::string *Text) const {
  char Out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(Out, reinterpret_cast<const char *>(Password), Length * sizeof(CHAR16),
                            Settings_.HashPasses, (std::size_t)Settings_.HashMemoryKib * 1024,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return EFI_OUT_OF_RESOURCES;
  }
  Text->assign(Out);
  return EFI_SUCCESS;
}

// ---------------------------------------------------------------------------
// The members' work

EFI_STATUS PasswordService::Set(const CHAR16 *Name, const CHAR16 *NewPassword, UINT64 *Handle) {
  const std::optional<std::size_t> Index = SlotOfName(Name);
  if (!Index || NewPassword == nullptr || Handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (!Settings_.Writable) {
    return EFI_WRITE_PROTECTED;
  }
  Slot &Entry = Slots_[*Index];
  if (Effective(*Index)) {
    return EFI_ALREADY_STARTED;
  }
  std::size_t Length = 0;
  EFI_STATUS Status = CheckPolicy(NewPassword, &Length);
  std::string Text;
  if (!EFI_ERROR(Status)) {
    Status = Hash(NewPassword, Length, &Text);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Entry.Pending = true;
  Entry.Next = std::move(Text);
  *Handle = kPasswordHandleBase + *Index + 1;
  return EFI_SUCCESS;
}

EFI_STATUS PasswordService::Change(UINTN Handle, const CHAR16 *OldPassword, const CHAR16 *NewPassword) {
  const std::optional<std::size_t> Index = SlotOfHandle(Handle);
  if (!Index || OldPassword == nullptr || NewPassword == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (!Settings_.Writable) {
    return EFI_WRITE_PROTECTED;
  }
  Slot &Entry = Slots_[*Index];
  if (!Effective(*Index)) {
    return EFI_NOT_FOUND;
  }
  const std::size_t OldLength = BoundedLength(OldPassword, PASSWORD_MAX_CHARS);
  if (!Verify(Handle, OldPassword, OldLength * sizeof(CHAR16))) {
    return EFI_ACCESS_DENIED;
  }
  std::size_t Length = 0;
  EFI_STATUS Status = CheckPolicy(NewPassword, &Length);
  std::string Text;
  if (!EFI_ERROR(Status)) {
    Status = Hash(NewPassword, Length, &Text);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Entry.Pending = true;
  Entry.Next = std::move(Text);
  return EFI_SUCCESS;
}

BOOLEAN PasswordService::Clear(UINTN Handle) {
  const std::optional<std::size_t> Index = SlotOfHandle(Handle);
  if (!Index || !Settings_.Writable || !Effective(*Index)) {
    return FALSE;
  }
  Slots_[*Index].Pending = true;
  Slots_[*Index].Next.reset();
  return TRUE;
}

BOOLEAN PasswordService::Verify(UINTN Handle, const CHAR16 *Password, UINTN LengthInBytes) const {
  const std::optional<std::size_t> Index = SlotOfHandle(Handle);
  if (!Index || Password == nullptr || LengthInBytes % sizeof(CHAR16) != 0 ||
      LengthInBytes > PASSWORD_MAX_CHARS * sizeof(CHAR16)) {
    return FALSE;
  }
  const std::optional<std::string> Text = Effective(*Index);
  return Text && crypto_pwhash_str_verify(Text->c_str(), reinterpret_cast<const char *>(Password),
                                          LengthInBytes) == 0;
}

EFI_STATUS PasswordService::Lookup(const CHAR16 *Name, UINTN *RecordSize, VOID *Record, UINTN *Count) const {
  if (Name == nullptr || RecordSize == nullptr || Count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (*RecordSize < kPasswordRecordSize || Record == nullptr) {
    *RecordSize = kPasswordRecordSize;
    return EFI_BUFFER_TOO_SMALL;
  }
  *Count = 0;
  std::memset(Record, 0, kPasswordRecordSize);
  const std::optional<std::size_t> Index = SlotOfName(Name);
  if (!Index || !Effective(*Index)) {
    return EFI_NOT_FOUND;
  }
  const UINT64 Handle = kPasswordHandleBase + *Index + 1;
  std::memcpy(Record, &Handle, sizeof(Handle));
  const std::u16string_view Stored = kPasswordNames[*Index];
  std::memcpy(static_cast<UINT8 *>(Record) + sizeof(Handle), Stored.data(), Stored.size() * sizeof(CHAR16));
  *Count = 1;
  return EFI_SUCCESS;
}

EFI_STATUS PasswordService::CheckWritable() const { return Settings_.Writable ? EFI_SUCCESS : EFI_WRITE_PROTECTED; }

EFI_STATUS PasswordService::Store(std::size_t Index) {
  Slot &Entry = Slots_[Index];
  const char16_t *Name = kPasswordNames[Index];
  EFI_STATUS Status = EFI_SUCCESS;
  if (Entry.Next) {
    Status = Variables().SetVariable(reinterpret_cast<const CHAR16 *>(Name), &kPasswordStoreGuid, kStoreAttributes,
                                     Entry.Next->size() + 1, Entry.Next->c_str());
  } else if (Stored(Index)) {
    Status = Variables().SetVariable(reinterpret_cast<const CHAR16 *>(Name), &kPasswordStoreGuid, 0, 0, nullptr);
  }
  return Status;
}

void PasswordService::LeaveManufacturingMode() {
  UINT64 &State = CurrentVendorServices().SecurityState.State;
  if (!Stored(kAdminSlot) || (UINT8)State != kManufacturingMode) {
    return;
  }
  State &= ~(UINT64)0xFF;
  const UINT8 Left = 0;
  Variables().SetVariable(reinterpret_cast<const CHAR16 *>(kSecurityStateName), &kPasswordStoreGuid, kStoreAttributes,
                     sizeof(Left), &Left);
}

EFI_STATUS PasswordService::Complete(BOOLEAN Keep) {
  EFI_STATUS Result = EFI_SUCCESS;
  for (std::size_t Index = 0; Index < kSlots; Index++) {
    if (Keep && Slots_[Index].Pending && Settings_.Writable) {
      const EFI_STATUS Status = Store(Index);
      if (EFI_ERROR(Status)) {
        Result = Status;
      }
    }
    Slots_[Index].Pending = false;
    Slots_[Index].Next.reset();
  }
  WritePresenceFlags();
  LeaveManufacturingMode();
  return Result;
}

void PasswordService::WritePresenceFlags() {
  const Variable *Flags = Variables().Find(u"SetupMiscMemFlags", gSetupVariableGuid);
  if (Flags == nullptr || Flags->Data.size() < 3) {
    return;
  }
  std::vector<UINT8> Data = Flags->Data;
  const UINT32 Attributes = Flags->Attributes;
  Data[1] = Stored(0) ? 1 : 0;
  Data[2] = Stored(1) ? 1 : 0;
  Variables().SetVariable(u"SetupMiscMemFlags", &gSetupVariableGuid, Attributes, Data.size(), Data.data());
}

// ---------------------------------------------------------------------------
// The protocol's members

EFI_STATUS EFIAPI PasswordService::SetPasswordMember(const CHAR16 *Name, const CHAR16 *NewPassword, UINT64 *Handle) {
  return CurrentVendorServices().Passwords.Set(Name, NewPassword, Handle);
}

EFI_STATUS EFIAPI PasswordService::ChangePasswordMember(UINTN Handle, UINTN One, const CHAR16 *OldPassword,
                                                        const CHAR16 *NewPassword) {
  return CurrentVendorServices().Passwords.Change(Handle, OldPassword, NewPassword);
}

BOOLEAN EFIAPI PasswordService::ClearPasswordMember(UINTN Handle) { return CurrentVendorServices().Passwords.Clear(Handle); }

BOOLEAN EFIAPI PasswordService::VerifyPasswordMember(UINTN Handle, UINTN One, UINTN Zero, const CHAR16 *Password,
                                                     UINTN LengthInBytes) {
  return CurrentVendorServices().Passwords.Verify(Handle, Password, LengthInBytes);
}

EFI_STATUS EFIAPI PasswordService::LookupPasswordMember(const CHAR16 *Name, UINT32 *Value, UINTN *RecordSize,
                                                        VOID *Record, UINTN *Count) {
  return CurrentVendorServices().Passwords.Lookup(Name, RecordSize, Record, Count);
}

EFI_STATUS EFIAPI PasswordService::CheckWritableMember() { return CurrentVendorServices().Passwords.CheckWritable(); }

EFI_STATUS EFIAPI PasswordService::CompletePasswordChangesMember(BOOLEAN Keep) { return CurrentVendorServices().Passwords.Complete(Keep); }

}  // namespace emu
