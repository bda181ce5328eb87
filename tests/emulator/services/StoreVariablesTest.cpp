// Creating the Setup stores' variables at a first boot: on the booted
// notebook every store of the published forms gets a variable of its size
// with the forms' defaults, the volatile ones stay volatile and what exists
// stays; and on small hand-made store lists, the merge of a store declared
// twice and the failures that must not stop the others.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "emulator/machine/Machine.h"
#include "emulator/services/StoreVariables.h"
#include "emulator/vendor/FormDefaultsReader.h"
#include "emulator/vendor/StoreVariablesAdapter.h"
#include "platform/SetupProtocols.h"

namespace {

// Tests CreateMissingStoreVariables at two levels: through the emulator's wrapper on a booted
// machine, and directly on small lists with a fake variable service. The booted test takes a
// snapshot of the existing variables, runs the creation, and compares each store with the snapshot
// or with its form defaults. The rules tests build a FORM_DEFAULTS with StoreList and read the
// outcome from FakeVariables. That fake keeps static state, so the fixture clears it before each
// test.
constexpr UINT32 kNonVolatile = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                EFI_VARIABLE_RUNTIME_ACCESS;

// The table's names are narrow strings and are widened character by character to compare with
// UTF-16, which is right for ASCII names. The GUID plays no part.
bool IsVolatileName(const std::u16string &Name) {
  for (UINTN Row = 0; Row < SetupVolatileStoreCount; Row++) {
    const std::string Text = SetupVolatileStores[Row];
    if (Name == std::u16string(Text.begin(), Text.end())) {
      return true;
    }
  }
  return false;
}

class BootedStoreVariablesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(EFI_SUCCESS, Machine.Boot()); }
  emu::Machine Machine;
};

TEST_F(BootedStoreVariablesTest, EveryStoreGetsItsDefaultsAndTheDriversOwnVariablesStay) {
  // A store saved before, with a value of its own and another size.
  const std::u16string Saved = u"BiosRollback";
  // Preset before the snapshot below, so this store counts as existing and its two bytes must
  // survive.
  ASSERT_EQ(EFI_SUCCESS, Machine.Variables().Preset(Saved, gSetupVariableGuid, kNonVolatile, std::vector<UINT8>{7, 7}));
  std::map<std::u16string, std::vector<UINT8>> Before;
  // The snapshot has to be taken before the creation runs, as afterwards old and new variables
  // could not be told apart. The data is copied, so later writes cannot change it.
  for (const emu::StoreDefaults &Store : emu::FormDefaultsOf(Machine.Hii())) {
    if (const emu::Variable *Existing = Machine.Variables().Find(Store.Name, Store.Guid)) {
      Before[Store.Name] = Existing->Data;
    }
  }
  ASSERT_FALSE(Before.empty()) << "the driver's start-up writes some stores";

  std::size_t Created = 0;
  ASSERT_EQ(EFI_SUCCESS, emu::CreateMissingStoreVariables(Machine.Hii(), *Machine.RuntimeServices(), &Created));

  const std::vector<emu::StoreDefaults> Stores = emu::FormDefaultsOf(Machine.Hii());
  // Each store either had a variable before or got one now, so the two counts add up to the number
  // of stores.
  EXPECT_EQ(Stores.size(), Before.size() + Created);
  for (const emu::StoreDefaults &Store : Stores) {
    const std::string Name(Store.Name.begin(), Store.Name.end());
    SCOPED_TRACE(Name);
    const emu::Variable *Variable = Machine.Variables().Find(Store.Name, Store.Guid);
    ASSERT_NE(Variable, nullptr);
    // An existing variable keeps its bytes even where they differ from the form defaults in value
    // or size.
    if (Before.count(Store.Name) != 0) {
      EXPECT_EQ(Variable->Data, Before[Store.Name]);
      continue;
    }
    EXPECT_EQ(Variable->Data, Store.Bytes);
    EXPECT_EQ(Variable->Attributes, IsVolatileName(Store.Name) ? STORE_VOLATILE_ATTRIBUTES : kNonVolatile);
  }
  EXPECT_EQ((std::vector<UINT8>{7, 7}), Machine.Variables().Find(Saved, gSetupVariableGuid)->Data);

  // A second boot of the same NVRAM finds them all.
  EXPECT_EQ(EFI_SUCCESS, emu::CreateMissingStoreVariables(Machine.Hii(), *Machine.RuntimeServices(), &Created));
  // Created still held the first run's count, so the zero also shows that the call resets it.
  EXPECT_EQ(0u, Created);
}

// A fake variable service over a map, for the hand-made store lists.
struct FakeVariables {
  struct Entry {
    UINT32 Attributes;
    std::vector<UINT8> Data;
  };
  static inline std::map<std::u16string, Entry> Stored;
  static inline std::u16string Unreadable;  // GetVariable answers EFI_DEVICE_ERROR
  static inline std::u16string Refused;     // SetVariable answers EFI_WRITE_PROTECTED

  // Gives an existing variable's size but never its data, whatever room the caller offers. That is
  // enough for a caller that only asks whether the variable exists.
  static EFI_STATUS EFIAPI Get(const CHAR16 *Name, const EFI_GUID *, UINT32 *, UINTN *Size, VOID *) {
    if (Name == Unreadable) {
      return EFI_DEVICE_ERROR;
    }
    auto Found = Stored.find(Name);
    if (Found == Stored.end()) {
      return EFI_NOT_FOUND;
    }
    *Size = Found->second.Data.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  static EFI_STATUS EFIAPI Set(const CHAR16 *Name, const EFI_GUID *, UINT32 Attributes, UINTN Size, const VOID *Data) {
    if (Name == Refused) {
      return EFI_WRITE_PROTECTED;
    }
    // Copies the data, so an entry stays valid after the caller's buffer is gone. Size zero would
    // store an empty entry here, not delete one.
    Stored[Name] = {Attributes, std::vector<UINT8>((const UINT8 *)Data, (const UINT8 *)Data + Size)};
    return EFI_SUCCESS;
  }
};

// Records over the caller's room, as the reader leaves them.
struct StoreList {
  std::vector<FORM_DEFAULTS_STORE> Records;
  std::vector<std::vector<UINT8>> Defaults, Covered;
  std::vector<std::string> Names;

  // Bytes holds the default values and Set marks with 1 the bytes that have a default. Both need
  // the same length, because Finish records only the size of Bytes.
  void Add(const std::string &Name, std::vector<UINT8> Bytes, std::vector<UINT8> Set) {
    Names.push_back(Name);
    Defaults.push_back(std::move(Bytes));
    Covered.push_back(std::move(Set));
  }
  // The records point into Names, Defaults and Covered, so call this after the last Add and keep
  // the list alive while the result is in use. A later Add could move the strings and leave the
  // pointers dangling.
  FORM_DEFAULTS Finish() {
    Records.resize(Names.size());
    for (std::size_t Index = 0; Index < Names.size(); Index++) {
      Records[Index] = FORM_DEFAULTS_STORE{FORM_STORE_BUFFER, (EFI_VARSTORE_ID)Index, gSetupVariableGuid, 0,
                                           (UINT16)Defaults[Index].size(), Names[Index].c_str(), Names[Index].size(),
                                           gMainFormSetGuid, Defaults[Index].data(), Covered[Index].data(), 1};
    }
    FORM_DEFAULTS Out{};
    Out.Stores = Records.data();
    Out.StoreCount = Out.StoreCapacity = Records.size();
    return Out;
  }
};

class StoreVariablesRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeVariables::Stored.clear();
    FakeVariables::Unreadable.clear();
    FakeVariables::Refused.clear();
  }
  STORE_VARIABLE_ACCESS Access{FakeVariables::Get, FakeVariables::Set, kNonVolatile};
};

TEST_F(StoreVariablesRulesTest, AStoreDeclaredTwiceIsWrittenOnceWithBothDefaultsTheFirstWinning) {
  StoreList List;
  List.Add("Shared", {1, 0, 0}, {1, 0, 0});
  List.Add("Other", {5}, {1});
  // Byte 0 has a default in both, so the first one's 1 beats 9. Byte 1 has one only here and
  // becomes 2, byte 2 has none and stays 0, and byte 3 lies past the first declaration's size of 3
  // and is dropped. The result is {1, 2, 0}.
  List.Add("Shared", {9, 2, 0, 4}, {1, 1, 0, 1});  // a longer second declaration: its size is not taken
  FORM_DEFAULTS Defaults = List.Finish();
  UINTN Created = 0;
  ASSERT_EQ(EFI_SUCCESS, CreateMissingStoreVariables(&Defaults, &Access, &Created));
  EXPECT_EQ(2u, Created);
  EXPECT_EQ((std::vector<UINT8>{1, 2, 0}), FakeVariables::Stored[u"Shared"].Data);
  EXPECT_EQ((std::vector<UINT8>{5}), FakeVariables::Stored[u"Other"].Data);
}

TEST_F(StoreVariablesRulesTest, FailuresLeaveThatStoreAloneAndTheOthersAreStillWritten) {
  StoreList List;
  List.Add("Unreadable", {1}, {1});
  List.Add("Refused", {2}, {1});
  // One character longer than the longest name allowed, so this store is skipped.
  List.Add(std::string(STORE_VARIABLE_NAME_MAX + 1, 'N'), {3}, {1});
  // None of its bytes has a default, yet it is still created, as zeros. Its name is in the
  // volatile list, so it also shows that the access's own attributes give way.
  List.Add("KqCpuFlags", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0});
  List.Add("Written", {4}, {1});
  FakeVariables::Unreadable = u"Unreadable";
  FakeVariables::Refused = u"Refused";
  FORM_DEFAULTS Defaults = List.Finish();
  UINTN Created = 0;
  // The refused write's status comes back although later stores were written. The two created are
  // KqCpuFlags and Written. A read error is no proof that a variable is absent, so Unreadable is
  // not written over.
  EXPECT_EQ(EFI_WRITE_PROTECTED, CreateMissingStoreVariables(&Defaults, &Access, &Created));
  EXPECT_EQ(2u, Created);
  EXPECT_EQ(0u, FakeVariables::Stored.count(u"Unreadable"));
  EXPECT_EQ(0u, FakeVariables::Stored.count(u"Refused"));
  EXPECT_EQ(STORE_VOLATILE_ATTRIBUTES, FakeVariables::Stored[u"KqCpuFlags"].Attributes);
  EXPECT_EQ(kNonVolatile, FakeVariables::Stored[u"Written"].Attributes);
  EXPECT_EQ(EFI_INVALID_PARAMETER, CreateMissingStoreVariables(nullptr, &Access, &Created));
  EXPECT_EQ(EFI_INVALID_PARAMETER, CreateMissingStoreVariables(&Defaults, nullptr, &Created));
}

}  // namespace
