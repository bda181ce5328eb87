// Every pool allocation made by the driver's start-up, by the system
// information refresh and by each Config Access member, failed in turn on
// the default notebook: no crash, no emulator fault, nothing kept that a
// clean run would not keep, and the status each contract gives:
//   - start-up: EFI_SUCCESS, or EFI_OUT_OF_RESOURCES when a form set could
//     not be published;
//   - the refresh (a notify, without a status): the boot goes on;
//   - ExtractConfig: the clean answer, or an error with no Results and
//     *Progress inside the request; every block it took given back;
//   - RouteConfig: EFI_SUCCESS with the store written as a clean run
//     writes it, or an error with the store as it was; every block given
//     back;
//   - Callback for a question without a handler: EFI_SUCCESS, nothing
//     kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "emulator/machine/Machine.h"
#include "emulator/profile/Profile.h"
#include "emulator/support/Status.h"
#include "platform/HiiConfigAccess.h"
#include "tests/endtoend/BrowserRequests.h"

namespace {

emu::MachineOptions Notebook() {
  emu::Profile Parsed;
  std::string Error;
  EXPECT_TRUE(emu::LoadProfile(SETUP_SOURCE_DIR "/emulator/profiles/notebook.profile", Parsed, Error)) << Error;
  emu::MachineOptions Options;
  Options.Platform = std::move(Parsed);
  return Options;
}

// The sweep looks at live blocks only; the quarantine of freed ones (tens
// of megabytes per refresh) would only slow its hundreds of boots.
void BoundQuarantine(emu::Machine &Machine) {
  Machine.AddBeforeDriverHook([](emu::Machine &M) { M.Pool().SetQuarantineBudget(0); });
}

// The machine up to the point where Step runs.
enum class Step { StartDriver, Refresh };

void RunUpTo(emu::Machine &Machine, Step Until) {
  BoundQuarantine(Machine);
  Machine.PowerOn();
  Machine.RunBeforeDriverHooks();
  if (Until == Step::Refresh) {
    ASSERT_EQ(EFI_SUCCESS, Machine.StartDriver());
    Machine.SignalEndOfDxe();
  }
}

EFI_STATUS RunStep(emu::Machine &Machine, Step Which) {
  if (Which == Step::StartDriver) {
    return Machine.StartDriver();
  }
  Machine.InstallSystemInfoTrigger();
  return EFI_SUCCESS;
}

struct CleanRun {
  UINT64 Allocations = 0;
  UINTN LiveBlocks = 0;
};

CleanRun MeasureStep(Step Which) {
  emu::Machine Machine(Notebook());
  RunUpTo(Machine, Which);
  const UINT64 Before = Machine.Pool().Stats().Calls;
  EXPECT_EQ(EFI_SUCCESS, RunStep(Machine, Which));
  EXPECT_TRUE(Machine.Faults().Empty()) << Machine.Faults().Describe();
  return {Machine.Pool().Stats().Calls - Before, Machine.Pool().Stats().LiveBlocks};
}

// Allocations First, First + Stride, ... of the step fail in turn.
void SweepStep(Step Which, UINT64 First = 1, UINT64 Stride = 1) {
  const CleanRun Clean = MeasureStep(Which);
  ASSERT_GT(Clean.Allocations, 0u);
  for (UINT64 Failed = First; Failed <= Clean.Allocations; Failed += Stride) {
    SCOPED_TRACE("allocation " + std::to_string(Failed) + " of " + std::to_string(Clean.Allocations));
    emu::Machine Machine(Notebook());
    RunUpTo(Machine, Which);
    Machine.Pool().FailNthAllocation(Failed);
    EFI_STATUS Status = RunStep(Machine, Which);
    EXPECT_TRUE(Status == EFI_SUCCESS || Status == EFI_OUT_OF_RESOURCES) << emu::StatusName(Status);
    EXPECT_EQ(1u, Machine.Pool().Stats().Failed);
    EXPECT_LE(Machine.Pool().Stats().LiveBlocks, Clean.LiveBlocks) << Machine.Pool().LeakReport();
    EXPECT_TRUE(Machine.Faults().Empty()) << Machine.Faults().Describe();
  }
}

TEST(AllocationFailureSweep, StartUpSurvivesEachFailedAllocation) { SweepStep(Step::StartDriver); }

// A refresh makes over two hundred allocations and each failing run boots
// the notebook anew, so the sweep is cut into slices that CTest runs side
// by side; together they fail every allocation.
constexpr UINT64 kRefreshSlices = 8;

class RefreshAllocationFailureSweep : public ::testing::TestWithParam<UINT64> {};

TEST_P(RefreshAllocationFailureSweep, TheRefreshSurvivesEachFailedAllocation) {
  SweepStep(Step::Refresh, 1 + GetParam(), kRefreshSlices);
}

INSTANTIATE_TEST_SUITE_P(Slices, RefreshAllocationFailureSweep, ::testing::Range<UINT64>(0, kRefreshSlices));

// ---------------------------------------------------------------------------
// Config Access, on one booted notebook.

class ConfigAccessSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    BoundQuarantine(Machine);
    ASSERT_EQ(EFI_SUCCESS, Machine.Boot());
    ASSERT_EQ(EFI_SUCCESS, Machine.BootServices()->LocateProtocol(&gEfiHiiConfigAccessProtocolGuid, nullptr,
                                                                  (VOID **)&Access));
    Requests = browser_requests::Record(Machine);
    ASSERT_FALSE(Requests.empty());
  }

  void TearDown() override { EXPECT_TRUE(Machine.Faults().Empty()) << Machine.Faults().Describe(); }

  // ExtractConfig of Request; its Results as text, or nothing.
  EFI_STATUS Extract(std::u16string Request, std::u16string *Answer) {
    EFI_STRING Progress = nullptr;
    EFI_STRING Results = nullptr;
    CHAR16 *String = (CHAR16 *)Request.data();
    EFI_STATUS Status = Access->ExtractConfig(Access, String, &Progress, &Results);
    EXPECT_TRUE(Progress >= String && Progress <= String + Request.size());
    EXPECT_EQ(Status == EFI_SUCCESS, Results != nullptr) << emu::StatusName(Status);
    Answer->clear();
    if (Results != nullptr) {
      *Answer = (const char16_t *)Results;
      Machine.BootServices()->FreePool(Results);
    }
    return Status;
  }

  EFI_STATUS Route(std::u16string Configuration) {
    EFI_STRING Progress = nullptr;
    CHAR16 *String = (CHAR16 *)Configuration.data();
    EFI_STATUS Status = Access->RouteConfig(Access, String, &Progress);
    EXPECT_TRUE(Progress >= String && Progress <= String + Configuration.size());
    return Status;
  }

  // The variables as text, for telling whether a call changed any.
  std::string Snapshot() {
    std::string Text;
    for (const emu::Variable &Each : Machine.Variables().Variables()) {
      Text += std::string(Each.Name.begin(), Each.Name.end()) + ":" + std::to_string(Each.Attributes) + ":" +
              std::string(Each.Data.begin(), Each.Data.end()) + "\n";
    }
    return Text;
  }

  // Runs Call once cleanly to count its allocations, then once per
  // allocation with that one failing; Check judges each failed run, then
  // Reset (with no failure armed) puts back what a run may have changed.
  template <typename CallFn, typename CheckFn>
  void Sweep(CallFn Call, CheckFn Check, const std::function<void()> &Reset = [] {}) {
    const UINT64 Before = Machine.Pool().Stats().Calls;
    const UINTN LiveBefore = Machine.Pool().Stats().LiveBlocks;
    ASSERT_EQ(EFI_SUCCESS, Call());
    const UINT64 Allocations = Machine.Pool().Stats().Calls - Before;
    ASSERT_EQ(LiveBefore, Machine.Pool().Stats().LiveBlocks) << Machine.Pool().LeakReport();
    Reset();
    for (UINT64 Failed = 1; Failed <= Allocations; Failed++) {
      SCOPED_TRACE("allocation " + std::to_string(Failed) + " of " + std::to_string(Allocations));
      Machine.Pool().FailNthAllocation(Failed);
      EFI_STATUS Status = Call();
      Machine.Pool().ClearFailures();
      Check(Status);
      EXPECT_EQ(LiveBefore, Machine.Pool().Stats().LiveBlocks) << Machine.Pool().LeakReport();
      Reset();
    }
  }

  emu::Machine Machine{Notebook()};
  EFI_HII_CONFIG_ACCESS_PROTOCOL *Access = nullptr;
  std::vector<std::u16string> Requests;  // as the browser sends them
};

TEST_F(ConfigAccessSweep, ExtractConfigFailsWholeOrAnswersAsACleanRun) {
  size_t Swept = 0;
  for (const std::u16string &Request : Requests) {
    SCOPED_TRACE(std::string(Request.begin(), Request.begin() + std::min<size_t>(Request.size(), 80)));
    std::u16string Clean;
    if (EFI_ERROR(Extract(Request, &Clean))) {
      continue;  // a store the notebook does not hold yet
    }
    Swept++;
    std::u16string Answer;
    Sweep([&] { return Extract(Request, &Answer); },
          [&](EFI_STATUS Status) {
            EXPECT_TRUE(Status == EFI_OUT_OF_RESOURCES || Status == EFI_INVALID_PARAMETER ||
                        (Status == EFI_SUCCESS && Answer == Clean))
                << emu::StatusName(Status);
          });
  }
  EXPECT_GT(Swept, 0u);
}

// The store's configuration with the lowest bit of its first value
// flipped, so that routing it writes the store; empty when it has none.
std::u16string WithOneValueChanged(std::u16string Configuration) {
  size_t Value = Configuration.find(u"&VALUE=");
  if (Value == std::u16string::npos) {
    return u"";
  }
  size_t Last = Configuration.find(u'&', Value + 1);
  Last = (Last == std::u16string::npos ? Configuration.size() : Last) - 1;
  char16_t &Digit = Configuration[Last];
  Digit = Digit == u'0' ? u'1' : Digit == u'1' ? u'0' : Digit;
  return Configuration;
}

TEST_F(ConfigAccessSweep, RouteConfigStoresAllOrNothing) {
  size_t Swept = 0;
  for (const std::u16string &Request : Requests) {
    SCOPED_TRACE(std::string(Request.begin(), Request.begin() + std::min<size_t>(Request.size(), 80)));
    std::u16string Original;
    if (EFI_ERROR(Extract(Request, &Original))) {
      continue;
    }
    const std::u16string Changed = WithOneValueChanged(Original);
    const std::string Before = Snapshot();
    if (Changed.empty() || Changed == Original || EFI_ERROR(Route(Changed)) || Snapshot() == Before) {
      Route(Original);
      continue;  // a store whose first value can't be changed so simply
    }
    const std::string After = Snapshot();
    ASSERT_EQ(EFI_SUCCESS, Route(Original));
    ASSERT_EQ(Before, Snapshot());
    Sweep([&] { return Route(Changed); },
          [&](EFI_STATUS Status) {
            EXPECT_TRUE(Status == EFI_SUCCESS || Status == EFI_OUT_OF_RESOURCES ||
                        Status == EFI_INVALID_PARAMETER)
                << emu::StatusName(Status);
            EXPECT_EQ(EFI_ERROR(Status) ? Before : After, Snapshot()) << "the store is half written";
          },
          [&] { ASSERT_EQ(EFI_SUCCESS, Route(Original)); });
    Swept++;
  }
  EXPECT_GT(Swept, 0u);
}

TEST_F(ConfigAccessSweep, CallbackOfAQuestionWithoutAHandlerKeepsNothing) {
  constexpr EFI_QUESTION_ID kNoHandler = 0x7E57;
  EFI_IFR_TYPE_VALUE Value = {};
  EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
  Sweep([&] { return Access->Callback(Access, EFI_BROWSER_ACTION_CHANGED, kNoHandler, EFI_IFR_TYPE_NUM_SIZE_8, &Value,
                                      &Request); },
        [&](EFI_STATUS Status) { EXPECT_EQ(EFI_SUCCESS, Status) << emu::StatusName(Status); });
  EXPECT_EQ(EFI_BROWSER_ACTION_REQUEST_NONE, Request);
}

}  // namespace
