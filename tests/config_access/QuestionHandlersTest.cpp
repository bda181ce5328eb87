// The check that opens every question handler: without a context, or with
// a question id that the handler does not serve, it refuses with
// EFI_INVALID_PARAMETER before doing anything.
#include <set>

#include "ConfigAccessFixture.h"
#include "ExpectedHandlers.h"

namespace {

using namespace config_test;

// Ids next to the table's, and the ends of the range.
constexpr EFI_QUESTION_ID StrayIds[] = {0x0000, 0x1000, 0x100F, 0x2001, 0x2029, 0x3003, 0xF000, 0xFFFF};

class QuestionHandlersTest : public ConfigAccessFixture {};

// Nothing is looked up, read or written on the way out: the fakes record
// every protocol lookup and variable access.
TEST_F(QuestionHandlersTest, RefuseNoContextAndIdsOfOtherHandlers) {
  std::set<SETUP_QUESTION_HANDLER> Handlers;
  for (const EXPECTED_ROW &Row : ExpectedHandlerRows) {
    Handlers.insert(Row.Handler);
  }
  ASSERT_EQ(16u, Handlers.size());

  for (SETUP_QUESTION_HANDLER Handler : Handlers) {
    std::vector<EFI_QUESTION_ID> Foreign(std::begin(StrayIds), std::end(StrayIds));
    for (const EXPECTED_ROW &Row : ExpectedHandlerRows) {
      if (Row.Handler != Handler) {
        Foreign.push_back((EFI_QUESTION_ID)Row.QuestionId);
      }
    }
    EXPECT_EQ(EFI_INVALID_PARAMETER, Handler(nullptr));
    for (EFI_QUESTION_ID Id : Foreign) {
      SCOPED_TRACE(Id);
      EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
      SETUP_CALLBACK_CONTEXT Context{nullptr, EFI_BROWSER_ACTION_CHANGED, Id, 0, nullptr, &Request};
      EXPECT_EQ(EFI_INVALID_PARAMETER, Handler(&Context));
      EXPECT_EQ((EFI_BROWSER_ACTION_REQUEST)EFI_BROWSER_ACTION_REQUEST_NONE, Request);
    }
  }
  EXPECT_TRUE(driver_test::Protocols.Lookups.empty());
  EXPECT_TRUE(Store.Reads.empty());
  EXPECT_TRUE(Store.Writes.empty());
}

}  // namespace
