/*
 * Carries out the four defaults requests on the current machine's variables and logs each call. A
 * request is validated first, the work then goes to the shared defaults routines, and every exit
 * passes through Record. Factory and security defaults come from the forms in the HII database,
 * custom ones from the one variable that SaveCustomDefaults writes. EncodeCustomDefaults and
 * DecodeCustomDefaults convert a saved set to and from bytes without touching the machine.
 */
#include "emulator/vendor/SetupDefaults.h"

#include <algorithm>
#include <cstring>

#include "emulator/hardware/IoPorts.h"
#include "emulator/machine/Machine.h"
#include "emulator/services/SetupDefaultsService.h"
#include "emulator/vendor/FormDefaultsReader.h"
#include "emulator/vendor/VendorServices.h"
#include "platform/SetupProtocols.h"

namespace emu {
namespace {

constexpr std::size_t kDefaultsScratchSize = 64 * 1024;  // the largest store's bytes

using Member = SetupDefaultsCall::Member;

bool ValidRequest(const DEFAULTS_REQUEST *Request) { return DefaultsRequestValid(Request) != FALSE; }

const CHAR16 *PasswordOf(const DEFAULTS_REQUEST *Request) { return DefaultsRequestPassword(Request); }

// The machine's variables, reached directly, with a scratch buffer for one
// store.
EFI_STATUS EFIAPI GetSetting(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *DataSize,
                             VOID *Data) {
  return Machine::Current().Variables().GetVariable(Name, Guid, Attributes, DataSize, Data);
}

EFI_STATUS EFIAPI SetSetting(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                             const VOID *Data) {
  return Machine::Current().Variables().SetVariable(Name, Guid, Attributes, DataSize, Data);
}

EFI_STATUS EFIAPI NextSetting(UINTN *NameSize, CHAR16 *Name, EFI_GUID *Guid) {
  return Machine::Current().Variables().GetNextVariableName(NameSize, Name, Guid);
}

// Access keeps a raw pointer into Scratch, so Scratch must stay declared first. A copy of this
// struct would still point at the buffer of the one it was copied from.
struct SettingsAccess {
  std::vector<UINT8> Scratch = std::vector<UINT8>(kDefaultsScratchSize);
  DEFAULTS_VARIABLES Access{GetSetting, SetSetting, NextSetting, Scratch.data(), Scratch.size()};
};

// Returns Result unchanged, so a member can log and return in one statement. Validity is tested
// before the password is looked for, so a null or malformed request is logged as having none.
EFI_STATUS Record(Member Called, const DEFAULTS_REQUEST *Request, EFI_STATUS Result, std::size_t Written) {
  const bool Password = ValidRequest(Request) && PasswordOf(Request) != nullptr;
  CurrentVendorServices().SetupDefaults.Calls.push_back({Called, Password, Result, Written});
  return Result;
}

// The forms' defaults of every forms package in the database (with
// FormSet, of that form set's stores only) over the stores' variables.
std::size_t WriteFormDefaults(const EFI_GUID *FormSet) {
  FormDefaultsRoom Room;
  ReadAllFormDefaults(Machine::Current().Hii(), &Room);
  SettingsAccess Settings;
  return WriteFormDefaultsOverVariables(&Room.Defaults, FormSet, &Settings.Access);
}

// ---------------------------------------------------------------------------
// Passwords, through whatever password service the machine has.

PASSWORD_SERVICE_PROTOCOL *LocatePasswordService() {
  VOID *Interface = nullptr;
  // Looked up at each call, because a profile may leave the password service out. A failed lookup
  // becomes null, which callers take as no service.
  EFI_STATUS Status = Machine::Current().BootServices()->LocateProtocol(
      const_cast<EFI_GUID *>(&gPasswordServiceProtocolGuid), nullptr, &Interface);
  return EFI_ERROR(Status) ? nullptr : static_cast<PASSWORD_SERVICE_PROTOCOL *>(Interface);
}

// ---------------------------------------------------------------------------
// The saved set

void PutLe(std::vector<UINT8> &Out, UINT64 Value, int Bytes) {
  // Lowest byte first: 0x1234 in 2 bytes is stored as 34 12.
  for (int Index = 0; Index < Bytes; Index++) {
    Out.push_back((UINT8)(Value >> (8 * Index)));
  }
}

// Walks a span of bytes from front to back. Offset_ never passes the end, and a failed read leaves
// it where it was. The bytes are not owned, so pointers from Take last only as long as the
// caller's buffer.
class Reader {
 public:
  explicit Reader(std::span<const UINT8> Bytes) : Bytes_(Bytes) {}
  bool Take(std::size_t Count, const UINT8 **At) {
    // Compares with the bytes left, because Offset_ + Count could wrap around for a huge Count.
    if (Count > Bytes_.size() - Offset_) {
      return false;
    }
    *At = Bytes_.data() + Offset_;
    Offset_ += Count;
    return true;
  }
  bool Number(int Count, UINT64 *Value) {
    const UINT8 *At = nullptr;
    if (!Take(Count, &At)) {
      return false;
    }
    *Value = 0;
    // Starts at the last byte, which is the highest: 34 12 gives 0x12, then 0x1234.
    for (int Index = Count; Index > 0; Index--) {
      *Value = (*Value << 8) | At[Index - 1];
    }
    return true;
  }
  bool AtEnd() const { return Offset_ == Bytes_.size(); }

 private:
  std::span<const UINT8> Bytes_;
  std::size_t Offset_ = 0;
};

// Reads one store's record in the order it was encoded. One must arrive fresh, since the name is
// appended to it, and may be half filled when the result is false.
bool DecodeOne(Reader &From, CustomDefault *One) {
  const UINT8 *At = nullptr;
  UINT64 Characters = 0;
  UINT64 Size = 0;
  if (!From.Take(sizeof(EFI_GUID), &At)) {
    return false;
  }
  // Copied bytewise, as a record can start at an address not aligned for EFI_GUID.
  std::memcpy(&One->Guid, At, sizeof(EFI_GUID));
  // The length counts characters of two bytes each, so 3 takes 6 bytes. An empty name is refused.
  if (!From.Number(2, &Characters) || Characters == 0 || !From.Take(2 * Characters, &At)) {
    return false;
  }
  for (UINT64 Index = 0; Index < Characters; Index++) {
    One->Name += (char16_t)(At[2 * Index] | (At[2 * Index + 1] << 8));
  }
  // A size of 0 is accepted and gives empty data.
  if (!From.Number(4, &Size) || !From.Take(Size, &At)) {
    return false;
  }
  One->Data.assign(At, At + Size);
  return true;
}

}  // namespace

// A store with a 5-character name and 3 data bytes makes a set of 4 + 16 + 2 + 10 + 4 + 3 = 39
// bytes.
std::vector<UINT8> EncodeCustomDefaults(const std::vector<CustomDefault> &Set) {
  std::vector<UINT8> Out;
  PutLe(Out, Set.size(), 4);
  for (const CustomDefault &One : Set) {
    const UINT8 *Guid = reinterpret_cast<const UINT8 *>(&One.Guid);
    Out.insert(Out.end(), Guid, Guid + sizeof(EFI_GUID));
    PutLe(Out, One.Name.size(), 2);
    for (char16_t Unit : One.Name) {
      PutLe(Out, Unit, 2);
    }
    PutLe(Out, One.Data.size(), 4);
    Out.insert(Out.end(), One.Data.begin(), One.Data.end());
  }
  return Out;
}

bool DecodeCustomDefaults(std::span<const UINT8> Bytes, std::vector<CustomDefault> *Set) {
  Reader From(Bytes);
  UINT64 Count = 0;
  if (!From.Number(4, &Count)) {
    return false;
  }
  // Collected in a local vector, so that *Set keeps its old contents on any failure.
  std::vector<CustomDefault> Decoded;
  // No room is reserved from Count: a count larger than the records present ends at the first read
  // that runs out of bytes.
  for (UINT64 Index = 0; Index < Count; Index++) {
    CustomDefault One;
    if (!DecodeOne(From, &One)) {
      return false;
    }
    Decoded.push_back(std::move(One));
  }
  // Bytes left over after the last record also make the set invalid.
  if (!From.AtEnd()) {
    return false;
  }
  *Set = std::move(Decoded);
  return true;
}

EFI_STATUS EFIAPI ApplyFactoryDefaults(DEFAULTS_REQUEST *Request) {
  if (!ValidRequest(Request)) {
    return Record(Member::ApplyFactory, Request, EFI_INVALID_PARAMETER, 0);
  }
  // Null means no limit to one form set.
  const std::size_t Written = WriteFormDefaults(nullptr);
  return Record(Member::ApplyFactory, Request, EFI_SUCCESS, Written);
}

EFI_STATUS EFIAPI ApplyCustomDefaults(DEFAULTS_REQUEST *Request) {
  if (!ValidRequest(Request)) {
    return Record(Member::ApplyCustom, Request, EFI_INVALID_PARAMETER, 0);
  }
  const Variable *Saved =
      Machine::Current().Variables().Find(kCustomDefaultsVariableName, kEmulatedPlatformVariableGuid);
  if (Saved == nullptr) {
    return Record(Member::ApplyCustom, Request, EFI_NOT_FOUND, 0);
  }
  // Copied before the writes below, which go to the same variable store that Saved points into.
  const std::vector<UINT8> Set = Saved->Data;
  SettingsAccess Settings;
  UINTN Written = 0;
  const EFI_STATUS Status = ApplyCustomDefaultsSet(Set.data(), Set.size(), &Settings.Access, &Written);
  return Record(Member::ApplyCustom, Request, Status, Written);
}

EFI_STATUS EFIAPI SaveCustomDefaults(DEFAULTS_REQUEST *Request) {
  if (!ValidRequest(Request)) {
    return Record(Member::SaveCustom, Request, EFI_INVALID_PARAMETER, 0);
  }
  SettingsAccess Settings;
  UINTN Size = 0;
  UINTN Count = 0;
  // Called without a buffer to learn the size. EFI_BUFFER_TOO_SMALL means there is something to
  // collect, and the second call then fills Bytes.
  EFI_STATUS Status = CollectCustomDefaults(&Settings.Access, nullptr, 0, &Size, &Count);
  std::vector<UINT8> Bytes(Size);
  if (Status == EFI_BUFFER_TOO_SMALL) {
    Status = CollectCustomDefaults(&Settings.Access, Bytes.data(), Bytes.size(), &Size, &Count);
  }
  // Leaving before SetVariable is what keeps the earlier saved set when collecting fails.
  if (EFI_ERROR(Status)) {
    return Record(Member::SaveCustom, Request, Status, 0);
  }
  Status = Machine::Current().Variables().SetVariable(
      kCustomDefaultsVariableName, &kEmulatedPlatformVariableGuid,
      EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, Bytes.size(), Bytes.data());
  // Count was collected before the write, so a failed write is logged as 0.
  return Record(Member::SaveCustom, Request, Status, EFI_ERROR(Status) ? 0 : Count);
}

EFI_STATUS EFIAPI RestoreSecurityDefaults(DEFAULTS_REQUEST *Request) {
  if (!ValidRequest(Request)) {
    return Record(Member::RestoreSecurity, Request, EFI_INVALID_PARAMETER, 0);
  }
  PASSWORD_SERVICE_PROTOCOL *Service = LocatePasswordService();
  // The credential is checked before anything is written, so a refusal leaves settings and
  // passwords as they were.
  if (!DefaultsCredentialAccepted(Service, PasswordOf(Request))) {
    return Record(Member::RestoreSecurity, Request, EFI_SECURITY_VIOLATION, 0);
  }
  const std::size_t Written = WriteFormDefaults(&gSecurityFormSetGuid);
  ClearPasswordsForGood(Service);
  return Record(Member::RestoreSecurity, Request, EFI_SUCCESS, Written);
}

}  // namespace emu
