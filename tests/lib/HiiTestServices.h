// Small fakes of the services behind the HII string routines: an HII
// String protocol over an in-memory map of (handle, language, id) -> text,
// an HII Database that lists and exports package lists by GUID, and the
// shared variable store of FakeVariableStore.h. HiiServicesFixture binds
// them, on top of the pool fake of LibServicesFixture, and restores the
// previous bindings on exit.
#pragma once

#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "FakeVariableStore.h"
#include "LibServicesFixture.h"
#include "startup/Setup.h"

namespace hii_test {

inline std::string GuidKey(const EFI_GUID &Guid) {
  return std::string(reinterpret_cast<const char *>(&Guid), sizeof(Guid));
}

// ---------------------------------------------------------------------------
// Variables: the shared fake store.
using variable_test::FAKE_VARIABLE;
using variable_test::FAKE_VARIABLE_STORE;
using variable_test::FakeGetVariable;
using variable_test::FakeSetVariable;
using variable_test::Variables;

// ---------------------------------------------------------------------------
// HII String and HII Database
struct FAKE_PACKAGE_LIST {
  // A made-up number that serves as a key and points to no object.
  EFI_HII_HANDLE Handle;
  EFI_GUID Guid;
  std::string Languages;  // as GetLanguages gives them
  // Makes the size query fail as well as the fill, with the same status as an unknown handle.
  bool ExportFails = false;
};

// One attempt to store a string, recorded by StoreFakeString before it decides whether to accept
// it.
struct FAKE_STRING_CALL {
  bool Created;  // NewString, else SetString
  EFI_HII_HANDLE Handle;
  std::string Language;
  EFI_STRING_ID Id;
  std::u16string Text;
};

// The whole state behind the fake protocols. The protocol functions are plain callbacks without a
// context of their own, so they reach it through the global Hii, which the fixture replaces with a
// fresh one before each test.
struct FAKE_HII {
  std::vector<FAKE_PACKAGE_LIST> Lists;
  std::map<std::tuple<EFI_HII_HANDLE, std::string, EFI_STRING_ID>, std::u16string> Strings;
  // Upper limit for the ids StoreFakeString accepts; FakeNewString hands out the next one above
  // it.
  std::map<EFI_HII_HANDLE, EFI_STRING_ID> LastId;  // the highest id of each list
  std::set<std::string> FailLanguages;             // NewString and SetString fail in these
  bool FailGetLanguages = false;
  // Zero means no fault: ListCalls is raised before the comparison, so the first call is already
  // number 1.
  UINTN FailListCall = 0;  // 1-based ListPackageLists call that fails
  UINTN ListCalls = 0;
  UINTN ExportCalls = 0;
  UINTN ShortExport = 0;   // export size reported for every list, when not 0
  std::vector<FAKE_STRING_CALL> StringCalls;

  // Handles are derived from the position, 0x1010 for the first list and 0x1020 for the second.
  // They are not null, which matters because null ends a handle array, and they stay distinct as
  // long as no list is removed from Lists.
  EFI_HII_HANDLE Add(const EFI_GUID &Guid, const std::string &Languages, EFI_STRING_ID LastStringId = 1200) {
    auto Handle = reinterpret_cast<EFI_HII_HANDLE>(0x1000 + 0x10 * (Lists.size() + 1));
    Lists.push_back({Handle, Guid, Languages});
    LastId[Handle] = LastStringId;
    return Handle;
  }
  // The pointer leads into the vector, so a later Add may invalidate it.
  FAKE_PACKAGE_LIST *Find(EFI_HII_HANDLE Handle) {
    for (auto &List : Lists) {
      if (List.Handle == Handle) {
        return &List;
      }
    }
    return nullptr;
  }
  // Places a text directly, without checking the handle, the language or the id, and without
  // recording a call.
  void Put(EFI_HII_HANDLE Handle, const std::string &Language, EFI_STRING_ID Id, const std::u16string &Text) {
    Strings[{Handle, Language, Id}] = Text;
  }
  std::optional<std::u16string> Text(EFI_HII_HANDLE Handle, const std::string &Language, EFI_STRING_ID Id) const {
    auto Found = Strings.find({Handle, Language, Id});
    if (Found == Strings.end()) {
      return std::nullopt;
    }
    return Found->second;
  }
  // Compares whole entries, with no prefix matching, so code under test must pass a language
  // exactly as the list spells it.
  bool HasLanguage(EFI_HII_HANDLE Handle, const std::string &Language) {
    FAKE_PACKAGE_LIST *List = Find(Handle);
    if (List == nullptr) {
      return false;
    }
    size_t Start = 0;
    // The bound includes the size itself, so the empty entry after a trailing semicolon is seen
    // too. "en-US;;fr-FR;" is 13 long and gives "en-US", "", "fr-FR" and, from Start 13, "" again;
    // Start then becomes 14 and the loop ends.
    while (Start <= List->Languages.size()) {
      size_t End = List->Languages.find(';', Start);
      if (End == std::string::npos) {
        End = List->Languages.size();
      }
      if (List->Languages.substr(Start, End - Start) == Language) {
        return true;
      }
      Start = End + 1;
    }
    return false;
  }
};

inline FAKE_HII Hii;

inline EFI_STATUS EFIAPI FakeGetLanguages(const EFI_HII_STRING_PROTOCOL *, EFI_HII_HANDLE Handle, CHAR8 *Languages,
                                          UINTN *Size) {
  FAKE_PACKAGE_LIST *List = Hii.Find(Handle);
  if (Hii.FailGetLanguages || List == nullptr) {
    return EFI_NOT_FOUND;
  }
  // One byte more than the text, for the terminating zero.
  UINTN Needed = List->Languages.size() + 1;
  if (*Size < Needed) {
    *Size = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  // On success *Size stays as the caller passed it.
  std::memcpy(Languages, List->Languages.c_str(), Needed);
  return EFI_SUCCESS;
}

// The language is checked before the id, so an unknown handle also ends in EFI_INVALID_LANGUAGE,
// and a known language without this string in EFI_NOT_FOUND.
inline EFI_STATUS EFIAPI FakeGetString(const EFI_HII_STRING_PROTOCOL *, const CHAR8 *Language, EFI_HII_HANDLE Handle,
                                       EFI_STRING_ID Id, EFI_STRING String, UINTN *Size, EFI_FONT_INFO **) {
  if (!Hii.HasLanguage(Handle, Language)) {
    return EFI_INVALID_LANGUAGE;
  }
  auto Text = Hii.Text(Handle, Language, Id);
  if (!Text) {
    return EFI_NOT_FOUND;
  }
  // Counted in bytes with the terminator: "Hello" needs 12.
  UINTN Needed = (Text->size() + 1) * sizeof(CHAR16);
  if (*Size < Needed) {
    *Size = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(String, Text->c_str(), Needed);
  *Size = Needed;
  return EFI_SUCCESS;
}

// Common part of NewString and SetString. The call is recorded first, so tests also see the
// attempts that are refused.
inline EFI_STATUS StoreFakeString(bool Created, EFI_HII_HANDLE Handle, EFI_STRING_ID Id, const CHAR8 *Language,
                                  const CHAR16 *Text) {
  Hii.StringCalls.push_back({Created, Handle, Language, Id, Text});
  if (Hii.FailLanguages.count(Language) != 0) {
    return EFI_OUT_OF_RESOURCES;
  }
  // HasLanguage is false for an unknown handle and is tested first, so LastId is not given an
  // entry for a handle that Add did not create.
  if (!Hii.HasLanguage(Handle, Language) || Id == 0 || Id > Hii.LastId[Handle]) {
    return EFI_NOT_FOUND;
  }
  Hii.Put(Handle, Language, Id, Text);
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI FakeNewString(const EFI_HII_STRING_PROTOCOL *, EFI_HII_HANDLE Handle, EFI_STRING_ID *Id,
                                       const CHAR8 *Language, const CHAR16 *, const EFI_STRING Text,
                                       const EFI_FONT_INFO *) {
  if (Hii.Find(Handle) == nullptr) {
    return EFI_NOT_FOUND;
  }
  // The limit has to rise before the store, since StoreFakeString refuses ids above it. With 1149
  // as the highest id, 1150 would otherwise be rejected.
  EFI_STRING_ID NewId = Hii.LastId[Handle] + 1;
  Hii.LastId[Handle] = NewId;
  EFI_STATUS Status = StoreFakeString(true, Handle, NewId, Language, Text);
  if (EFI_ERROR(Status)) {
    // Takes the id back after a failure, so the next new string gets the same number; *Id is left
    // unwritten.
    Hii.LastId[Handle]--;
    return Status;
  }
  *Id = NewId;
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI FakeSetString(const EFI_HII_STRING_PROTOCOL *, EFI_HII_HANDLE Handle, EFI_STRING_ID Id,
                                       const CHAR8 *Language, const EFI_STRING Text, const EFI_FONT_INFO *) {
  return StoreFakeString(false, Handle, Id, Language, Text);
}

inline EFI_STATUS EFIAPI FakeListPackageLists(const EFI_HII_DATABASE_PROTOCOL *, UINT8 PackageType,
                                              const EFI_GUID *PackageGuid, UINTN *Length, EFI_HII_HANDLE *Handles) {
  // Size queries count as well, so one complete listing adds two.
  Hii.ListCalls++;
  if (Hii.ListCalls == Hii.FailListCall) {
    return EFI_DEVICE_ERROR;
  }
  // Listing by type or GUID is refused, which obliges the code under test to ask for everything
  // and filter by itself.
  if (PackageType != EFI_HII_PACKAGE_TYPE_ALL || PackageGuid != nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Hii.Lists.empty()) {
    return EFI_NOT_FOUND;
  }
  // The length is in bytes and not in handles.
  UINTN Needed = Hii.Lists.size() * sizeof(EFI_HII_HANDLE);
  if (*Length < Needed) {
    *Length = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  for (size_t Index = 0; Index < Hii.Lists.size(); Index++) {
    Handles[Index] = Hii.Lists[Index].Handle;
  }
  *Length = Needed;
  return EFI_SUCCESS;
}

// A list exports as its header and the end package.
inline EFI_STATUS EFIAPI FakeExportPackageLists(const EFI_HII_DATABASE_PROTOCOL *, EFI_HII_HANDLE Handle,
                                                UINTN *Size, EFI_HII_PACKAGE_LIST_HEADER *Buffer) {
  // Counted before any check, so size queries and failed exports are included.
  Hii.ExportCalls++;
  FAKE_PACKAGE_LIST *List = Hii.Find(Handle);
  if (List == nullptr || List->ExportFails) {
    return EFI_NOT_FOUND;
  }
  // ShortExport replaces the honest size of 24 in the query and in the fill.
  UINTN Needed = Hii.ShortExport != 0 ? Hii.ShortExport : sizeof(EFI_HII_PACKAGE_LIST_HEADER) + 4;
  if (*Size < Needed) {
    *Size = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::vector<UINT8> Bytes(sizeof(EFI_HII_PACKAGE_LIST_HEADER) + 4, 0);
  std::memcpy(Bytes.data(), &List->Guid, sizeof(EFI_GUID));
  UINT32 Length = (UINT32)Bytes.size();
  // The list's total length, 24, follows directly after the 16 bytes of the GUID.
  std::memcpy(Bytes.data() + 16, &Length, 4);
  // The end package is a bare header of 4 bytes: its length in the low 24 bits, and its type in
  // the top byte, at offset 23.
  Bytes[20] = 4;
  Bytes[23] = EFI_HII_PACKAGE_END;
  // Copies no more than was announced and no more than exists: a ShortExport of 8 hands out half
  // of the GUID.
  std::memcpy(Buffer, Bytes.data(), std::min<size_t>(Needed, Bytes.size()));
  *Size = Needed;
  return EFI_SUCCESS;
}

// Takes a pool string from the code under test, frees it, and gives its
// text; nullopt for none.
inline std::optional<std::u16string> Take(CHAR16 *Text) {
  // None and an empty string stay different results.
  if (Text == nullptr) {
    return std::nullopt;
  }
  // The copy must be made before the buffer goes back to the pool.
  std::u16string Copy(Text);
  lib_test::FakeFreePool(Text);
  return Copy;
}

inline std::optional<std::string> Take(CHAR8 *Text) {
  if (Text == nullptr) {
    return std::nullopt;
  }
  std::string Copy(Text);
  lib_test::FakeFreePool(Text);
  return Copy;
}

// Derived fixtures must call this SetUp before they add lists or strings, because it empties Hii
// and the variable store.
class HiiServicesFixture : public lib_test::LibServicesFixture {
 protected:
  void SetUp() override {
    LibServicesFixture::SetUp();
    variable_test::BindFakeVariables(RuntimeServices);
    Hii = FAKE_HII{};
    StringProtocol.NewString = FakeNewString;
    StringProtocol.GetString = FakeGetString;
    StringProtocol.SetString = FakeSetString;
    StringProtocol.GetLanguages = FakeGetLanguages;
    DatabaseProtocol.ListPackageLists = FakeListPackageLists;
    DatabaseProtocol.ExportPackageLists = FakeExportPackageLists;
    // Saved before the globals are redirected, so TearDown can put back what was bound earlier.
    SavedString = gHiiString;
    SavedDatabase = gHiiDatabase;
    gHiiString = &StringProtocol;
    gHiiDatabase = &DatabaseProtocol;
  }

  void TearDown() override {
    // The protocols are members of the fixture, so the globals must stop pointing at them before
    // the object is destroyed.
    gHiiString = SavedString;
    gHiiDatabase = SavedDatabase;
    LibServicesFixture::TearDown();
  }

  // Value-initialised, so the functions that SetUp does not bind stay null.
  EFI_HII_STRING_PROTOCOL StringProtocol{};
  EFI_HII_DATABASE_PROTOCOL DatabaseProtocol{};

 private:
  EFI_HII_STRING_PROTOCOL *SavedString = nullptr;
  EFI_HII_DATABASE_PROTOCOL *SavedDatabase = nullptr;
};

}  // namespace hii_test
