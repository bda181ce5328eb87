// Reading a UEFI variable into a pool buffer. The fake GetVariable holds one
// variable and answers like the Runtime Services do: the size first, then
// the data into a buffer that is large enough.
#include <string>
#include <vector>

#include "LibServicesFixture.h"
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

}  // namespace
