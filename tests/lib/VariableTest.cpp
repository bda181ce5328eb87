// Reading a UEFI variable into a pool buffer. The fake GetVariable holds one
// variable and answers like the Runtime Services do: the size first, then
// the data into a buffer that is large enough. And the shared fake store of
// the driver tests, held to the same rules as the emulated notebook's.
#include <string>
#include <vector>

#include "FakeVariableStore.h"
#include "LibServicesFixture.h"
#include "emulator/runtime/VariableStore.h"
#include "lib/Pool.h"
#include "lib/Variable.h"

namespace {

using lib_test::Pool;

constexpr EFI_GUID StoreGuid = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID OtherGuid = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 9}};

struct GET_VARIABLE_CALL {
  UINTN DataSizeIn;
  bool DataGiven;
  bool AttributesGiven;
};

struct VARIABLE_FAKE {
  std::u16string Name = u"HddOptions";
  std::vector<UINT8> Data = {2, 0, 7};
  std::vector<GET_VARIABLE_CALL> Calls;
  UINTN FailCall = 0;                     // 1-based call answered with FailStatus
  EFI_STATUS FailStatus = EFI_DEVICE_ERROR;
  UINTN GrowAfterCall = 0;                // the variable gains a byte after this call
  UINTN ShrinkAfterCall = 0;              // the variable loses a byte after this call
  UINT32 Attributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
};
VARIABLE_FAKE Variable;

EFI_STATUS EFIAPI FakeGetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes,
                                  UINTN *DataSize, VOID *Data) {
  Variable.Calls.push_back({*DataSize, Data != nullptr, Attributes != nullptr});
  const UINTN Call = Variable.Calls.size();
  if (Call == Variable.FailCall) {
    return Variable.FailStatus;
  }
  if (Call == Variable.GrowAfterCall + 1 && Variable.GrowAfterCall != 0) {
    Variable.Data.push_back(0x99);
  }
  if (Call == Variable.ShrinkAfterCall + 1 && Variable.ShrinkAfterCall != 0) {
    Variable.Data.pop_back();
  }
  if (Name != Variable.Name || !GuidEquals(*Guid, StoreGuid)) {
    return EFI_NOT_FOUND;
  }
  // The attributes come back with EFI_BUFFER_TOO_SMALL too, as UEFI says.
  if (Attributes != nullptr) {
    *Attributes = Variable.Attributes;
  }
  if (*DataSize < Variable.Data.size()) {
    *DataSize = Variable.Data.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Data == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::copy(Variable.Data.begin(), Variable.Data.end(), static_cast<UINT8 *>(Data));
  *DataSize = Variable.Data.size();
  return EFI_SUCCESS;
}

class VariableReadAllocTest : public lib_test::LibServicesFixture {
 protected:
  void SetUp() override {
    LibServicesFixture::SetUp();
    Variable = VARIABLE_FAKE{};
    RuntimeServices.GetVariable = FakeGetVariable;
  }
  // Preset out values, so that a read that forgets to reset them shows.
  VOID *Buffer = reinterpret_cast<VOID *>(0x1);
  UINTN Size = 77;
};

TEST_F(VariableReadAllocTest, ReadsTheWholeVariable) {
  ASSERT_EQ(EFI_SUCCESS, VariableReadAlloc(u"HddOptions", &StoreGuid, &Buffer, &Size));
  ASSERT_NE(nullptr, Buffer);
  EXPECT_EQ(1u, Pool.Live.count(Buffer));
  EXPECT_EQ(3u, Size);
  EXPECT_EQ(Variable.Data, std::vector<UINT8>(static_cast<UINT8 *>(Buffer), static_cast<UINT8 *>(Buffer) + 3));

  // First the size with no buffer, then the data; never the attributes.
  ASSERT_EQ(2u, Variable.Calls.size());
  EXPECT_EQ(0u, Variable.Calls[0].DataSizeIn);
  EXPECT_FALSE(Variable.Calls[0].DataGiven);
  EXPECT_EQ(3u, Variable.Calls[1].DataSizeIn);
  EXPECT_TRUE(Variable.Calls[1].DataGiven);
  EXPECT_FALSE(Variable.Calls[0].AttributesGiven || Variable.Calls[1].AttributesGiven);
  PoolFreeAndClear(&Buffer);
}

TEST_F(VariableReadAllocTest, SizeIsOptional) {
  ASSERT_EQ(EFI_SUCCESS, VariableReadAlloc(u"HddOptions", &StoreGuid, &Buffer));
  ASSERT_NE(nullptr, Buffer);
  EXPECT_EQ(2, *static_cast<UINT8 *>(Buffer));
  PoolFreeAndClear(&Buffer);
}

TEST_F(VariableReadAllocTest, AbsentVariableIsNotFound) {
  for (const EFI_GUID *Guid : {&StoreGuid, &OtherGuid}) {
    const CHAR16 *Name = Guid == &StoreGuid ? u"Missing" : u"HddOptions";
    Buffer = reinterpret_cast<VOID *>(0x1);
    Size = 77;
    EXPECT_EQ(EFI_NOT_FOUND, VariableReadAlloc(Name, Guid, &Buffer, &Size));
    EXPECT_EQ(nullptr, Buffer);
    EXPECT_EQ(0u, Size);
  }
  EXPECT_EQ(0u, Pool.Allocations);
}

// Every failure leaves no buffer behind, a null buffer and a zero size.
struct FAILURE_CASE {
  const char *Name;
  UINTN FailCall;
  EFI_STATUS FailStatus;
  UINTN FailAllocation;
  UINTN GrowAfterCall;
  EFI_STATUS Expected;
};

TEST_F(VariableReadAllocTest, FailuresLeaveNothingBehind) {
  const FAILURE_CASE Cases[] = {
      {"size query fails", 1, EFI_DEVICE_ERROR, 0, 0, EFI_DEVICE_ERROR},
      {"allocation fails", 0, 0, 1, 0, EFI_OUT_OF_RESOURCES},
      {"data read fails", 2, EFI_DEVICE_ERROR, 0, 0, EFI_DEVICE_ERROR},
      {"variable grows between the calls", 0, 0, 0, 1, EFI_BUFFER_TOO_SMALL},
  };
  for (const FAILURE_CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Variable = VARIABLE_FAKE{};
    Variable.FailCall = Case.FailCall;
    Variable.FailStatus = Case.FailStatus;
    Variable.GrowAfterCall = Case.GrowAfterCall;
    Pool.Allocations = Pool.Frees = 0;
    Pool.FailAllocation = Case.FailAllocation;
    Buffer = reinterpret_cast<VOID *>(0x1);
    Size = 77;

    EXPECT_EQ(Case.Expected, VariableReadAlloc(u"HddOptions", &StoreGuid, &Buffer, &Size));
    EXPECT_EQ(nullptr, Buffer);
    EXPECT_EQ(0u, Size);
    EXPECT_TRUE(Pool.Live.empty());
  }
}

// Only EFI_BUFFER_TOO_SMALL leads on to the read; any other answer to the
// size query, a warning included, is handed back as it came.
TEST_F(VariableReadAllocTest, OtherSizeAnswersAreReturnedUnchanged) {
  Variable.FailCall = 1;
  Variable.FailStatus = EFI_WARN_STALE_DATA;
  EXPECT_EQ(EFI_WARN_STALE_DATA, VariableReadAlloc(u"HddOptions", &StoreGuid, &Buffer, &Size));
  EXPECT_EQ(nullptr, Buffer);
  EXPECT_EQ(0u, Size);
  EXPECT_EQ(1u, Variable.Calls.size());
  EXPECT_EQ(0u, Pool.Allocations);
}

// Asked for, the attributes come back and the spare bytes follow the data
// as zeros, also when the variable shrank between the two calls.
TEST_F(VariableReadAllocTest, AttributesAndSpareBytesWhenAsked) {
  for (UINTN Shrink : {0u, 1u}) {
    SCOPED_TRACE(Shrink ? "variable shrinks between the calls" : "steady variable");
    Variable = VARIABLE_FAKE{};
    Variable.Attributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
    Variable.ShrinkAfterCall = Shrink;
    UINT32 Attributes = 0x55;
    ASSERT_EQ(EFI_SUCCESS, VariableReadAlloc(u"HddOptions", &StoreGuid, &Buffer, &Size, &Attributes, 3));
    EXPECT_EQ(Variable.Attributes, Attributes);
    EXPECT_EQ(3u + 3u, Pool.LastSize);
    std::vector<UINT8> Expected = Variable.Data;
    Expected.insert(Expected.end(), 3, 0);
    EXPECT_EQ(Variable.Data.size(), Size);
    EXPECT_EQ(Expected, std::vector<UINT8>(static_cast<UINT8 *>(Buffer), static_cast<UINT8 *>(Buffer) + Size + 3));
    EXPECT_TRUE(Variable.Calls[0].AttributesGiven && Variable.Calls[1].AttributesGiven);
    PoolFreeAndClear(&Buffer);
  }
}

// A failure also clears the attributes, and a variable so large that the
// spare bytes would wrap the size is refused before anything is allocated.
TEST_F(VariableReadAllocTest, FailuresClearTheAttributes) {
  UINT32 Attributes = 0x55;
  EXPECT_EQ(EFI_NOT_FOUND, VariableReadAlloc(u"Missing", &StoreGuid, &Buffer, &Size, &Attributes, 3));
  EXPECT_EQ(0u, Attributes);

  Variable.Data.resize(2);
  Attributes = 0x55;
  EXPECT_EQ(EFI_OUT_OF_RESOURCES,
            VariableReadAlloc(u"HddOptions", &StoreGuid, &Buffer, &Size, &Attributes, ~(UINTN)0 - 1));
  EXPECT_EQ(nullptr, Buffer);
  EXPECT_EQ(0u, Size);
  EXPECT_EQ(0u, Attributes);
  EXPECT_EQ(0u, Pool.Allocations);
}

TEST_F(VariableReadAllocTest, NullBufferSlotIsRefused) {
  EXPECT_EQ(EFI_INVALID_PARAMETER, VariableReadAlloc(u"HddOptions", &StoreGuid, nullptr, &Size));
  EXPECT_TRUE(Variable.Calls.empty());
}

// ---------------------------------------------------------------------------
// The shared fake store answers every call of a sequence as the emulated
// notebook's store does: status, size, attributes and data, so that the
// driver tests run on the UEFI rules (null arguments, attributes with
// EFI_BUFFER_TOO_SMALL, other attributes, deletion, appending).
struct STORE_CALL {
  const char *Name;
  bool Set;                       // SetVariable, else GetVariable
  const CHAR16 *Variable;         // null: a null name
  UINT32 Attributes;              // SetVariable
  std::vector<UINT8> Data;        // SetVariable
  bool NullData;                  // SetVariable: Data null with its size; GetVariable: no buffer
  UINTN Size;                     // GetVariable: the size offered
};

TEST(FakeVariableStoreTest, AnswersAsTheEmulatedStoreDoes) {
  using variable_test::BsRt;
  using variable_test::NvBsRt;
  constexpr UINT32 Append = EFI_VARIABLE_APPEND_WRITE;
  const STORE_CALL Calls[] = {
      {"absent", false, u"A", 0, {}, false, 8},
      {"null name read", false, nullptr, 0, {}, false, 8},
      {"empty name write", true, u"", BsRt, {1}, false, 0},
      {"null name write", true, nullptr, BsRt, {1}, false, 0},
      {"runtime without boot services", true, u"A", EFI_VARIABLE_RUNTIME_ACCESS, {1}, false, 0},
      {"data null with a size", true, u"A", BsRt, {1}, true, 0},
      {"created", true, u"A", BsRt, {1, 2, 3}, false, 0},
      {"size query with attributes", false, u"A", 0, {}, true, 0},
      {"large enough size, no buffer", false, u"A", 0, {}, true, 3},
      {"read", false, u"A", 0, {}, false, 8},
      {"other attributes refused", true, u"A", NvBsRt, {4}, false, 0},
      {"other attributes refused for a deletion by size", true, u"A", NvBsRt, {}, false, 0},
      {"still there", false, u"A", 0, {}, false, 8},
      {"rewritten", true, u"A", BsRt, {5}, false, 0},
      {"deleted by size", true, u"A", BsRt, {}, false, 0},
      {"deleted again", true, u"A", BsRt, {}, false, 0},
      {"gone", false, u"A", 0, {}, false, 8},
      {"non-volatile", true, u"B", NvBsRt, {1}, false, 0},
      {"deleted by attributes 0", true, u"B", 0, {9}, false, 0},
      {"gone too", false, u"B", 0, {}, false, 8},
      {"appended to nothing", true, u"C", BsRt | Append, {1}, false, 0},
      {"appended", true, u"C", BsRt | Append, {2}, false, 0},
      {"appended nothing", true, u"C", BsRt | Append, {}, false, 0},
      {"appended nothing to no variable", true, u"D", BsRt | Append, {}, false, 0},
      {"the appended value", false, u"C", 0, {}, false, 8},
      {"no variable made by an empty append", false, u"D", 0, {}, false, 8},
  };
  emu::VariableStore Emulated;
  variable_test::Variables = variable_test::FAKE_VARIABLE_STORE{};
  for (const STORE_CALL &Call : Calls) {
    SCOPED_TRACE(Call.Name);
    if (Call.Set) {
      const VOID *Data = Call.NullData ? nullptr : Call.Data.data();
      EXPECT_EQ(Emulated.SetVariable(Call.Variable, &StoreGuid, Call.Attributes, Call.Data.size(), Data),
                variable_test::FakeSetVariable(Call.Variable, &StoreGuid, Call.Attributes, Call.Data.size(), Data));
      continue;
    }
    UINT32 Attributes[2] = {0x55, 0x55};
    UINTN Sizes[2] = {Call.Size, Call.Size};
    std::vector<UINT8> Buffers[2] = {std::vector<UINT8>(8, 0xEE), std::vector<UINT8>(8, 0xEE)};
    auto Offer = [&](int Index) -> VOID * { return Call.NullData ? nullptr : Buffers[Index].data(); };
    EXPECT_EQ(Emulated.GetVariable(Call.Variable, &StoreGuid, &Attributes[0], &Sizes[0], Offer(0)),
              variable_test::FakeGetVariable(Call.Variable, &StoreGuid, &Attributes[1], &Sizes[1], Offer(1)));
    EXPECT_EQ(Sizes[0], Sizes[1]);
    EXPECT_EQ(Attributes[0], Attributes[1]);
    EXPECT_EQ(Buffers[0], Buffers[1]);
  }
  // The reads saw something: the sequence is not all refusals.
  ASSERT_NE(nullptr, variable_test::Variables.Find(u"C", StoreGuid));
  EXPECT_EQ((std::vector<UINT8>{1, 2}), variable_test::Variables.Find(u"C", StoreGuid)->Data);
  EXPECT_EQ(nullptr, variable_test::Variables.Find(u"A", StoreGuid));
}

}  // namespace
