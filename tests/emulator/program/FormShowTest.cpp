// setupsim --show: what a user sees of an item for the variables as they
// stand: the visibility rules of the forms that matter, each as a variable
// state and the state (and the deciding condition) that --show reports.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "emulator/program/FormShow.h"
#include "emulator/program/Options.h"
#include "tests/emulator/program/NotebookMachine.h"

namespace setupsim_test {
namespace {

// Each table case boots its own notebook, presets a few variable bytes, runs PrintFormShow over
// one form and compares what follows one prompt on its line with the expected state. Because of
// the fresh boot, no case sees the variables of another, and whatever a case does not name stays
// as the boot left it. Two further tests hold the JSON output against the text listing and check
// the refusal of an unknown form. This constant marks variables preset without the non-volatile
// attribute.
constexpr UINT32 kVolatile = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// One variable to preset before the listing. Bytes maps an offset to its new value; the other
// bytes keep what the boot wrote, or zero where the variable is made here.
struct VariableBytes {
  const char16_t *Name;
  std::map<std::size_t, UINT8> Bytes;
  std::size_t Size;      // for a variable the boot did not write
  // 0 stands for non-volatile with boot and runtime access. Like Size, it counts only if the
  // variable does not exist yet, since SetBytes keeps the attributes of an existing one.
  UINT32 Attributes;
};

struct VisibilityCase {
  const char *Name;
  const char *FormSet;
  unsigned Form;
  const char *Prompt;
  std::vector<VariableBytes> State;
  // A bare "shown" or "hidden" is compared with the state word alone; any other text must equal
  // the whole rest of the line, condition included.
  const char *Expected;  // "STATE" or "STATE  by CONDITION"
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// a dump of the struct's bytes.
void PrintTo(const VisibilityCase &Case, std::ostream *Out) { *Out << Case.Name; }

const std::map<std::size_t, UINT8> kNoChange;

// Each offset must lie below the variable's size, or SetBytes fails: {17, 0} needs at least 18
// bytes, and 39 are given.
const VisibilityCase kCases[] = {
    {"no changes allowed grays the BIOS update", "Main", 1, "Update System BIOS",
     {{u"SetupMiscMemFlags", {{0, 0}}, 5, kVolatile}}, "grayed  by grayoutif SetupMiscMemFlags[0] == 0"},
    {"changes allowed show it", "Main", 1, "Update System BIOS", {{u"SetupMiscMemFlags", {{0, 1}}, 5, kVolatile}},
     "shown  (grayoutif SetupMiscMemFlags[0] == 0: false)"},
    {"no machine-unique-data mode hides its page", "Main", 1, "Set Machine Unique Data",
     {{u"SecurityMemFlags", {{7, 0}}, 10, kVolatile}}, "hidden  by suppressif SecurityMemFlags[7] == 0"},
    {"the mode shows it, the display flag grays it", "Main", 1, "Set Machine Unique Data",
     {{u"SecurityMemFlags", {{7, 1}}, 10, kVolatile}, {u"MudAndSysIdsDisplay", {{0, 1}}, 2, kVolatile}},
     "grayed  by grayoutif MudAndSysIdsDisplay[0] == 1"},
    {"the full system information list hides the basic one's ref", "Main", 2, "Show Advanced System Information",
     {{u"SetupMemFlags", {{2, 1}}, 4, kVolatile}}, "hidden  by suppressif SetupMemFlags[2] == 1"},
    {"a power-on password can be created with changes not allowed", "Security", 1, "Create POST Power-On Password",
     {{u"SetupMiscMemFlags", {{0, 0}, {1, 0}, {2, 0}}, 5, kVolatile}, {u"PwDisplay", {{1, 0}}, 2, kVolatile}},
     "shown"},
    {"only its display flag grays it", "Security", 1, "Create POST Power-On Password",
     {{u"PwDisplay", {{1, 1}}, 2, kVolatile}}, "grayed  by grayoutif PwDisplay[1] == 1"},
    {"audio alerts the notebook does not offer are hidden", "Advanced", 2, "Audio Alerts During Boot",
     {{u"SetupMiscMemFlags", {{0, 1}}, 5, kVolatile}, {u"KQ_AudioAlert", {{1, 0}}, 2, 0}},
     "hidden  by suppressif KQ_AudioAlert[1] == 0"},
    {"a controller without RAID hides the RAID checkbox", "Advanced", 5, "Configure Storage Controller for RAID",
     {{u"PlatformSupport", {{17, 0}}, 39, kVolatile}}, "hidden  by suppressif PlatformSupport[17] == 0"},
    {"a front group without single ports shows no port", "Advanced", 7, "Front USB Port 1",
     {{u"SetupMiscMemFlags", {{0, 1}}, 5, kVolatile}, {u"ExUsbPortImplementation", {{1, 1}, {2, 1}}, 30, 0}},
     "hidden"},
    {"a front group of single ports shows port 1", "Advanced", 7, "Front USB Port 1",
     {{u"ExUsbPortImplementation", {{1, 2}, {2, 1}}, 30, 0}, {u"ExUsbPortConfig", {{1, 1}}, 86, 0}}, "shown"},
    {"its group switched off grays it", "Advanced", 7, "Front USB Port 1",
     {{u"ExUsbPortImplementation", {{1, 2}, {2, 1}}, 30, 0}, {u"ExUsbPortConfig", {{1, 0}}, 86, 0}},
     "grayed  by grayoutif ExUsbPortConfig[1] == 0"},
};

// The fixture holds no state; the machine is booted in the test body.
class FormShowVisibility : public ::testing::TestWithParam<VisibilityCase> {};

// The line of --show for Prompt, from its state on.
std::string StateOf(const std::string &Listing, const std::string &Prompt) {
  std::istringstream Lines(Listing);
  for (std::string Line; std::getline(Lines, Line);) {
    // The quotes make the whole prompt match, so "Front USB Port 1" does not find a line for
    // "Front USB Port 10".
    const std::size_t At = Line.find(" \"" + Prompt + "\"");
    if (At != std::string::npos) {
      // Two spaces set off the state, so a value printed after the prompt is skipped: from "Update
      // System BIOS"  shown  (...) this leaves shown  (...).
      std::size_t State = Line.find("  ", At);
      return State == std::string::npos ? Line : Line.substr(State + 2);
    }
  }
  // No expected text looks like this, so a missing item fails the comparison and names its prompt.
  return "(no line for " + Prompt + ")";
}

TEST_P(FormShowVisibility, ReportsWhatTheUserSees) {
  const VisibilityCase &Case = GetParam();
  std::unique_ptr<emu::Machine> Machine = BootNotebook();
  for (const VariableBytes &Each : Case.State) {
    // Cases that give 0 get the attributes of an ordinary stored setting.
    const UINT32 Attributes = Each.Attributes != 0 ? Each.Attributes
                                                   : EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                                         EFI_VARIABLE_RUNTIME_ACCESS;
    SetBytes(*Machine, Each.Name, gSetupVariableGuid, Each.Bytes, Each.Size, Attributes);
  }
  std::ostringstream Out;
  std::string Error;
  ASSERT_EQ(setupsim::kExitSuccess, setupsim::PrintFormShow(*Machine, Case.FormSet, Case.Form, false, Out, Error))
      << Error;
  const std::string Got = StateOf(Out.str(), Case.Prompt);
  // A shown line may list the conditions that did not hold after its state.
  if (std::string(Case.Expected) == "shown" || std::string(Case.Expected) == "hidden") {
    // Cuts at the next two spaces: "shown  (grayoutif ...: false)" becomes "shown". Without two
    // spaces find gives npos, and substr keeps everything.
    EXPECT_EQ(Got.substr(0, Got.find("  ")), Case.Expected) << Out.str();
  } else {
    EXPECT_EQ(Got, Case.Expected) << Out.str();
  }
}

// No name generator is given, so the cases are numbered from 0 in table order, and inserting one
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Rules, FormShowVisibility, ::testing::ValuesIn(kCases));

TEST(FormShow, JsonCarriesTheSameItemsWithTheirConditions) {
  std::unique_ptr<emu::Machine> Machine = BootNotebook();
  std::ostringstream Text, Json;
  std::string Error;
  // The lower-case name and form 0 are deliberate inputs: the form set is found whatever the case,
  // and 0 ends up at form 1, as the JSON below confirms.
  ASSERT_EQ(setupsim::kExitSuccess, setupsim::PrintFormShow(*Machine, "main", 0, false, Text, Error)) << Error;
  ASSERT_EQ(setupsim::kExitSuccess, setupsim::PrintFormShow(*Machine, "Main", 0, true, Json, Error)) << Error;
  const nlohmann::json Parsed = nlohmann::json::parse(Json.str());
  EXPECT_EQ(Parsed["formset"], "Main");
  EXPECT_EQ(Parsed["form"]["id"], 1);
  EXPECT_EQ(Parsed["language"], "en-US");
  const std::string Listing = Text.str();
  const std::size_t TextLines = std::count(Listing.begin(), Listing.end(), '\n') - 1;  // less the header
  // One line per item after the header; an item missing from either output breaks the equality.
  ASSERT_EQ(Parsed["items"].size(), TextLines);
  // Turns true once the Update System BIOS item is met, whatever its state; without the check
  // after the loop, a listing lacking that item would pass.
  bool SawGrayed = false;
  for (const nlohmann::json &Item : Parsed["items"]) {
    if (Item["prompt"] == "Update System BIOS") {
      SawGrayed = true;
      EXPECT_EQ(Item["state"], "shown");  // the default notebook allows changes
      EXPECT_EQ(Item["kind"], "ref");
      EXPECT_EQ(Item["id"], 2);
      // An ASSERT, because the lines below index the first condition.
      ASSERT_EQ(Item["conditions"].size(), 1u);
      EXPECT_EQ(Item["conditions"][0]["expression"], "SetupMiscMemFlags[0] == 0");
      EXPECT_EQ(Item["conditions"][0]["holds"], false);
      // The only condition does not hold, so nothing decided the state and the field is null
      // rather than absent text.
      EXPECT_TRUE(Item["decidedBy"].is_null());
    }
  }
  EXPECT_TRUE(SawGrayed);
}

TEST(FormShow, AFormTheFormSetLacksIsACommandLineError) {
  std::unique_ptr<emu::Machine> Machine = BootNotebook();
  std::ostringstream Out;
  std::string Error;
  EXPECT_EQ(setupsim::kExitUsage, setupsim::PrintFormShow(*Machine, "Main", 0x7777, false, Out, Error));
  EXPECT_EQ(Error, "Main has no form 0x7777");
  // The refusal comes before any output, so not even a header is written.
  EXPECT_EQ(Out.str(), "");
}

}  // namespace
}  // namespace setupsim_test
