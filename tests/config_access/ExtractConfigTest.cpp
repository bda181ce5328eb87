// ExtractConfig over the fake variable store and routing conversions: which
// variable a request reads, what reaches BlockToConfig, and where
// *Progress is left on every path.
#include "ConfigAccessFixture.h"
#include "config_access/ConfigAccess.h"

namespace {

using namespace config_test;

// SetUp stores it under gSetupVariableGuid alone, so the same name under gFactoryVariableGuid
// stands for a variable that does not exist.
const std::u16string BootOptions = u"KQ_BootOptions";

class ExtractConfigTest : public ConfigAccessFixture {
 protected:
  void SetUp() override {
    ConfigAccessFixture::SetUp();
    // The byte at offset n is n + 1, so a returned value shows which offset it was read from.
    Store.Put(BootOptions, gSetupVariableGuid, {1, 2, 3, 4, 5, 6}, NvBsRt);
  }
};

TEST_F(ExtractConfigTest, RefusesMissingArgumentsWithoutTouchingProgress) {
  std::u16string Request = Header(gSetupVariableGuid, BootOptions) + Ask(0, 6);
  CHAR16 Mark[] = u"mark";
  // A preset pointer tells a *Progress left alone from one that was set to null or to the start of
  // the request.
  EFI_STRING Progress = Mark;
  EFI_STRING Results = nullptr;

  EXPECT_EQ(EFI_INVALID_PARAMETER, ExtractConfig(nullptr, Request.data(), nullptr, &Results));
  EXPECT_EQ(EFI_INVALID_PARAMETER, ExtractConfig(nullptr, Request.data(), &Progress, nullptr));
  EXPECT_EQ(Mark, Progress);
  // A missing request has its own status, unlike a missing output pointer.
  EXPECT_EQ(EFI_NOT_FOUND, ExtractConfig(nullptr, nullptr, &Progress, &Results));
  EXPECT_EQ(Mark, Progress);
  EXPECT_EQ(nullptr, Results);
  EXPECT_TRUE(Store.Reads.empty());
}

TEST_F(ExtractConfigTest, ReportsEachFailureWithItsStatusAndProgress) {
  const std::u16string Good = Header(gSetupVariableGuid, BootOptions);
  std::u16string NoAmpersand = Good;
  // GUID= takes indexes 0 to 4 and the 32 hex digits 5 to 36, so the '&' that ends the GUID is at
  // 37.
  NoAmpersand[37] = u'X';
  struct CASE {
    const char *Name;
    std::u16string Request;
    UINTN FailAllocation;  // counted from the call; 0 fails none
    EFI_STATUS Expected;
    size_t Progress;  // position in the request
  };
  // Ask(0, 2) fits, but Ask(4, 4) wants offsets 4 to 7 of a six-byte variable. *Progress then
  // stays on the '&' that opens this last element, which rfind locates.
  const std::u16string BeyondEnd = Good + Ask(0, 2) + Ask(4, 4);
  // The first allocation of a call is for the name, the second for the block. Failing the first
  // gives the same status as a malformed header, failing the second EFI_OUT_OF_RESOURCES.
  const CASE Cases[] = {
      {"header too short", u"GUID=0011&NAME=0041&X", 0, EFI_INVALID_PARAMETER, 0},
      {"no '&' after the GUID", NoAmpersand + Ask(0, 1), 0, EFI_INVALID_PARAMETER, 0},
      {"no memory for the name", Good + Ask(0, 1), 1, EFI_INVALID_PARAMETER, 0},
      {"no memory for the block", Good + Ask(0, 1), 2, EFI_OUT_OF_RESOURCES, 0},
      {"variable absent", Header(gSetupVariableGuid, u"KQ_Absent") + Ask(0, 1), 0, EFI_NOT_FOUND, 0},
      {"variable under another GUID", Header(gFactoryVariableGuid, BootOptions) + Ask(0, 1), 0, EFI_NOT_FOUND, 0},
      {"element beyond the variable", BeyondEnd, 0, EFI_DEVICE_ERROR, BeyondEnd.rfind(u"&OFFSET=")},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::u16string Request = Case.Request;
    // The pool takes an absolute count, so the row's number is added to the allocations made so
    // far: after 7, a 2 fails the ninth. Zero also clears the setting of the row before.
    lib_test::Pool.FailAllocation = Case.FailAllocation == 0 ? 0 : lib_test::Pool.Allocations + Case.FailAllocation;
    EFI_STRING Progress = nullptr;
    EFI_STRING Results = nullptr;
    EXPECT_EQ(Case.Expected, ExtractConfig(nullptr, Request.data(), &Progress, &Results));
    EXPECT_EQ(Request.data() + Case.Progress, Progress);
    EXPECT_EQ(nullptr, Results);
    EXPECT_TRUE(lib_test::Pool.Live.empty());
  }
}

TEST_F(ExtractConfigTest, ConvertsTheWholeVariableForTheRequest) {
  std::u16string Request = Header(gSetupVariableGuid, BootOptions) + Ask(1, 2) + Ask(5, 1);
  EFI_STRING Progress = nullptr;
  EFI_STRING Results = nullptr;

  ASSERT_EQ(EFI_SUCCESS, ExtractConfig(nullptr, Request.data(), &Progress, &Results));
  ASSERT_EQ(1u, Routing.BlockToConfigCalls.size());
  EXPECT_EQ(Request.data(), Routing.BlockToConfigCalls[0].String);
  // The block is the whole variable, although the two elements ask for only three of its bytes.
  EXPECT_EQ(6u, Routing.BlockToConfigCalls[0].BlockSize);
  ASSERT_NE(nullptr, Results);
  EXPECT_EQ(Header(gSetupVariableGuid, BootOptions) + Give(1, {2, 3}) + Give(5, {6}), std::u16string(Results));
  EXPECT_EQ(Request.data() + Request.size(), Progress);
  // On success the result string belongs to the caller, who has to free it.
  FreeResults(Results);
}

// The routing accepts a header without elements and leaves *Progress where
// it found it; ExtractConfig puts it on the terminator.
TEST_F(ExtractConfigTest, HeaderOnlyRequestLeavesProgressOnTheTerminator) {
  std::u16string Request = Header(gSetupVariableGuid, BootOptions);
  EFI_STRING Progress = nullptr;
  EFI_STRING Results = nullptr;

  ASSERT_EQ(EFI_SUCCESS, ExtractConfig(nullptr, Request.data(), &Progress, &Results));
  ASSERT_EQ(1u, Routing.BlockToConfigCalls.size());
  EXPECT_EQ(Request.data(), Routing.BlockToConfigCalls[0].String);
  EXPECT_EQ(Request.data() + Request.size(), Progress);
  // With no elements there are no values to add, so the result is the header as it came.
  EXPECT_EQ(Request, std::u16string(Results));
  FreeResults(Results);
}

}  // namespace
