// The diagnostics launch through the dispatch on a booted notebook: the
// graphics mode choices around it, the application's run, and the path
// when it is missing or does not load.
#include <gtest/gtest.h>

#include "actions/DiagnosticsLaunch.h"
#include "actions/GraphicsModes.h"
#include "actions/NotebookFixture.h"
#include "actions/QuestionHandlers.h"

namespace {

using actions_test::NotebookTest;
using Modes = std::vector<emu::ProfileGraphicsMode>;

// One panel and what the launch should do with it. SetModeCalls holds indexes into Panel, while
// RanIn is the resolution the application itself saw.
struct ModeCase {
  const char *What;
  Modes Panel;
  std::vector<UINT32> SetModeCalls;  // largest, then 1024 x 768 when there is one
  emu::GraphicsMode RanIn;
};

// Width decides and height only breaks ties: 1366 x 768 wins over 1280 x 1024 although it has
// fewer pixels. With two equal modes the first index serves both as the largest and as the 1024 x
// 768 one, hence {0, 0}.
const ModeCase ModeCases[] = {
    {"widest, then tallest", {{800, 600}, {1920, 1080}, {1920, 1200}, {1024, 768}}, {2, 3}, {1920, 1200}},
    {"the notebook panel", {{1920, 1080}, {1280, 800}, {1024, 768}, {800, 600}}, {0, 2}, {1920, 1080}},
    {"a tall mode does not beat a wide one", {{1280, 1024}, {1366, 768}}, {1}, {1366, 768}},
    {"equal modes: the first", {{1024, 768}, {1024, 768}}, {0, 0}, {1024, 768}},
    {"no 1024 x 768: nothing set after the run", {{800, 600}, {1280, 800}}, {1}, {1280, 800}},
};

class GraphicsModeTest : public NotebookTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(GraphicsModeTest, TheApplicationRunsInTheLargestModeAnd1024x768ComesBack) {
  const ModeCase &Case = GetParam();
  Boot([&](emu::Profile &P) {
    P.GraphicsModes = Case.Panel;
    P.GraphicsStartMode = 0;
  });
  // Both baselines are taken after Boot, so screen clears and allocations made while booting do
  // not count.
  const UINTN ClearsBefore = Machine->Console().ClearScreenCount();
  const UINTN LiveBefore = Machine->Pool().Stats().LiveBlocks;
  EXPECT_EQ(EFI_SUCCESS, Dispatch(QUESTION_ID_SYSTEM_DIAGNOSTICS));
  EXPECT_EQ(Machine->Pool().Stats().LiveBlocks, LiveBefore) << "every mode information and the path are freed";
  // The whole list is compared with no baseline, so an extra mode change or a different order
  // fails too.
  EXPECT_EQ(Machine->Graphics().SetModeCalls(), Case.SetModeCalls);
  // This must stop the test when the application did not run exactly once, because the next lines
  // read Modes[0].
  ASSERT_EQ(Vendor().Diagnostics.Modes.size(), 1u);
  EXPECT_EQ(Vendor().Diagnostics.Modes[0].Horizontal, Case.RanIn.Horizontal);
  EXPECT_EQ(Vendor().Diagnostics.Modes[0].Vertical, Case.RanIn.Vertical);
  EXPECT_EQ(Machine->Console().ClearScreenCount() - ClearsBefore, 2u);
  EXPECT_FALSE(Restarted());
}

INSTANTIATE_TEST_SUITE_P(Panels, GraphicsModeTest, ::testing::ValuesIn(ModeCases));

struct LaunchCase {
  const char *What;
  NotebookTest::ProfileEdit Edit;
  EFI_STATUS Launch;  // of LaunchDiagnosticsApplication
  std::size_t Runs;
  std::vector<UINT32> SetModeCalls;
};

// An empty Edit leaves the default notebook as it is. The two failing images still expect {0, 2},
// so the mode is restored even when nothing ran. Without graphics modes no mode is set, yet the
// application runs once.
const LaunchCase LaunchCases[] = {
    {"present", {}, EFI_SUCCESS, 1, {0, 2}},
    {"not in the volume", [](emu::Profile &P) { P.Diagnostics = emu::DiagnosticsImage::Absent; }, EFI_NOT_FOUND, 0,
     {0, 2}},
    {"does not load", [](emu::Profile &P) { P.Diagnostics = emu::DiagnosticsImage::LoadError; }, EFI_LOAD_ERROR, 0,
     {0, 2}},
    {"no Graphics Output", [](emu::Profile &P) { P.GraphicsModes.clear(); }, EFI_SUCCESS, 1, {}},
};

class DiagnosticsLaunchTest : public NotebookTest, public ::testing::WithParamInterface<LaunchCase> {};

// Whatever becomes of the application, the handler clears the screen,
// restores the mode and answers EFI_SUCCESS.
TEST_P(DiagnosticsLaunchTest, TheHandlerSucceedsWhateverTheApplicationDoes) {
  Boot(GetParam().Edit);
  const UINTN ClearsBefore = Machine->Console().ClearScreenCount();
  EXPECT_EQ(EFI_SUCCESS, Dispatch(QUESTION_ID_SYSTEM_DIAGNOSTICS));
  EXPECT_EQ(Vendor().Diagnostics.Modes.size(), GetParam().Runs);
  EXPECT_EQ(Machine->Graphics().SetModeCalls(), GetParam().SetModeCalls);
  EXPECT_EQ(Machine->Console().ClearScreenCount() - ClearsBefore, 2u);
  EXPECT_TRUE(Machine->Faults().Empty()) << "LoadImage took the path the driver built";
}

TEST_P(DiagnosticsLaunchTest, TheLaunchGivesTheLoadOrStartStatus) {
  Boot(GetParam().Edit);
  // Calls the launch directly, past the handler that turns a failure into EFI_SUCCESS, so the load
  // error can be seen here.
  EXPECT_EQ(LaunchDiagnosticsApplication(), GetParam().Launch);
  EXPECT_EQ(Vendor().Diagnostics.Modes.size(), GetParam().Runs);
}

INSTANTIATE_TEST_SUITE_P(Images, DiagnosticsLaunchTest, ::testing::ValuesIn(LaunchCases));

}  // namespace
