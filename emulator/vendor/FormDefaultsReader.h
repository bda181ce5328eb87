// The forms' standard defaults of every variable store, as the emulated
// notebook's services use them: a host adapter over the freestanding
// reader of emulator/services/FormDefaults.h.
//
//   std::vector<emu::StoreDefaults> Stores = emu::FormDefaultsOf(Machine.Hii());
//   emu::FormDefaultsOf(Machine.Hii(), &gSecurityFormSetGuid);  // one form set's stores
//   emu::ReadFormPackageDefaults(PackageBytes, &Result);         // one form package
//
// FormDefaultsOf reads every forms package of every package list in the
// database, in registration order, and gives each store (by GUID and name)
// once: a store that several form sets declare takes its size from the
// first declaration and its defaults from all of them (where two set the
// same byte, the first one read). A package that the reader refuses adds
// what it read before the fault.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "emulator/hii/HiiDatabase.h"
#include "emulator/services/FormDefaults.h"

namespace emu {

struct StoreDefaults {
  UINT8 Kind = FORM_STORE_BUFFER;  // FORM_STORE_BUFFER or FORM_STORE_EFI
  EFI_GUID Guid{};
  std::u16string Name;
  UINT32 Attributes = 0;  // of an EFI store
  std::vector<UINT8> Bytes;    // Size bytes, zeros where no default sets one
  std::vector<UINT8> Covered;  // 1 where a default set the byte
  EFI_GUID FormSetGuid{};      // of the first form set that declares it
  std::size_t DefaultedQuestions = 0;

  bool HasDefaults() const { return DefaultedQuestions != 0; }
};

struct FormPackageDefaults {
  EFI_STATUS Status = EFI_SUCCESS;  // of the reader: EFI_VOLUME_CORRUPTED at a malformed opcode
  std::size_t MalformedAt = 0;      // its offset in the package
  std::vector<StoreDefaults> Stores;
};

// One form package, header included.
FormPackageDefaults ReadFormPackageDefaults(std::span<const UINT8> Package);

// Every store of the database's form packages; with FormSet, only the
// packages of that form set.
std::vector<StoreDefaults> FormDefaultsOf(const HiiDatabase &Database, const EFI_GUID *FormSet = nullptr);

// The freestanding reader's records of every forms package of the
// database, in registration order, over room of their own (the store names
// point into the database's packages): what the shared services of
// emulator/services/ take.
struct FormDefaultsRoom {
  std::vector<FORM_DEFAULTS_STORE> Stores;
  std::vector<UINT8> Bytes;
  FORM_DEFAULTS Defaults{};
};
// The first reader failure of a package (what was read before it stays).
EFI_STATUS ReadAllFormDefaults(const HiiDatabase &Database, FormDefaultsRoom *Room);

}  // namespace emu
