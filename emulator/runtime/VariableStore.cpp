// The variable store: UEFI variable semantics over an ordered list of
// variables, with the non-volatile ones mirrored in the NVRAM file.
#include "emulator/runtime/VariableStore.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "emulator/runtime/NvramFile.h"

namespace emu {
namespace {

// SetVariable takes a request with neither of these bits as a deletion, while Preset and
// QueryVariableInfo refuse it.
constexpr UINT32 kAccessBits = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kAuthenticatedBits = EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS |
                                      EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS |
                                      EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS;
// The unsupported bits belong here too, so that AttributeStatus can answer them with
// EFI_UNSUPPORTED and keep EFI_INVALID_PARAMETER for bits it doesn't know.
constexpr UINT32 kKnownBits = EFI_VARIABLE_NON_VOLATILE | kAccessBits | EFI_VARIABLE_HARDWARE_ERROR_RECORD |
                              kAuthenticatedBits | EFI_VARIABLE_APPEND_WRITE;

// The attribute checks that every write and QueryVariableInfo share.
EFI_STATUS AttributeStatus(UINT32 Attributes) {
  if ((Attributes & ~kKnownBits) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if ((Attributes & (kAuthenticatedBits | EFI_VARIABLE_HARDWARE_ERROR_RECORD)) != 0) {
    return EFI_UNSUPPORTED;
  }
  // Runtime access needs boot-service access beside it. NV with RT (5) masks to 4 and is refused;
  // attributes of 0 mask to 0 and pass, which lets SetVariable delete with them.
  if ((Attributes & kAccessBits) == EFI_VARIABLE_RUNTIME_ACCESS) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

// Name must be non-null and terminated, because the view measures it by scanning for the
// terminator. The view borrows the caller's buffer.
std::u16string_view NameView(const CHAR16 *Name) { return std::u16string_view(Name); }

// Counts bytes with the terminator: "Lang" gives (4 + 1) * 2 = 10.
UINT64 NameBytes(std::u16string_view Name) { return (Name.size() + 1) * sizeof(CHAR16); }

// What one variable costs its storage class: "Lang" with 3 data bytes takes 32 + 10 + 3 = 45.
UINT64 Footprint(const Variable &Value) {
  return VariableStore::kRecordOverhead + NameBytes(Value.Name) + Value.Data.size();
}

bool IsNonVolatile(UINT32 Attributes) { return (Attributes & EFI_VARIABLE_NON_VOLATILE) != 0; }

}  // namespace

bool VariableStore::AttachFile(const std::string &Path, std::string *Error) {
  // Loading into a local list first keeps the store and its path untouched when the file is
  // refused.
  std::vector<Variable> Loaded;
  if (!nvram::Load(Path, &Loaded, Error)) {
    return false;
  }
  std::erase_if(Variables_, [](const Variable &V) { return IsNonVolatile(V.Attributes); });
  // Loaded variables go in front, so enumeration gives them before the volatile ones that stayed.
  Variables_.insert(Variables_.begin(), Loaded.begin(), Loaded.end());
  Path_ = Path;
  return true;
}

// Gives a position, not a pointer, because Store and Delete apply it to a copy of the list. -1
// stands for "no such variable" in every caller.
std::ptrdiff_t VariableStore::IndexOf(std::u16string_view Name, const EFI_GUID &Guid) const {
  auto Found = std::find_if(Variables_.begin(), Variables_.end(),
                            [&](const Variable &V) { return V.Name == Name && GuidEquals(V.Guid, Guid); });
  return Found == Variables_.end() ? -1 : Found - Variables_.begin();
}

// The pointer leads into Variables_ and must not be kept across a write: Commit replaces the whole
// list.
const Variable *VariableStore::Find(std::u16string_view Name, const EFI_GUID &Guid) const {
  std::ptrdiff_t Index = IndexOf(Name, Guid);
  return Index < 0 ? nullptr : &Variables_[Index];
}

EFI_STATUS VariableStore::GetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes,
                                      UINTN *DataSize, VOID *Data) const {
  if (Name == nullptr || Guid == nullptr || DataSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const Variable *Found = Find(NameView(Name), *Guid);
  if (Found == nullptr) {
    return EFI_NOT_FOUND;
  }
  UINTN Needed = Found->Data.size();
  // The size is tested before Data, so a caller may pass a null Data with size 0 to learn the size
  // needed.
  if (*DataSize < Needed) {
    *DataSize = Needed;
    if (Attributes != nullptr) {
      *Attributes = Found->Attributes;
    }
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Data == nullptr && Needed != 0) {
    return EFI_INVALID_PARAMETER;
  }
  // An empty value, which Preset can store, succeeds even with a null Data; the guard keeps that
  // null away from memcpy.
  if (Needed != 0) {
    std::memcpy(Data, Found->Data.data(), Needed);
  }
  *DataSize = Needed;
  if (Attributes != nullptr) {
    *Attributes = Found->Attributes;
  }
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::GetNextVariableName(UINTN *NameSize, CHAR16 *Name, EFI_GUID *Guid) const {
  if (NameSize == nullptr || Name == nullptr || Guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Units = *NameSize / sizeof(CHAR16);
  // The search stays within the stated size, an odd last byte being ignored. A size of 0 fails
  // here, so even the starting call needs room for a terminator.
  if (std::find(Name, Name + Units, u'\0') == Name + Units) {
    return EFI_INVALID_PARAMETER;  // no terminator within the buffer
  }
  std::size_t Next = 0;
  if (Name[0] != u'\0') {
    // The name and GUID passed in are the only cursor. If that variable was deleted between two
    // calls, the walk can't go on from it and must start again.
    std::ptrdiff_t Current = IndexOf(NameView(Name), *Guid);
    if (Current < 0) {
      return EFI_INVALID_PARAMETER;
    }
    Next = static_cast<std::size_t>(Current) + 1;
  }
  if (Next >= Variables_.size()) {
    return EFI_NOT_FOUND;
  }
  const Variable &Found = Variables_[Next];
  UINTN Needed = NameBytes(Found.Name);
  // Name and Guid are left alone here, so the caller can retry with a larger buffer holding the
  // same name.
  if (*NameSize < Needed) {
    *NameSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(Name, Found.Name.c_str(), Needed);
  *NameSize = Needed;
  *Guid = Found.Guid;
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::QueryVariableInfo(UINT32 Attributes, UINT64 *MaximumStorage,
                                            UINT64 *RemainingStorage, UINT64 *MaximumVariableSize) const {
  if (MaximumStorage == nullptr || RemainingStorage == nullptr || MaximumVariableSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // AttributeStatus lets both cases through because SetVariable has a use for them; a storage
  // query needs a real storage class.
  if ((Attributes & kAccessBits) == 0 || (Attributes & EFI_VARIABLE_APPEND_WRITE) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Status = AttributeStatus(Attributes);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  bool NonVolatile = IsNonVolatile(Attributes);
  // Variables loaded by AttachFile aren't checked against the limits, so use may exceed the
  // capacity. The std::min below then makes the remainder 0 where the unsigned subtraction would
  // wrap.
  UINT64 Capacity = NonVolatile ? Limits_.NonVolatileStorage : Limits_.VolatileStorage;
  *MaximumStorage = Capacity;
  *RemainingStorage = Capacity - std::min(Capacity, Used(NonVolatile, -1));
  *MaximumVariableSize = Limits_.MaximumVariableSize;
  return EFI_SUCCESS;
}

// Sums the footprints of one storage class. Except is the index of a variable about to be
// replaced, whose space counts as free; -1 matches no index and so leaves nothing out.
UINT64 VariableStore::Used(bool NonVolatile, std::ptrdiff_t Except) const {
  UINT64 Total = 0;
  for (std::size_t Index = 0; Index < Variables_.size(); Index++) {
    const Variable &V = Variables_[Index];
    if (static_cast<std::ptrdiff_t>(Index) != Except && IsNonVolatile(V.Attributes) == NonVolatile) {
      Total += Footprint(V);
    }
  }
  return Total;
}

EFI_STATUS VariableStore::CheckWriteArguments(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                                              UINTN DataSize, const VOID *Data) const {
  if (Name == nullptr || Guid == nullptr || Name[0] == u'\0') {
    return EFI_INVALID_PARAMETER;
  }
  if (Data == nullptr && DataSize != 0) {
    return EFI_INVALID_PARAMETER;
  }
  return AttributeStatus(Attributes);
}

// A new call replaces the count still pending, and a Count of 0 cancels it.
void VariableStore::FailNextWrites(unsigned Count, EFI_STATUS Status) {
  FailCount_ = Count;
  FailStatus_ = Status;
}

EFI_STATUS VariableStore::InjectedFault(std::u16string_view Name, const EFI_GUID &Guid, UINT32 Attributes,
                                        UINTN DataSize) {
  // Write protection answers first and uses up none of the pending failures, so they still apply
  // once it is lifted.
  if (WriteProtected_) {
    return EFI_WRITE_PROTECTED;
  }
  if (FailCount_ > 0) {
    FailCount_--;
    return FailStatus_;
  }
  return Hook_ ? Hook_(Name, Guid, Attributes, DataSize) : EFI_SUCCESS;
}

EFI_STATUS VariableStore::SetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                                      UINTN DataSize, const VOID *Data) {
  EFI_STATUS Status = CheckWriteArguments(Name, Guid, Attributes, DataSize, Data);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  std::u16string_view Key = NameView(Name);
  std::ptrdiff_t Existing = IndexOf(Key, *Guid);
  UINT32 Kept = Attributes & ~EFI_VARIABLE_APPEND_WRITE;
  // APPEND_WRITE is left out of the comparison since it is never stored: a variable with 7 accepts
  // 0x47 but not 3. For an existing variable this leaves 0 as the attribute value that deletes.
  if (Existing >= 0 && Attributes != 0 && Kept != Variables_[Existing].Attributes) {
    return EFI_INVALID_PARAMETER;
  }
  // Runs after the argument checks, so malformed calls don't use up FailNextWrites, and before the
  // branches below, so deletions and empty appends can be made to fail too.
  Status = InjectedFault(Key, *Guid, Attributes, DataSize);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  bool Append = (Attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  if ((Attributes & kAccessBits) == 0 || (DataSize == 0 && !Append)) {
    return Delete(Existing);
  }
  // Without this exit an empty append to an unknown name would go on to create an empty variable.
  if (Append && DataSize == 0) {
    return EFI_SUCCESS;
  }
  const UINT8 *Bytes = static_cast<const UINT8 *>(Data);
  Variable Value{std::u16string(Key), *Guid, Kept, {}};
  // The old bytes go in first, so Store checks the limits against the combined size: 2 bytes held
  // plus 3 appended count as 5.
  if (Append && Existing >= 0) {
    Value.Data = Variables_[Existing].Data;
  }
  Value.Data.insert(Value.Data.end(), Bytes, Bytes + DataSize);
  return Store(std::move(Value), Existing);
}

EFI_STATUS VariableStore::Preset(std::u16string_view Name, const EFI_GUID &Guid, UINT32 Attributes,
                                 std::span<const UINT8> Data) {
  std::u16string Key(Name);
  // A terminator inside the name is refused because lookups through NameView stop at the first one
  // and could never match it.
  if (Key.empty() || Key.find(u'\0') != std::u16string::npos ||
      (Attributes & EFI_VARIABLE_APPEND_WRITE) != 0 || (Attributes & kAccessBits) == 0) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Status = AttributeStatus(Attributes);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  Variable Value{std::move(Key), Guid, Attributes, std::vector<UINT8>(Data.begin(), Data.end())};
  // The lookup uses Name, since Key has been moved from by now.
  return Store(std::move(Value), IndexOf(Name, Guid));
}

EFI_STATUS VariableStore::Store(Variable Value, std::ptrdiff_t Existing) {
  bool NonVolatile = IsNonVolatile(Value.Attributes);
  UINT64 Capacity = NonVolatile ? Limits_.NonVolatileStorage : Limits_.VolatileStorage;
  // The per-variable limit leaves out the record overhead, while the storage limit includes it.
  // With the default 65536, "Lang" can hold up to 65526 bytes of data.
  if (NameBytes(Value.Name) + Value.Data.size() > Limits_.MaximumVariableSize ||
      Used(NonVolatile, Existing) + Footprint(Value) > Capacity) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Preset may turn a non-volatile variable into a volatile one; the file must then be rewritten
  // as well, or the old value would return at the next load.
  bool TouchesNonVolatile = NonVolatile || (Existing >= 0 && IsNonVolatile(Variables_[Existing].Attributes));
  // Changes are made on a copy, so a failed save needs no undoing. Replacing in place keeps the
  // variable's position in the enumeration.
  std::vector<Variable> Next = Variables_;
  if (Existing >= 0) {
    Next[Existing] = std::move(Value);
  } else {
    Next.push_back(std::move(Value));
  }
  return Commit(std::move(Next), TouchesNonVolatile);
}

EFI_STATUS VariableStore::Delete(std::ptrdiff_t Existing) {
  if (Existing < 0) {
    return EFI_NOT_FOUND;
  }
  bool NonVolatile = IsNonVolatile(Variables_[Existing].Attributes);
  std::vector<Variable> Next = Variables_;
  Next.erase(Next.begin() + Existing);
  return Commit(std::move(Next), NonVolatile);
}

EFI_STATUS VariableStore::Commit(std::vector<Variable> Next, bool TouchesNonVolatile) {
  // Saving comes before the swap: on failure Variables_ still matches what callers saw before the
  // write. Purely volatile changes skip the file.
  if (TouchesNonVolatile && !Save(Next)) {
    return EFI_DEVICE_ERROR;
  }
  Variables_ = std::move(Next);
  return EFI_SUCCESS;
}

bool VariableStore::Save(const std::vector<Variable> &Next) {
  // Cleared even when no file is attached. Volatile writes never get here, so they leave the last
  // error standing.
  SaveError_.clear();
  if (Path_.empty()) {
    return true;
  }
  // The file is written as a whole, so it gets every non-volatile variable and not just the
  // changed one.
  std::vector<Variable> NonVolatile;
  std::copy_if(Next.begin(), Next.end(), std::back_inserter(NonVolatile),
               [](const Variable &V) { return IsNonVolatile(V.Attributes); });
  if (!nvram::Save(Path_, NonVolatile, &SaveError_)) {
    SaveFailures_.push_back(SaveError_);
    return false;
  }
  return true;
}

void VariableStore::Reset() {
  // The non-volatile set doesn't change, so no save is needed. The attached path and the
  // fault-injection settings survive the reset.
  std::erase_if(Variables_, [](const Variable &V) { return !IsNonVolatile(V.Attributes); });
}

}  // namespace emu
