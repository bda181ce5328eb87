/*
 * Runs the freestanding forms reader over caller-sized arrays and hands its records on in two
 * shapes. Each entry point reads twice with the same FORM_DEFAULTS interface: without room to
 * learn the counts, then into vectors of that size. FormDefaultsOf goes through
 * ReadFormPackageDefaults, which copies each record into an owning StoreDefaults, and then folds
 * repeated stores together. ReadAllFormDefaults does no merging of its own and leaves the raw
 * records in the caller's room.
 */
#include "emulator/vendor/FormDefaultsReader.h"

#include <algorithm>
#include <cstring>

#include "emulator/support/Guids.h"

namespace emu {
namespace {

// Copies the name and both byte ranges, so the result no longer depends on the reader's arrays.
// Defaults and Covered must each hold Size bytes.
StoreDefaults FromRecord(const FORM_DEFAULTS_STORE &Record) {
  StoreDefaults Store;
  Store.Kind = Record.Kind;
  Store.Guid = Record.Guid;
  Store.Name.assign(Record.Name, Record.Name + Record.NameLength);
  Store.Attributes = Record.Attributes;
  Store.Bytes.assign(Record.Defaults, Record.Defaults + Record.Size);
  Store.Covered.assign(Record.Covered, Record.Covered + Record.Size);
  Store.FormSetGuid = Record.FormSetGuid;
  Store.DefaultedQuestions = Record.DefaultedQuestions;
  return Store;
}

// Kind, size and attributes take no part in the comparison.
bool SameStore(const StoreDefaults &A, const StoreDefaults &B) {
  return A.Name == B.Name && std::memcmp(&A.Guid, &B.Guid, sizeof(EFI_GUID)) == 0;
}

// Adds the defaults of Later that Earlier does not set yet.
void Merge(StoreDefaults &Earlier, const StoreDefaults &Later) {
  // Earlier keeps its size: with 4 bytes there and 6 in Later, only bytes 0 to 3 can be filled.
  const std::size_t Common = std::min(Earlier.Bytes.size(), Later.Bytes.size());
  for (std::size_t Index = 0; Index < Common; Index++) {
    if (Earlier.Covered[Index] == 0 && Later.Covered[Index] != 0) {
      Earlier.Bytes[Index] = Later.Bytes[Index];
      Earlier.Covered[Index] = 1;
    }
  }
  // This is a plain sum, so a question counts even when Earlier had already covered its bytes.
  Earlier.DefaultedQuestions += Later.DefaultedQuestions;
}

}  // namespace

FormPackageDefaults ReadFormPackageDefaults(std::span<const UINT8> Package) {
  FormPackageDefaults Result;
  FORM_DEFAULTS Out;
  InitFormDefaults(&Out, nullptr, 0, nullptr, 0);
  // The first pass counts the room, the second one fills it.
  ReadFormDefaults(Package.data(), Package.size(), &Out);
  // The spare element keeps data() on real storage when a count is zero. Both sizes are taken
  // before Out is initialised again.
  std::vector<FORM_DEFAULTS_STORE> Records(Out.StoresNeeded + 1);
  std::vector<UINT8> Bytes(Out.BytesNeeded + 1);
  InitFormDefaults(&Out, Records.data(), Records.size(), Bytes.data(), Bytes.size());
  Result.Status = ReadFormDefaults(Package.data(), Package.size(), &Out);
  Result.MalformedAt = Out.MalformedAt;
  // Runs whatever Status says, so stores read before a malformed opcode are kept.
  for (UINTN Index = 0; Index < Out.StoreCount; Index++) {
    Result.Stores.push_back(FromRecord(Records[Index]));
  }
  return Result;
}

std::vector<StoreDefaults> FormDefaultsOf(const HiiDatabase &Database, const EFI_GUID *FormSet) {
  std::vector<StoreDefaults> Stores;
  for (const HiiPackageList &List : Database.PackageLists()) {
    for (const HiiPackage &Package : List.Packages) {
      if (Package.Type != EFI_HII_PACKAGE_FORMS) {
        continue;
      }
      // Binding the loop to the Stores member keeps the temporary result alive, and the non-const
      // reference lets a store be moved out.
      for (StoreDefaults &Store : ReadFormPackageDefaults(Package.Bytes).Stores) {
        if (FormSet != nullptr && std::memcmp(&Store.FormSetGuid, FormSet, sizeof(EFI_GUID)) != 0) {
          continue;
        }
        auto Known = std::find_if(Stores.begin(), Stores.end(),
                                  [&](const StoreDefaults &Other) { return SameStore(Other, Store); });
        if (Known == Stores.end()) {
          Stores.push_back(std::move(Store));
        } else {
          Merge(*Known, Store);
        }
      }
    }
  }
  return Stores;
}

namespace {

EFI_STATUS ReadEveryFormsPackage(const HiiDatabase &Database, FORM_DEFAULTS *Out) {
  EFI_STATUS Result = EFI_SUCCESS;
  for (const HiiPackageList &List : Database.PackageLists()) {
    for (const HiiPackage &Package : List.Packages) {
      if (Package.Type != EFI_HII_PACKAGE_FORMS) {
        continue;
      }
      const EFI_STATUS Status = ReadFormDefaults(Package.Bytes.data(), Package.Bytes.size(), Out);
      // Only the first EFI_VOLUME_CORRUPTED is remembered; reading goes on with the next package
      // either way.
      if (Status == EFI_VOLUME_CORRUPTED && Result == EFI_SUCCESS) {
        Result = Status;
      }
    }
  }
  return Result;
}

}  // namespace

EFI_STATUS ReadAllFormDefaults(const HiiDatabase &Database, FormDefaultsRoom *Room) {
  // The first pass counts the room, the second one fills it.
  FORM_DEFAULTS Count;
  InitFormDefaults(&Count, nullptr, 0, nullptr, 0);
  ReadEveryFormsPackage(Database, &Count);
  Room->Stores.assign(Count.StoresNeeded + 1, FORM_DEFAULTS_STORE{});
  Room->Bytes.assign(Count.BytesNeeded + 1, 0);
  // Defaults now works over the two vectors' storage, so they must not be resized while it is in
  // use.
  InitFormDefaults(&Room->Defaults, Room->Stores.data(), Room->Stores.size(), Room->Bytes.data(), Room->Bytes.size());
  return ReadEveryFormsPackage(Database, &Room->Defaults);
}

}  // namespace emu
