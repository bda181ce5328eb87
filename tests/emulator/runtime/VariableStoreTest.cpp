// The emulated variable store's UEFI semantics, in memory: writes and their
// attribute rules, reads with the size protocol, enumeration, storage
// accounting, reset, presets and the injected write faults. The NVRAM file
// has tests of its own (NvramFileTest.cpp).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "emulator/runtime/VariableStore.h"

namespace {

using emu::Variable;
using emu::VariableStore;
typedef std::vector<UINT8> BYTES;

constexpr UINT32 NV = EFI_VARIABLE_NON_VOLATILE;
constexpr UINT32 BS = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 RT = EFI_VARIABLE_RUNTIME_ACCESS;
// Modifies a single write and is not a stored attribute: appending with NV | BS | APPEND leaves a
// variable whose attributes are NV | BS.
constexpr UINT32 APPEND = EFI_VARIABLE_APPEND_WRITE;

// A variable is identified by name and GUID together; the second GUID lets the tests use one name
// for two separate variables.
constexpr EFI_GUID kGuidA = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID kGuidB = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {8, 7, 6, 5, 4, 3, 2, 1}};

// Attributes and contents of a variable, used for the state before a call and the state expected
// after it.
struct StoredValue {
  UINT32 Attributes;
  BYTES Data;
};

// ---------------------------------------------------------------------------
// SetVariable: one call on a store that holds at most variable "V" of
// kGuidA beforehand, and what "V" is afterwards.
struct SetCase {
  const char *Name;
  // When empty, the case starts with no variable at all.
  std::optional<StoredValue> Before;
  const CHAR16 *CallName;
  const EFI_GUID *Guid;
  UINT32 Attributes;
  BYTES Data;
  // Passes a null pointer while the size still comes from Data, so {7, 7} with this flag means two
  // bytes at a null address.
  bool NullData;
  EFI_STATUS Expected;
  // Describes "V" under kGuidA whatever name and GUID the call used. A write under kGuidB
  // therefore expects the old value here; empty means that the variable must be absent.
  std::optional<StoredValue> After;
};

const StoredValue kOld = {NV | BS, {1, 2}};

TEST(VariableStore, SetVariableRules) {
  // Deletion has two forms, zero size without APPEND or zero attributes, and the second deletes
  // even when data is given. With APPEND, zero size succeeds and changes nothing. Otherwise the
  // attributes, APPEND aside, must equal the stored ones: NV alone on an NV | BS variable is an
  // error, not a deletion. Refused calls leave the old value whole.
  const SetCase Cases[] = {
      {"create volatile", {}, u"V", &kGuidA, BS, {7}, false, EFI_SUCCESS, StoredValue{BS, {7}}},
      {"create NV+BS+RT", {}, u"V", &kGuidA, NV | BS | RT, {7, 8}, false, EFI_SUCCESS,
       StoredValue{NV | BS | RT, {7, 8}}},
      {"RT without BS", {}, u"V", &kGuidA, RT, {7}, false, EFI_INVALID_PARAMETER, {}},
      {"NV+RT without BS", {}, u"V", &kGuidA, NV | RT, {7}, false, EFI_INVALID_PARAMETER, {}},
      {"authenticated write", {}, u"V", &kGuidA, NV | BS | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS,
       {7}, false, EFI_UNSUPPORTED, {}},
      {"time-based authenticated write", {}, u"V", &kGuidA,
       NV | BS | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS, {7}, false, EFI_UNSUPPORTED, {}},
      {"hardware error record", {}, u"V", &kGuidA, NV | BS | RT | EFI_VARIABLE_HARDWARE_ERROR_RECORD,
       {7}, false, EFI_UNSUPPORTED, {}},
      {"unknown attribute bit", {}, u"V", &kGuidA, BS | 0x100, {7}, false, EFI_INVALID_PARAMETER, {}},
      {"null name", {}, nullptr, &kGuidA, BS, {7}, false, EFI_INVALID_PARAMETER, {}},
      {"empty name", {}, u"", &kGuidA, BS, {7}, false, EFI_INVALID_PARAMETER, {}},
      {"null GUID", {}, u"V", nullptr, BS, {7}, false, EFI_INVALID_PARAMETER, {}},
      {"null data with a size", {}, u"V", &kGuidA, BS, {7, 7}, true, EFI_INVALID_PARAMETER, {}},
      {"overwrite, same attributes", kOld, u"V", &kGuidA, NV | BS, {9}, false, EFI_SUCCESS,
       StoredValue{NV | BS, {9}}},
      {"overwrite, other attributes", kOld, u"V", &kGuidA, BS, {9}, false, EFI_INVALID_PARAMETER, kOld},
      {"overwrite, RT added", kOld, u"V", &kGuidA, NV | BS | RT, {9}, false, EFI_INVALID_PARAMETER, kOld},
      {"other GUID is another variable", kOld, u"V", &kGuidB, BS, {9}, false, EFI_SUCCESS, kOld},
      {"zero size deletes", kOld, u"V", &kGuidA, NV | BS, {}, false, EFI_SUCCESS, {}},
      {"zero size with null data deletes", kOld, u"V", &kGuidA, NV | BS, {}, true, EFI_SUCCESS, {}},
      {"zero attributes delete", kOld, u"V", &kGuidA, 0, {9}, false, EFI_SUCCESS, {}},
      {"no access attribute, other attributes", kOld, u"V", &kGuidA, NV, {9}, false,
       EFI_INVALID_PARAMETER, kOld},
      {"delete of a missing variable", {}, u"V", &kGuidA, BS, {}, false, EFI_NOT_FOUND, {}},
      {"zero attributes on a missing variable", {}, u"V", &kGuidA, 0, {}, false, EFI_NOT_FOUND, {}},
      {"append", kOld, u"V", &kGuidA, NV | BS | APPEND, {3, 4}, false, EFI_SUCCESS,
       StoredValue{NV | BS, {1, 2, 3, 4}}},
      {"append creates", {}, u"V", &kGuidA, BS | APPEND, {3}, false, EFI_SUCCESS, StoredValue{BS, {3}}},
      {"append of nothing changes nothing", kOld, u"V", &kGuidA, NV | BS | APPEND, {}, false,
       EFI_SUCCESS, kOld},
      {"append, other attributes", kOld, u"V", &kGuidA, BS | APPEND, {3}, false, EFI_INVALID_PARAMETER,
       kOld},
      {"larger than a variable may be", {}, u"V", &kGuidA, BS, BYTES(64 * 1024), false,
       EFI_OUT_OF_RESOURCES, {}},
  };
  for (const SetCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // A new store for each case keeps one case's writes out of the next.
    VariableStore Store;
    if (Case.Before) {
      // Preset sets up the old value so that the starting state does not depend on SetVariable,
      // the call under test.
      ASSERT_EQ(EFI_SUCCESS, Store.Preset(u"V", kGuidA, Case.Before->Attributes, Case.Before->Data));
    }
    // An empty vector's data() may or may not be null, so the plain zero-size case does not fix
    // the pointer; the case with NullData does.
    EXPECT_EQ(Case.Expected, Store.SetVariable(Case.CallName, Case.Guid, Case.Attributes,
                                               Case.Data.size(), Case.NullData ? nullptr : Case.Data.data()));
    const Variable *After = Store.Find(u"V", kGuidA);
    // Presence must agree before the contents are compared. This assertion ends the test on a
    // mismatch, so Case.After is known to hold a value when it is dereferenced below.
    ASSERT_EQ(Case.After.has_value(), After != nullptr);
    if (After != nullptr) {
      EXPECT_EQ(Case.After->Attributes, After->Attributes);
      EXPECT_EQ(Case.After->Data, After->Data);
    }
  }
}

// ---------------------------------------------------------------------------
// GetVariable on a store holding "V" = {1, 2, 3}, NV+BS, under kGuidA.
struct GetCase {
  const char *Name;
  const CHAR16 *CallName;
  const EFI_GUID *Guid;
  // Passes no size pointer; the local Size then has to keep SizeIn.
  bool NullSize;
  UINTN SizeIn;
  bool NullData;
  EFI_STATUS Expected;
  // The stored length after success or a too-small buffer, and the caller's own value after the
  // other errors.
  UINTN SizeOut;
  // True also for EFI_BUFFER_TOO_SMALL: a size query reports the attributes even though it copies
  // no data.
  bool AttributesOut;
  BYTES DataOut;  // the caller's 4-byte buffer afterwards
};

TEST(VariableStore, GetVariableSizeProtocol) {
  // The filler differs from the stored bytes 1, 2 and 3, so both a partial copy and a write past
  // the value's end would show.
  const BYTES Untouched = {0xEE, 0xEE, 0xEE, 0xEE};
  // With "buffer one short" the caller offers 2 bytes for a value of 3: Size becomes 3, the
  // attributes are written and the buffer keeps its filler. An empty name is merely not found
  // here, whereas SetVariable refuses it as an invalid parameter.
  const GetCase Cases[] = {
      {"exact size", u"V", &kGuidA, false, 3, false, EFI_SUCCESS, 3, true, {1, 2, 3, 0xEE}},
      {"larger buffer, size shrinks", u"V", &kGuidA, false, 4, false, EFI_SUCCESS, 3, true,
       {1, 2, 3, 0xEE}},
      {"size query with no buffer", u"V", &kGuidA, false, 0, true, EFI_BUFFER_TOO_SMALL, 3, true,
       Untouched},
      {"buffer one short", u"V", &kGuidA, false, 2, false, EFI_BUFFER_TOO_SMALL, 3, true, Untouched},
      {"null data with a size that fits", u"V", &kGuidA, false, 3, true, EFI_INVALID_PARAMETER, 3,
       false, Untouched},
      {"unknown name", u"W", &kGuidA, false, 4, false, EFI_NOT_FOUND, 4, false, Untouched},
      {"name under another GUID", u"V", &kGuidB, false, 4, false, EFI_NOT_FOUND, 4, false, Untouched},
      {"empty name", u"", &kGuidA, false, 4, false, EFI_NOT_FOUND, 4, false, Untouched},
      {"null name", nullptr, &kGuidA, false, 4, false, EFI_INVALID_PARAMETER, 4, false, Untouched},
      {"null GUID", u"V", nullptr, false, 4, false, EFI_INVALID_PARAMETER, 4, false, Untouched},
      {"null size", u"V", &kGuidA, true, 4, false, EFI_INVALID_PARAMETER, 4, false, Untouched},
  };
  // One store serves all cases, because reading is expected to leave it unchanged.
  VariableStore Store;
  ASSERT_EQ(EFI_SUCCESS, Store.Preset(u"V", kGuidA, NV | BS, BYTES{1, 2, 3}));
  for (const GetCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    BYTES Buffer = Untouched;
    UINTN Size = Case.SizeIn;
    // A marker other than NV | BS, so the test can tell whether the call wrote the attributes.
    UINT32 Attributes = 0xDEAD;
    EXPECT_EQ(Case.Expected, Store.GetVariable(Case.CallName, Case.Guid, &Attributes,
                                               Case.NullSize ? nullptr : &Size,
                                               Case.NullData ? nullptr : Buffer.data()));
    EXPECT_EQ(Case.SizeOut, Size);
    EXPECT_EQ(Case.AttributesOut ? NV | BS : 0xDEAD, Attributes);
    EXPECT_EQ(Case.DataOut, Buffer);
  }
}

TEST(VariableStore, GetVariableWithoutAttributesPointer) {
  VariableStore Store;
  ASSERT_EQ(EFI_SUCCESS, Store.Preset(u"V", kGuidA, BS, BYTES{5}));
  UINT8 Value = 0;
  UINTN Size = 1;
  // The attributes pointer is optional, unlike the size pointer.
  EXPECT_EQ(EFI_SUCCESS, Store.GetVariable(u"V", &kGuidA, nullptr, &Size, &Value));
  EXPECT_EQ(5, Value);
}

// ---------------------------------------------------------------------------
// GetNextVariableName

// Every (name, GUID) that the enumeration gives, from an empty name on.
std::vector<std::pair<std::u16string, EFI_GUID>> Enumerate(const VariableStore &Store) {
  std::vector<std::pair<std::u16string, EFI_GUID>> Seen;
  // Name and Guid carry the position from one call to the next: each call reads the variable last
  // returned and overwrites it with its successor. The empty name asks for the first one.
  CHAR16 Name[64] = {0};
  EFI_GUID Guid{};
  // The bound ends the loop even if the enumeration never reports its end, so a fault there fails
  // the test instead of hanging it.
  for (int Guard = 0; Guard < 100; Guard++) {
    // Must be reset on each round, because the call replaces it with the length of the name
    // returned. After "Zeta" it would hold 10, too little for "Alpha", which needs 12.
    UINTN Size = sizeof(Name);
    EFI_STATUS Status = Store.GetNextVariableName(&Size, Name, &Guid);
    if (Status == EFI_NOT_FOUND) {
      break;
    }
    EXPECT_EQ(EFI_SUCCESS, Status);
    // The size returned is in bytes and includes the terminator: "Zeta" gives (4 + 1) * 2 = 10.
    EXPECT_EQ((std::u16string(Name).size() + 1) * sizeof(CHAR16), Size);
    Seen.emplace_back(Name, Guid);
  }
  return Seen;
}

TEST(VariableStore, EnumerationInCreationOrder) {
  VariableStore Store;
  ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"Zeta", &kGuidA, BS, 1, "z"));
  ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"Alpha", &kGuidB, NV | BS, 1, "a"));
  ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"Alpha", &kGuidA, BS, 1, "a"));
  ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"Zeta", &kGuidA, BS, 2, "zz"));  // keeps its place

  // The order is that of creation, not of name or GUID: "Zeta" stays first, and the two "Alpha"
  // entries follow as they were written.
  auto Seen = Enumerate(Store);
  ASSERT_EQ(3u, Seen.size());
  EXPECT_EQ(u"Zeta", Seen[0].first);
  EXPECT_TRUE(GuidEquals(kGuidA, Seen[0].second));
  EXPECT_EQ(u"Alpha", Seen[1].first);
  EXPECT_TRUE(GuidEquals(kGuidB, Seen[1].second));
  EXPECT_EQ(u"Alpha", Seen[2].first);
  EXPECT_TRUE(GuidEquals(kGuidA, Seen[2].second));

  // Deletes the middle entry through zero attributes. The entries around it keep their order, so
  // the "Alpha" of kGuidA moves up to index 1.
  ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"Alpha", &kGuidB, 0, 0, nullptr));
  Seen = Enumerate(Store);
  ASSERT_EQ(2u, Seen.size());
  EXPECT_EQ(u"Alpha", Seen[1].first);
  EXPECT_TRUE(GuidEquals(kGuidA, Seen[1].second));
}

TEST(VariableStore, EnumerationOfAnEmptyStore) {
  VariableStore Store;
  CHAR16 Name[4] = {0};
  UINTN Size = sizeof(Name);
  EFI_GUID Guid{};
  // An empty name is a request to start, so an empty store answers that there is no next variable
  // and not that the name is invalid.
  EXPECT_EQ(EFI_NOT_FOUND, Store.GetNextVariableName(&Size, Name, &Guid));
}

struct NextCase {
  const char *Name;
  std::u16string Current;  // the name in the caller's buffer
  // Not null in any case, because the loop copies the GUID it points to; a null argument is
  // requested through NullGuid.
  const EFI_GUID *Guid;
  // The size claimed to the call, which may be less than the real buffer of 32 characters, or 64
  // bytes.
  UINTN SizeIn;
  bool NullSize, NullName, NullGuid;
  EFI_STATUS Expected;
  UINTN SizeOut;
  std::u16string NameOut;  // the buffer's string afterwards
};

TEST(VariableStore, EnumerationArguments) {
  // Store: "First", then "LongerName" under kGuidB.
  const UINTN LongerBytes = sizeof(u"LongerName");  // 22, terminator included
  // A buffer of 22 - 2 = 20 bytes is too small for "LongerName": Size reports 22 and the buffer
  // still says "First", so the caller can retry from the same place. A size of 4 covers only the
  // two characters "Fi" and no terminator, so the current name itself is refused.
  const NextCase Cases[] = {
      {"next after First", u"First", &kGuidA, 64, false, false, false, EFI_SUCCESS, LongerBytes,
       u"LongerName"},
      {"buffer too small for the next name", u"First", &kGuidA, LongerBytes - 2, false, false, false,
       EFI_BUFFER_TOO_SMALL, LongerBytes, u"First"},
      {"after the last", u"LongerName", &kGuidB, 64, false, false, false, EFI_NOT_FOUND, 64,
       u"LongerName"},
      {"name that is no variable", u"Nobody", &kGuidA, 64, false, false, false, EFI_INVALID_PARAMETER,
       64, u"Nobody"},
      {"right name, wrong GUID", u"First", &kGuidB, 64, false, false, false, EFI_INVALID_PARAMETER, 64,
       u"First"},
      {"no terminator within the size", u"First", &kGuidA, 4, false, false, false,
       EFI_INVALID_PARAMETER, 4, u"First"},
      {"null size", u"", &kGuidA, 64, true, false, false, EFI_INVALID_PARAMETER, 64, u""},
      {"null name", u"", &kGuidA, 64, false, true, false, EFI_INVALID_PARAMETER, 64, u""},
      {"null GUID", u"", &kGuidA, 64, false, false, true, EFI_INVALID_PARAMETER, 64, u""},
  };
  VariableStore Store;
  // The order of these two calls fixes the enumeration order on which the cases depend.
  ASSERT_EQ(EFI_SUCCESS, Store.Preset(u"First", kGuidA, BS, BYTES{1}));
  ASSERT_EQ(EFI_SUCCESS, Store.Preset(u"LongerName", kGuidB, BS, BYTES{1}));
  for (const NextCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    CHAR16 Name[32] = {0};
    // Copies the characters without a terminator; the zeroed array supplies it.
    std::copy(Case.Current.begin(), Case.Current.end(), Name);
    // A local copy, because a successful call overwrites the GUID and the shared constant must not
    // change.
    EFI_GUID Guid = *Case.Guid;
    UINTN Size = Case.SizeIn;
    EXPECT_EQ(Case.Expected, Store.GetNextVariableName(Case.NullSize ? nullptr : &Size,
                                                       Case.NullName ? nullptr : Name,
                                                       Case.NullGuid ? nullptr : &Guid));
    EXPECT_EQ(Case.SizeOut, Size);
    EXPECT_EQ(Case.NameOut, std::u16string(Name));
  }
}

// ---------------------------------------------------------------------------
// Storage accounting

TEST(VariableStore, QueryVariableInfoCountsEachStorageClass) {
  VariableStore Store({/*NonVolatileStorage*/ 1000, /*VolatileStorage*/ 2000, /*MaximumVariableSize*/ 300});
  UINT64 Maximum = 0, Remaining = 0, Largest = 0;
  ASSERT_EQ(EFI_SUCCESS, Store.QueryVariableInfo(NV | BS, &Maximum, &Remaining, &Largest));
  EXPECT_EQ(1000u, Maximum);
  EXPECT_EQ(1000u, Remaining);
  EXPECT_EQ(300u, Largest);

  ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"Ab", &kGuidA, NV | BS, 10, "0123456789"));
  // Adding RT still selects the non-volatile class: NV alone decides which storage is counted.
  ASSERT_EQ(EFI_SUCCESS, Store.QueryVariableInfo(NV | BS | RT, &Maximum, &Remaining, &Largest));
  // The name costs its terminator too, (2 + 1) * 2 = 6 bytes, and the data 10, on top of the fixed
  // overhead per record.
  EXPECT_EQ(1000u - (VariableStore::kRecordOverhead + 6 + 10), Remaining);

  // The non-volatile write must not have used any volatile space.
  ASSERT_EQ(EFI_SUCCESS, Store.QueryVariableInfo(BS, &Maximum, &Remaining, &Largest));
  EXPECT_EQ(2000u, Maximum);
  EXPECT_EQ(2000u, Remaining);
}

TEST(VariableStore, QueryVariableInfoArguments) {
  struct Case {
    const char *Name;
    UINT32 Attributes;
    EFI_STATUS Expected;
  };
  // The attributes must name a storage class that a variable could have, so BS is required and
  // APPEND is refused. Record kinds that the store does not support get EFI_UNSUPPORTED, as they
  // do when written.
  const Case Cases[] = {
      {"no access attribute", NV, EFI_INVALID_PARAMETER},
      {"zero", 0, EFI_INVALID_PARAMETER},
      {"RT without BS", RT, EFI_INVALID_PARAMETER},
      {"append is no storage class", BS | APPEND, EFI_INVALID_PARAMETER},
      {"authenticated", NV | BS | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS, EFI_UNSUPPORTED},
      {"hardware error records", NV | BS | RT | EFI_VARIABLE_HARDWARE_ERROR_RECORD, EFI_UNSUPPORTED},
  };
  VariableStore Store;
  UINT64 A = 0, B = 0, C = 0;
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Name);
    EXPECT_EQ(Each.Expected, Store.QueryVariableInfo(Each.Attributes, &A, &B, &C));
  }
  // Valid attributes with one output pointer missing at a time: none of the three is optional.
  EXPECT_EQ(EFI_INVALID_PARAMETER, Store.QueryVariableInfo(BS, nullptr, &B, &C));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Store.QueryVariableInfo(BS, &A, nullptr, &C));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Store.QueryVariableInfo(BS, &A, &B, nullptr));
}

TEST(VariableStore, FullStorageRefusesGrowthButNotRewrites) {
  // Room for exactly one 32 + 4 + 64 byte variable.
  VariableStore Store({100, 100, 100});
  // The name "A" takes 4 bytes with its terminator, so 64 bytes of data bring the record to 32 + 4
  // + 64 = 100, the whole storage.
  const BYTES Data(64, 0x5A);
  ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"A", &kGuidA, NV | BS, Data.size(), Data.data()));
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, Store.SetVariable(u"B", &kGuidA, NV | BS, 1, Data.data()));
  EXPECT_EQ(nullptr, Store.Find(u"B", kGuidA));
  // The space of the old value counts as free when it is replaced, so a rewrite of the same size
  // fits in a full store.
  EXPECT_EQ(EFI_SUCCESS, Store.SetVariable(u"A", &kGuidA, NV | BS, Data.size(), Data.data()));
  // One more byte would make 101. The refusal must leave the old 64 bytes in place, not a
  // shortened or partly extended value.
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, Store.SetVariable(u"A", &kGuidA, NV | BS | APPEND, 1, Data.data()));
  EXPECT_EQ(64u, Store.Find(u"A", kGuidA)->Data.size());
  // The volatile class has its own room.
  EXPECT_EQ(EFI_SUCCESS, Store.SetVariable(u"B", &kGuidA, BS, 1, Data.data()));
}

// ---------------------------------------------------------------------------
// Reset and presets

TEST(VariableStore, ResetKeepsOnlyNonVolatileVariables) {
  VariableStore Store;
  ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"Flags", &kGuidA, BS, 1, "f"));
  ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"Setup", &kGuidA, NV | BS, 1, "s"));
  ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"RtFlags", &kGuidB, BS | RT, 1, "r"));
  ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"Lang", &kGuidB, NV | BS | RT, 1, "l"));
  // Runtime access does not preserve a variable: "RtFlags" goes with "Flags" because neither is
  // non-volatile. The two that stay keep their creation order.
  Store.Reset();
  ASSERT_EQ(2u, Store.Variables().size());
  EXPECT_EQ(u"Setup", Store.Variables()[0].Name);
  EXPECT_EQ(u"Lang", Store.Variables()[1].Name);
}

TEST(VariableStore, PresetReplacesWhateverIsThere) {
  VariableStore Store;
  ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"V", &kGuidA, BS, 2, "ab"));
  // Protection is switched on to show that Preset goes past it. Preset also changes the attributes
  // of an existing variable, which SetVariable refuses.
  Store.SetWriteProtected(true);
  ASSERT_EQ(EFI_SUCCESS, Store.Preset(u"V", kGuidA, NV | BS | RT, BYTES{9, 9, 9}));
  const Variable *V = Store.Find(u"V", kGuidA);
  ASSERT_NE(nullptr, V);
  EXPECT_EQ(NV | BS | RT, V->Attributes);
  EXPECT_EQ((BYTES{9, 9, 9}), V->Data);
}

TEST(VariableStore, PresetRefusesWhatNoWriteCouldLeave) {
  struct Case {
    const char *Name;
    std::u16string VarName;
    UINT32 Attributes;
    EFI_STATUS Expected;
  };
  // The explicit length of 3 keeps the NUL inside the string; built from the literal alone, the
  // name would end at "A" and be acceptable. APPEND is refused because it describes a write and
  // cannot belong to a stored variable.
  const Case Cases[] = {
      {"empty name", u"", BS, EFI_INVALID_PARAMETER},
      {"NUL inside the name", std::u16string(u"A\0B", 3), BS, EFI_INVALID_PARAMETER},
      {"no access attribute", u"V", NV, EFI_INVALID_PARAMETER},
      {"append", u"V", BS | APPEND, EFI_INVALID_PARAMETER},
      {"RT without BS", u"V", RT, EFI_INVALID_PARAMETER},
      {"authenticated", u"V", BS | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS, EFI_UNSUPPORTED},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Name);
    VariableStore Store;
    EXPECT_EQ(Each.Expected, Store.Preset(Each.VarName, kGuidA, Each.Attributes, BYTES{1}));
    // A refused preset must leave nothing behind, not even an empty record.
    EXPECT_TRUE(Store.Variables().empty());
  }
}

// ---------------------------------------------------------------------------
// Injected write faults

TEST(VariableStore, WriteProtectionFailsWritesAndDeletes) {
  VariableStore Store;
  ASSERT_EQ(EFI_SUCCESS, Store.SetVariable(u"V", &kGuidA, BS, 1, "v"));
  Store.SetWriteProtected(true);
  EXPECT_EQ(EFI_WRITE_PROTECTED, Store.SetVariable(u"W", &kGuidA, BS, 1, "w"));
  // A deletion counts as a write, so "V" must survive it. The count of 1 below covers both calls:
  // "W" was not created and "V" was not removed.
  EXPECT_EQ(EFI_WRITE_PROTECTED, Store.SetVariable(u"V", &kGuidA, 0, 0, nullptr));
  EXPECT_EQ(1u, Store.Variables().size());
  // Argument errors are still told as such.
  EXPECT_EQ(EFI_INVALID_PARAMETER, Store.SetVariable(u"", &kGuidA, BS, 1, "w"));
  // Once protection is lifted, the same write that failed before goes through.
  Store.SetWriteProtected(false);
  EXPECT_EQ(EFI_SUCCESS, Store.SetVariable(u"W", &kGuidA, BS, 1, "w"));
}

TEST(VariableStore, FailNextWritesCountsOnlyWellFormedWrites) {
  VariableStore Store;
  // Arms two failures with a chosen status. The RT-only write below is refused for its attributes
  // and uses up neither, so the next two valid writes fail and the one after them succeeds.
  Store.FailNextWrites(2, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(EFI_INVALID_PARAMETER, Store.SetVariable(u"V", &kGuidA, RT, 1, "v"));
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, Store.SetVariable(u"V", &kGuidA, BS, 1, "v"));
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, Store.SetVariable(u"V", &kGuidA, BS, 1, "v"));
  // An injected failure must not leave the variable behind.
  EXPECT_EQ(nullptr, Store.Find(u"V", kGuidA));
  EXPECT_EQ(EFI_SUCCESS, Store.SetVariable(u"V", &kGuidA, BS, 1, "v"));
}

TEST(VariableStore, WriteHookVetoesChosenWrites) {
  VariableStore Store;
  std::vector<std::u16string> Seen;
  // The hook is asked before the write takes effect: an error it returns becomes the result of
  // SetVariable, and EFI_SUCCESS lets the write go on.
  Store.SetWriteHook([&](std::u16string_view Name, const EFI_GUID &Guid, UINT32 Attributes, UINTN Size) {
    Seen.emplace_back(Name);
    // Tests all four arguments, so the veto happens only if the hook receives exactly what the
    // caller passed. The later writes differ in GUID or in name alone and must succeed.
    bool Veto = Name == u"Locked" && GuidEquals(Guid, kGuidB) && Attributes == (NV | BS) && Size == 2;
    return Veto ? EFI_SECURITY_VIOLATION : EFI_SUCCESS;
  });
  EXPECT_EQ(EFI_SECURITY_VIOLATION, Store.SetVariable(u"Locked", &kGuidB, NV | BS, 2, "ab"));
  EXPECT_EQ(EFI_SUCCESS, Store.SetVariable(u"Locked", &kGuidA, NV | BS, 2, "ab"));
  EXPECT_EQ(EFI_SUCCESS, Store.SetVariable(u"Open", &kGuidB, NV | BS, 2, "ab"));
  EXPECT_EQ(nullptr, Store.Find(u"Locked", kGuidB));
  // The hook saw the vetoed write as well as the accepted ones, once each and in call order.
  EXPECT_EQ((std::vector<std::u16string>{u"Locked", u"Locked", u"Open"}), Seen);
}

}  // namespace
