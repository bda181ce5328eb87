// The one fake variable store of the driver tests. It keeps the UEFI rules
// of GetVariable and SetVariable (the same ones as the emulated notebook's
// store) and adds what a test needs to watch and break it:
//
//   GetVariable: a null name, GUID or size is EFI_INVALID_PARAMETER; an
//     unknown variable EFI_NOT_FOUND; a size too small EFI_BUFFER_TOO_SMALL
//     with the size needed; a large enough size with no buffer
//     EFI_INVALID_PARAMETER. The attributes come back with EFI_SUCCESS and
//     with EFI_BUFFER_TOO_SMALL.
//   SetVariable: a null name or GUID, an empty name, data null with a size,
//     or runtime access without boot-services access: EFI_INVALID_PARAMETER;
//     an existing variable written with other attributes (APPEND_WRITE
//     aside) than its own: EFI_INVALID_PARAMETER, unless the attributes are
//     0; then the injected faults; no access attribute, or a zero size
//     without APPEND_WRITE, deletes (EFI_NOT_FOUND when there is nothing to
//     delete); APPEND_WRITE adds to the end (a zero size changes nothing).
//
// Every call is recorded, refused or not: Reads holds the names asked for,
// Writes every SetVariable with its arguments.
#pragma once

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/UefiSpec.h"

namespace variable_test {

using BYTES = std::vector<UINT8>;

constexpr UINT32 BsRt = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 NvBsRt = EFI_VARIABLE_NON_VOLATILE | BsRt;

inline std::string GuidBytes(const EFI_GUID &Guid) {
  return std::string(reinterpret_cast<const char *>(&Guid), sizeof(Guid));
}

struct FAKE_VARIABLE {
  UINT32 Attributes = 0;
  BYTES Data;
};

struct FAKE_VARIABLE_WRITE {
  std::u16string Name;
  EFI_GUID Guid;
  UINT32 Attributes;
  BYTES Data;
};

struct FAKE_VARIABLE_STORE {
  std::map<std::pair<std::u16string, std::string>, FAKE_VARIABLE> Variables;
  std::vector<std::u16string> Reads;       // GetVariable names, in order
  std::vector<FAKE_VARIABLE_WRITE> Writes;  // SetVariable calls, in order
  std::set<std::u16string> FailGet;        // reads of these fail with EFI_DEVICE_ERROR
  std::set<std::u16string> FailSet;        // writes of these fail with EFI_WRITE_PROTECTED
  EFI_STATUS SetResult = EFI_SUCCESS;      // an error refuses every write

  // Places a variable as the platform would have before the driver runs.
  void Put(const std::u16string &Name, const EFI_GUID &Guid, BYTES Data, UINT32 Attributes = BsRt) {
    Variables[{Name, GuidBytes(Guid)}] = FAKE_VARIABLE{Attributes, std::move(Data)};
  }
  void PutText(const std::u16string &Name, const EFI_GUID &Guid, const std::u16string &Text, bool Terminated = true) {
    BYTES Data((Text.size() + (Terminated ? 1 : 0)) * 2, 0);
    std::memcpy(Data.data(), Text.data(), Text.size() * 2);
    Put(Name, Guid, Data);
  }
  const FAKE_VARIABLE *Find(const std::u16string &Name, const EFI_GUID &Guid) const {
    auto Found = Variables.find({Name, GuidBytes(Guid)});
    return Found == Variables.end() ? nullptr : &Found->second;
  }
  size_t WritesOf(const std::u16string &Name) const {
    size_t Count = 0;
    for (const FAKE_VARIABLE_WRITE &Write : Writes) {
      Count += Write.Name == Name;
    }
    return Count;
  }
};

inline FAKE_VARIABLE_STORE Variables;

inline EFI_STATUS EFIAPI FakeGetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes,
                                         UINTN *DataSize, VOID *Data) {
  if (Name == nullptr || Guid == nullptr || DataSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Variables.Reads.push_back(Name);
  if (Variables.FailGet.count(Name) != 0) {
    return EFI_DEVICE_ERROR;
  }
  const FAKE_VARIABLE *Found = Variables.Find(Name, *Guid);
  if (Found == nullptr) {
    return EFI_NOT_FOUND;
  }
  if (*DataSize < Found->Data.size()) {
    *DataSize = Found->Data.size();
    if (Attributes != nullptr) {
      *Attributes = Found->Attributes;
    }
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Data == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::memcpy(Data, Found->Data.data(), Found->Data.size());
  *DataSize = Found->Data.size();
  if (Attributes != nullptr) {
    *Attributes = Found->Attributes;
  }
  return EFI_SUCCESS;
}

inline EFI_STATUS CheckFakeWrite(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                                 const VOID *Data) {
  if (Name == nullptr || Guid == nullptr || Name[0] == 0 || (Data == nullptr && DataSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  if ((Attributes & BsRt) == EFI_VARIABLE_RUNTIME_ACCESS) {
    return EFI_INVALID_PARAMETER;
  }
  const FAKE_VARIABLE *Existing = Variables.Find(Name, *Guid);
  if (Existing != nullptr && Attributes != 0 && (Attributes & ~EFI_VARIABLE_APPEND_WRITE) != Existing->Attributes) {
    return EFI_INVALID_PARAMETER;
  }
  if (EFI_ERROR(Variables.SetResult)) {
    return Variables.SetResult;
  }
  return Variables.FailSet.count(Name) != 0 ? EFI_WRITE_PROTECTED : EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI FakeSetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                                         UINTN DataSize, const VOID *Data) {
  const UINT8 *Bytes = static_cast<const UINT8 *>(Data);
  if (Name != nullptr && Guid != nullptr) {
    Variables.Writes.push_back({Name, *Guid, Attributes, Bytes == nullptr ? BYTES{} : BYTES(Bytes, Bytes + DataSize)});
  }
  EFI_STATUS Status = CheckFakeWrite(Name, Guid, Attributes, DataSize, Data);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  const bool Append = (Attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  if (Append && DataSize == 0) {
    return EFI_SUCCESS;  // nothing to add, and nothing created
  }
  auto Key = std::make_pair(std::u16string(Name), GuidBytes(*Guid));
  auto Existing = Variables.Variables.find(Key);
  if ((Attributes & BsRt) == 0 || (DataSize == 0 && !Append)) {
    if (Existing == Variables.Variables.end()) {
      return EFI_NOT_FOUND;
    }
    Variables.Variables.erase(Existing);
    return EFI_SUCCESS;
  }
  FAKE_VARIABLE Value{Attributes & ~EFI_VARIABLE_APPEND_WRITE, {}};
  if (Append && Existing != Variables.Variables.end()) {
    Value.Data = Existing->second.Data;
  }
  Value.Data.insert(Value.Data.end(), Bytes, Bytes + DataSize);
  Variables.Variables[Key] = std::move(Value);
  return EFI_SUCCESS;
}

// Binds the store into a Runtime Services table and empties it.
inline void BindFakeVariables(EFI_RUNTIME_SERVICES &RuntimeServices) {
  Variables = FAKE_VARIABLE_STORE{};
  RuntimeServices.GetVariable = FakeGetVariable;
  RuntimeServices.SetVariable = FakeSetVariable;
}

}  // namespace variable_test
