// The generated Main form set held against its description: every form in
// package order with its title, and every item of each form (kind, id,
// texts, storage, flags, options, defaults, target form) with the
// conditions that guard it, outer first. Then the encoding rules that hold
// for all of its questions and the visibility cases that only the
// conditions' placement can show.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "FormListing.h"

namespace {

using content_test::DecodedFormSet;
using content_test::FormLister;
using content_test::In;
using content_test::ListedForm;
namespace model = setupcc::model;

using Lines = std::vector<std::string>;

// Decoded and listed on first use, then shared by the listing and visibility tests. A failed
// decode leaves an empty form set, so the later tests report missing forms instead of reading an
// absent value.
const FormLister &Main() {
  static const FormLister lister = [] {
    std::optional<model::FormSet> formSet = DecodedFormSet(MainFormBlock);
    EXPECT_TRUE(formSet.has_value());
    return FormLister(formSet.value_or(model::FormSet{}));
  }();
  return lister;
}

// The listing is compared character by character, so the number of dashes in this and the other
// rulers matters.
const char *const kService = "subtitle \"SERVICE --------------------------------------------------------------------------\"";
const char *const kEscape = "subtitle \"Press Escape to Return\"";
const char *const kBlank = "subtitle \"\"";

// The value of a text line is listed as a string id, not as its text: Text("Product Name", 818)
// gives text "Product Name" = 818.
std::string Text(const char *prompt, int value) {
  return std::string("text \"") + prompt + "\" = " + std::to_string(value);
}

// Appends at the end, which makes the new condition the innermost. With nested calls the inner
// call therefore writes the outer condition.
std::string Hidden(const std::string &item, const std::string &condition) { return item + " | hide " + condition; }

// The eight memory slot lines of one processor: (prompt, value) strings
// (first + 1, first), (first + 3, first + 2), ...; line k shows while the
// slot count is above k - 1.
Lines MemoryLines(const char *presence, int first, const char *count) {
  Lines lines;
  for (int k = 1; k <= 8; ++k) {
    // Values take every second id, since each prompt has the id after its value. From first = 893,
    // slot 3 has 893 + 4 = 897 and slot 8 has 907; from 909, slot 8 has 923.
    int value = first + 2 * (k - 1);
    std::string prompt = "Slot " + std::to_string(k);
    lines.push_back("text \"" + prompt + "\" = " + std::to_string(value) + " | hide " + presence + " | hide " +
                    In(count, 0, k - 1));
  }
  return lines;
}

// Lets a form's list mix fixed lines with computed ones while keeping the order in which the form
// holds them.
Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// ---------------------------------------------------------------------------
struct FormCase {
  // One form of the package: the id that finds it, its title without quotes, and its complete list
  // of items in order.
  uint16_t formId;
  const char *title;
  Lines lines;
};

// Names a case by its form id in failure messages; the default output would spell out the whole
// list of lines.
void PrintTo(const FormCase &c, std::ostream *os) { *os << content_test::Hex4(c.formId); }

// Guards are part of the line and stand outer first. For 0x0004 the hide comes before the gray, so
// SecurityMemFlags[7] == 0 removes the entry whatever MudAndSysIdsDisplay[0] holds, and that flag
// can only gray an entry that is shown. Two visibility cases below check both states.
const Lines kRoot = {
    "ref 0x0001 \"System Information\" -> 0x0002",
    "action 0x1001 \"System Diagnostics\" interactive",
    "ref 0x0002 \"Update System BIOS\" -> 0x000A | gray SetupMiscMemFlags[0] == 0",
    kBlank,
    "ref 0x0003 \"Change Date And Time\" -> 0x000C",
    "ref 0x0004 \"Set Machine Unique Data\" -> 0x0007 | hide SecurityMemFlags[7] == 0 | gray MudAndSysIdsDisplay[0] == 1",
    "ref 0x0005 \"System IDs\" -> 0x0008 | gray MudAndSysIdsDisplay[1] == 1",
    kBlank,
    "ref 0x0006 \"Replicated Setup\" -> 0x0009",
    "ref 0x0007 \"Save Custom Defaults\" -> 0x000B | gray RestoreApplyDisplay[1] == 1",
    "ref 0x0008 \"Apply Custom Defaults and Exit\" -> 0x0006 | gray RestoreApplyDisplay[2] == 1",
    "ref 0x0009 \"Apply Factory Defaults and Exit\" -> 0x0005 | gray RestoreApplyDisplay[3] == 1",
    kBlank,
    "ref 0x000A \"Ignore Changes and Exit\" -> 0x0004",
    "action 0x1007 \"Save Changes and Exit\" interactive",
};

// The condition passed in must end in " or ", as it is put straight in front of the range to form
// one hide expression. The basic form passes its view flag this way; the advanced form passes an
// empty string and keeps the range alone.
Lines FeatureByteLines(const std::string &also) {
  Lines lines;
  for (int k = 1; k <= 4; ++k) {
    lines.push_back(Hidden(Text("", 926 + k), also + In("SetupMemFlags[1]", 1, k)));
  }
  return lines;
}

// One form serves two views. SetupMemFlags[2] at 0 gives the basic title and the link to the
// advanced form; at 1 it gives the other title, the feature byte and the board lines. Both titles
// are in the package, so both are listed here with opposite conditions.
const Lines kBasicInformation = Join({
    {
        Hidden("subtitle \"System Information\"", "SetupMemFlags[2] == 0"),
        Hidden("subtitle \"BASIC SYSTEM INFORMATION\"", "SetupMemFlags[2] == 1"),
        Hidden(kBlank, "SetupMemFlags[2] == 1"),
        Hidden("ref 0x000B \"Show Advanced System Information\" -> 0x0003", "SetupMemFlags[2] == 1"),
        kBlank,
        Text("Product Name", 818),
        Hidden(Text("Processor 1", 837), "KqCpuFlags[0] == 0"),
        Hidden(Text("Processor 2", 838), "KqCpuFlags[1] == 0"),
        Text("Memory Size", 842),
        Text("System BIOS", 843),
        kBlank,
        kService,
        Text("Born On Date", 836),
        Text("Serial Number", 844),
        Text("SKU Number", 828),
        Text("Universally Unique Identifier (UUID)", 845),
        Text("Asset Tracking Number", 848),
        Hidden(Text("", 849), "SetupMemFlags[0] == 0"),
        Hidden(Text("Feature Byte", 926), "SetupMemFlags[2] == 0"),
    },
    FeatureByteLines("SetupMemFlags[2] == 0 or "),
    {
        Hidden(Text("System Board ID", 824), "SetupMemFlags[2] == 0"),
        Hidden(Text("System Board CT Number", 826), "SetupMemFlags[2] == 0"),
        kBlank,
        kEscape,
    },
});

// Items of a group that one condition guards: the group's condition is the
// outermost of each item's conditions.
Lines InGroup(const char *condition, Lines items) {
  for (std::string &item : items) {
    // The first separator marks where the item's own guards begin, and the group's condition goes
    // in front of it. Memory Speed thus reads hide KqCpuFlags[0] == 0, then hide KqCpuFlags[2..3]
    // == 0. An item without guards gets the condition at its end. This relies on no quoted text
    // containing the separator.
    size_t own = item.find(" | ");
    item.insert(own == std::string::npos ? item.size() : own, std::string(" | hide ") + condition);
  }
  return items;
}

Lines TypeCLines() {
  Lines lines;
  // The values are 805 to 810, one per controller. Line k is hidden for counts 0 to k - 1, so a
  // count of 2 shows 805 and 806.
  for (int k = 1; k <= 6; ++k) lines.push_back(Hidden(Text("", 804 + k), In("KQ_UsbTypeCCount[0]", 0, k - 1)));
  return lines;
}

// Guards the heading of the section and the blanks around it: they disappear when both address
// flags are 0. Each address line stands inside this condition and has its own flag as well, so
// with one flag set the heading shows with that one address.
const char *const kCommunication = "PlatformSupport[31] == 0 and PlatformSupport[26] == 0";

// Each processor's part is put together from several pieces because MemoryLines writes the
// presence condition itself; passing its lines through InGroup too would list that condition
// twice. The two processors are not copies of each other: the first lists cache size before speed
// and has a Memory Speed line, the second lists speed first and has none.
const Lines kAdvancedInformation = Join({
    {
        "subtitle \"ADVANCED SYSTEM INFORMATION\"",
        kBlank,
        "ref 0x000C \"Show Basic System Information\" -> 0x0002",
        kBlank,
        Text("Product Name", 818),
        Text("Memory Size", 842),
        kBlank,
    },
    InGroup("KqCpuFlags[0] == 0",
            {
                "subtitle \"PROCESSOR 1 ----------------------------------------------------------------------\"",
                Text("Processor Type", 837),
                Text("Cache Size (L1/L2/L3)", 937),
                Text("Processor Speed", 840),
                Text("MicroCode Revision", 940),
                Text("Processor Stepping", 943),
                Hidden(Text("Memory Speed", 946), "KqCpuFlags[2..3] == 0"),
            }),
    MemoryLines("KqCpuFlags[0] == 0", 893, "KqCpuFlags[2..3]"),
    InGroup("KqCpuFlags[0] == 0", {kBlank}),
    InGroup("KqCpuFlags[1] == 0",
            {
                "subtitle \"PROCESSOR 2 ----------------------------------------------------------------------\"",
                Text("Processor Type", 838),
                Text("Processor Speed", 841),
                Text("Cache Size (L1/L2/L3)", 938),
                Text("MicroCode Revision", 941),
                Text("Processor Stepping", 944),
            }),
    MemoryLines("KqCpuFlags[1] == 0", 909, "KqCpuFlags[4..5]"),
    InGroup("KqCpuFlags[1] == 0", {kBlank}),
    {
        kBlank,
        "subtitle \"FIRMWARE -------------------------------------------------------------------------\"",
        Text("System BIOS", 843),
        Hidden(Text("ME Firmware Version", 948), "PlatformSupport[7] == 0"),
        Hidden(Text("ME Firmware Mode", 950), "PlatformSupport[7] == 0"),
        Text("Video BIOS Version", 850),
        Text("Reference Code Revision", 975),
        Hidden(Text("Embedded Controller Firmware Version", 851), "PlatformSupport[16] == 0"),
        Hidden(Text("Super I/O Firmware Version", 852), "PlatformSupport[16] == 1"),
        kBlank,
        Hidden("text \"USB Type-C Controller(s) Firmware Version:\"", "KQ_UsbTypeCCount[0] == 0"),
    },
    TypeCLines(),
    {
        kBlank,
        kService,
        Text("Born On Date", 836),
        Text("Serial Number", 844),
        Text("SKU Number", 828),
        Text("Universally Unique Identifier (UUID)", 845),
        Text("Asset Tracking Number", 848),
        Hidden(Text("", 849), "SetupMemFlags[0] == 0"),
        Text("Feature Byte", 926),
    },
    FeatureByteLines(""),
    {
        Text("Build ID", 820),
        Text("Product Family", 822),
        Text("System Board ID", 824),
        Text("System Board CT Number", 826),
        kBlank,
        Hidden(Text("Primary Battery Serial Number", 854), "PlatformSupport[0] == 0"),
        Hidden(Text("Secondary Battery Serial Number", 856), "PlatformSupport[1] == 0"),
        Hidden(Text("Panel Type", 867), "PlatformSupport[38] == 0"),
        Hidden(Text("Panel Serial Number", 869), "PlatformSupport[38] == 0"),
        Hidden(kBlank, kCommunication),
        Hidden("subtitle \"COMMUNICATION --------------------------------------------------------------------\"",
               kCommunication),
        Hidden(kBlank, kCommunication),
        Hidden(Hidden(Text("Integrated MAC Address 1", 953), kCommunication), "PlatformSupport[31] == 0"),
        Hidden(Hidden(Text("Integrated MAC Address 2", 955), kCommunication), "PlatformSupport[26] == 0"),
        kBlank,
        kEscape,
    },
});

// Builds the four lines that every confirmation form has. The Yes line is passed in whole because
// its kind differs: saving custom defaults uses a ref that also calls back, the other three use
// actions. No is a plain ref to the root form, and needs a different id in each form since
// question ids must be unique across the form set.
Lines Confirmation(const char *question, const std::string &yes, int noId) {
  return {std::string("subtitle \"") + question + "\"", kBlank, yes,
          "ref " + content_test::Hex4(noId) + " \"No\" -> 0x0001"};
}

const char *const kRestoreQuestion = "Are you sure you want to restore defaults and exit?";

const char *const kNetworkHidden = "FactoryConfigFlags[14] == 1";
// The outer condition of all items in forms 0x8011 and 0x8013, so switching network updates off
// empties both forms. The refs that lead to them are grayed by the same test.
const char *const kNetworkOff = "KqNetUpdateBiosViaNetwork[0] == 0";

// Adjacent literals without a comma form one line; a comma put between them would split an item in
// two and shift all that follow. The two update checks share their outer hide and gray, and the
// innermost hide picks one by source type: 0 leaves 0x7002, 1 leaves 0x7006. The minimum version
// has a single gray whose two tests are joined by "or", not two nested grays.
const Lines kUpdateBios = {
    "subtitle \"Update System BIOS\"",
    kBlank,
    Text("Current System BIOS Version:", 884),
    Text("Current BIOS Release Date:", 886),
    Text("Installation Date of Current BIOS:", 888),
    Text("Most Recent Update Check:", 890),
    "subtitle \"--------------------------------------------------------------------------------\"",
    kBlank,
    "action 0x7002 \"Check the Manufacturer's Update Site for BIOS Updates\" interactive | hide FactoryConfigFlags[14] == 1"
    " | gray KqNetUpdateBiosViaNetwork[0] == 0 | hide KqNetBiosUpdateServerBaseSourceType[0] == 1",
    "action 0x7006 \"Check the Network for BIOS Updates\" interactive | hide FactoryConfigFlags[14] == 1"
    " | gray KqNetUpdateBiosViaNetwork[0] == 0 | hide KqNetBiosUpdateServerBaseSourceType[0] == 0",
    "subtitle \"\" | hide FactoryConfigFlags[14] == 1 | gray KqNetUpdateBiosViaNetwork[0] == 0",
    "oneof 0x0011 \"BIOS Rollback Policy\" BiosRollback[0] {0 \"Unrestricted Rollback to older BIOS\" default,"
    " 1 \"Restricted Rollback to older BIOS\"} | gray SetupMiscMemFlags[0] == 0",
    "action 0x3017 \"Minimum BIOS version\" interactive | gray SetupMiscMemFlags[0] == 0 or BiosRollback[0] == 0",
    kBlank,
    "checkbox 0x0012 \"Allow BIOS Updates Using a Network\" KqNetUpdateBiosViaNetwork[0] default-on reset-required"
    " | hide FactoryConfigFlags[14] == 1",
    "ref 0x0013 \"BIOS Update Preferences\" -> 0x8011 | hide FactoryConfigFlags[14] == 1"
    " | gray KqNetUpdateBiosViaNetwork[0] == 0",
    "ref 0x0014 \"Network Configuration Settings\" -> 0x8013 | hide FactoryConfigFlags[14] == 1"
    " | gray KqNetUpdateBiosViaNetwork[0] == 0",
    kBlank,
    "action 0x1002 \"Update System and Supported Device Firmware Using Local Media\" interactive",
};

// Holds the items with the hide that surrounds them all. The grays of single items are added from
// the list below when the form table is built.
const Lines kUpdatePreferences = InGroup(
    kNetworkOff,
    {
        "checkbox 0x0015 \"Check for Update on Next Reboot\" KqNetBiosUpdateForceCheckOnNextReboot[0]",
        "oneof 0x0016 \"BIOS Source\" KqNetBiosUpdateServerBaseSourceType[0] {0 \"Manufacturer's Update Site\" default,"
        " 1 \"Custom URL\"}",
        "action 0x7003 \"Edit Custom URL\" interactive",
        "oneof 0x7001 \"Automatic BIOS Update Setting\" KqNetBiosUpdateAutomaticSetting[0] {0 \"Do not update\" default,"
        " 1 \"Check for BIOS updates automatically, but let me decide whether to install them\","
        " 2 \"Download and install normal BIOS updates automatically\","
        " 3 \"Download and install important BIOS updates automatically\"}",
        "oneof 0x0017 \"BIOS Update Frequency\" KqNetBiosUpdateFrequencyType[0] {0 \"Daily\", 1 \"Weekly\","
        " 2 \"Monthly\" default}",
    });

// The items of form 0x8011 that carry a gray-out inside the form's hide.
const Lines kUpdatePreferencesGrays = {"", "", " | gray KqNetBiosUpdateServerBaseSourceType[0] == 0", "",
                                       " | gray KqNetBiosUpdateAutomaticSetting[0] == 0"};

// Matches suffixes to items by position, so an item without a gray needs an empty string to keep
// the later ones in place. Items beyond the end of the suffix list stay as they are. It has to run
// after InGroup: the suffix then lands behind the group's hide and reads as the inner condition.
Lines WithSuffixes(Lines lines, const Lines &suffixes) {
  for (size_t i = 0; i < lines.size() && i < suffixes.size(); ++i) lines[i] += suffixes[i];
  return lines;
}

// Grays address, subnet mask and gateway while the IPv4 method is 0, Automatic. The DNS choice has
// the opposite test and is grayed at 1, Manual.
const char *const kManualIp = " | gray KqNetworkTransferOptIpConfigMethods[0] == 0";

// Eleven items but nine suffixes: the last two, the timeout and the no-cache checkbox, carry no
// gray. Inserting an item means inserting a suffix at the same position, or the grays move to the
// wrong questions.
const Lines kNetworkSettings = WithSuffixes(
    InGroup(kNetworkOff,
            {
                "checkbox 0x0018 \"Proxy Server\" KqNetworkTransferOptUseProxy[0]",
                "action 0x7100 \"Edit Proxy Server\" interactive",
                "action 0x7005 \"Test Network Connection\" interactive",
                "oneof 0x7106 \"IPv4 Configuration\" KqNetworkTransferOptIpConfigMethods[0] {0 \"Automatic\" default,"
                " 1 \"Manual\"} interactive",
                "action 0x7103 \"IPv4 Address\" interactive",
                "action 0x7104 \"IPv4 Subnet Mask\" interactive",
                "action 0x7105 \"IPv4 Gateway\" interactive",
                "oneof 0x0019 \"DNS Configuration\" KqNetworkTransferOptDnsOptions[0] {0 \"Automatic\" default,"
                " 1 \"Manual\"}",
                "action 0x7101 \"DNS Addresses\" interactive",
                "numeric 0x001A \"Data transfer timeout\" KqNetworkTransferOptDataTransferTimeout[0..1] 1..65535 step 1"
                " default 30",
                "checkbox 0x001B \"Force HTTP no-cache\" KqNetworkTransferOptForceHttpNoCache[0]",
            }),
    {"", " | gray KqNetworkTransferOptUseProxy[0] == 0", "", "", kManualIp, kManualIp, kManualIp,
     " | gray KqNetworkTransferOptIpConfigMethods[0] == 1", " | gray KqNetworkTransferOptDnsOptions[0] == 0"});

// These actions have no conditions of their own. What controls access to them is the hide and gray
// on the root form's entry 0x0004.
const Lines kMachineData = {
    "action 0x1008 \"Feature Byte\" interactive",   "action 0x1009 \"Build ID\" interactive",
    "action 0x100A \"Serial Number\" interactive",  "action 0x100B \"SKU Number\" interactive",
    "action 0x100C \"Product Family\" interactive", "action 0x100D \"System Board CT Number\" interactive",
    "action 0x100E \"Product Name\" interactive",
};

const Lines kSystemIds = {
    "subtitle \"System IDs\"",
    kBlank,
    "action 0x2000 \"Asset Tracking Number\" interactive | gray SetupMiscMemFlags[0] == 0",
    "action 0x2005 \"Ownership Tag\" interactive | gray SetupMiscMemFlags[0] == 0",
};

// Both actions need SetupMiscMemFlags[0] to be nonzero. Restoring is also grayed while
// RestoreApplyDisplay[0] is 1, as a second test within the same gray.
const Lines kReplicatedSetup = {
    "subtitle \"Replicated Setup\"",
    kBlank,
    "action 0x100F \"Backup current settings to USB device\" interactive | gray SetupMiscMemFlags[0] == 0",
    "action 0x1010 \"Restore current settings from USB device\" interactive"
    " | gray SetupMiscMemFlags[0] == 0 or RestoreApplyDisplay[0] == 1",
};

// The 24 mirrors, ids 0x001E.. in this order.
const char *const kMirrorStorage[] = {
    "SetupMiscMemFlags[0]", "RestoreApplyDisplay[0]", "RestoreApplyDisplay[1]", "RestoreApplyDisplay[2]",
    "RestoreApplyDisplay[3]", "FactoryConfigFlags[14]", "PlatformSupport[0]", "PlatformSupport[1]",
    "PlatformSupport[7]", "PlatformSupport[16]", "PlatformSupport[26]", "PlatformSupport[31]",
    "PlatformSupport[38]", "SetupMemFlags[0]", "SetupMemFlags[1]", "SetupMemFlags[2]",
    "KQ_UsbTypeCCount[0]", "KqCpuFlags[0]", "KqCpuFlags[1]", "KqCpuFlags[2..3]",
    "KqCpuFlags[4..5]", "MudAndSysIdsDisplay[0]", "MudAndSysIdsDisplay[1]", "SecurityMemFlags[7]",
};

Lines DateAndTime() {
  // Flag 0x10 keeps the value in the system clock and not in a variable, which fits the empty
  // variable store that the encoding test demands of both. The 0x04 added for the time leaves out
  // the seconds, as its prompt says.
  Lines lines = {
      "subtitle \"Change Date And Time\"",
      kBlank,
      "date 0x001C \"Set Date (MM/DD/YYYY): \" flags 0x0010 default 2015/1/1 | gray SetupMiscMemFlags[0] == 0",
      "time 0x001D \"Set Time (HH:MM): \" flags 0x0014 default 12:30:0 | gray SetupMiscMemFlags[0] == 0",
  };
  // Ids follow from the position in the storage list: the first mirror is 0x001E and the last, at
  // index 23, is 0x0035. Reordering the list changes the id expected for each entry moved. Every
  // storage named there is tested by some condition in the lists above, while the mirrors
  // themselves stand under a condition that is always true and so never appear on screen.
  for (size_t i = 0; i < std::size(kMirrorStorage); ++i) {
    lines.push_back("mirror " + content_test::Hex4(0x001E + i) + " " + kMirrorStorage[i] + " | disable true");
  }
  return lines;
}

// The order is that of the package, not of the ids: 0x000B comes before 0x0006. The rows copy the
// lists above, which are filled at program start from top to bottom, so this table has to stay
// below them.
const FormCase kForms[] = {
    {0x0001, "Main", kRoot},
    {0x0002, "System Information", kBasicInformation},
    {0x0003, "ADVANCED SYSTEM INFORMATION", kAdvancedInformation},
    {0x000B, "Save Custom Defaults",
     Confirmation("Are you sure you want to save your current settings as custom defaults?",
                  "ref 0x1003 \"Yes\" -> 0x0001 interactive", 0x000D)},
    {0x0006, "Apply Custom Defaults and Exit",
     Confirmation(kRestoreQuestion, "action 0x1004 \"Yes\" interactive", 0x000E)},
    {0x0005, "Apply Factory Defaults and Exit",
     Confirmation(kRestoreQuestion, "action 0x1005 \"Yes\" interactive", 0x000F)},
    {0x0004, "Ignore Changes and Exit",
     Confirmation("Are you sure you want to Ignore Changes and Exit?", "action 0x1006 \"Yes\" interactive", 0x0010)},
    {0x000A, "Update System BIOS", kUpdateBios},
    {0x8011, "BIOS Update Preferences", WithSuffixes(kUpdatePreferences, kUpdatePreferencesGrays)},
    {0x8013, "Network Configuration Settings", kNetworkSettings},
    {0x0007, "Set Machine Unique Data", kMachineData},
    {0x0008, "System IDs", kSystemIds},
    {0x0009, "Replicated Setup", kReplicatedSetup},
    {0x000C, "Change Date And Time", DateAndTime()},
};

TEST(MainFormSet, HoldsItsFourteenFormsInOrder) {
  const std::vector<ListedForm> &forms = Main().forms();
  // Must stop on a different count, because the loop reads kForms by the index of the decoded
  // forms.
  ASSERT_EQ(forms.size(), std::size(kForms));
  for (size_t i = 0; i < forms.size(); ++i) {
    EXPECT_EQ(forms[i].formId, kForms[i].formId) << i;
    // The lister gives titles in quotes, and the table holds them without.
    EXPECT_EQ(forms[i].title, std::string("\"") + kForms[i].title + "\"") << i;
  }
}

class MainForm : public testing::TestWithParam<FormCase> {};

TEST_P(MainForm, HoldsItsItemsWithTheirConditions) {
  const ListedForm *form = Main().Find(GetParam().formId);
  ASSERT_NE(form, nullptr);
  const Lines &expected = GetParam().lines;
  for (size_t i = 0; i < std::max(form->lines.size(), expected.size()); ++i) {
    EXPECT_EQ(i < form->lines.size() ? form->lines[i] : "<none>", i < expected.size() ? expected[i] : "<none>")
        << "item " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, MainForm, testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<FormCase> &info) {
                           // gtest allows only letters, digits and underscores in a test name and
                           // wants each name once. Dropping the 0x turns 0x000A into Form000A, and
                           // the form ids differ from row to row.
                           return "Form" + content_test::Hex4(info.param.formId).substr(2);
                         });

// ---------------------------------------------------------------------------
// What the browser shows for given flag values: only the placement of the
// conditions decides these.
struct VisibilityCase {
  const char *name;
  uint16_t formId;
  // Storage names, spelled as in the listing, with the value each is given for the case.
  FormLister::Values values;
  Lines shown;   // items shown, "grayed " before those shown grayed
  Lines absent;  // items not shown at all, in neither state
};

void PrintTo(const VisibilityCase &c, std::ostream *os) { *os << c.name; }

// A slot line without its conditions, the way shown items are compared; MemoryLines builds the
// same line with them.
std::string Slot(int k, int value) { return "text \"Slot " + std::to_string(k) + "\" = " + std::to_string(value); }

// Values are chosen so that one condition decides. In the basic view SetupMemFlags[1] is 5, which
// no continuation line's range contains, so 927 is absent because of the view flag alone. The
// factory flag case switches network updates on, which leaves the factory flag as the reason for
// the hiding. The second processor's case gives no value for KqCpuFlags[0] and expects the first
// processor's lines to be absent, so it relies on an omitted value reading as 0.
const VisibilityCase kVisibility[] = {
    {"basic view offers the full list and hides the board lines",
     0x0002,
     {{"SetupMemFlags[2]", 0}, {"SetupMemFlags[1]", 5}},
     {"subtitle \"BASIC SYSTEM INFORMATION\"", "ref 0x000B \"Show Advanced System Information\" -> 0x0003"},
     {"subtitle \"System Information\"", Text("Feature Byte", 926), Text("", 927), Text("System Board ID", 824),
      Text("System Board CT Number", 826)}},
    {"full view shows its title and the board lines, no link",
     0x0002,
     {{"SetupMemFlags[2]", 1}, {"SetupMemFlags[1]", 1}},
     {"subtitle \"System Information\"", Text("Feature Byte", 926), Text("System Board ID", 824),
      Text("System Board CT Number", 826)},
     {"subtitle \"BASIC SYSTEM INFORMATION\"", "ref 0x000B \"Show Advanced System Information\" -> 0x0003"}},
    {"three slots show three memory lines",
     0x0003,
     {{"KqCpuFlags[0]", 1}, {"KqCpuFlags[2..3]", 3}},
     {Text("Memory Speed", 946), Slot(1, 893), Slot(2, 895), Slot(3, 897)},
     {Slot(4, 899), Slot(5, 901), Slot(6, 903), Slot(7, 905), Slot(8, 907)}},
    {"no slots show no memory line and no memory speed",
     0x0003,
     {{"KqCpuFlags[0]", 1}, {"KqCpuFlags[2..3]", 0}},
     {Text("Processor Type", 837)},
     {Text("Memory Speed", 946), Slot(1, 893), Slot(2, 895)}},
    {"second processor's slots follow its own count",
     0x0003,
     {{"KqCpuFlags[1]", 1}, {"KqCpuFlags[4..5]", 8}, {"KqCpuFlags[2..3]", 8}},
     {Slot(1, 909), Slot(8, 923), Text("Processor Type", 838)},
     {Slot(1, 893), Text("Memory Speed", 946)}},
    {"feature byte on two lines",
     0x0002,
     {{"SetupMemFlags[2]", 1}, {"SetupMemFlags[1]", 2}},
     {Text("Feature Byte", 926), Text("", 927)},
     {Text("", 928), Text("", 929), Text("", 930)}},
    {"feature byte on five lines",
     0x0003,
     {{"SetupMemFlags[1]", 5}},
     {Text("Feature Byte", 926), Text("", 927), Text("", 928), Text("", 929), Text("", 930)},
     {}},
    {"factory flag hides every network update item",
     0x000A,
     {{"FactoryConfigFlags[14]", 1}, {"KqNetUpdateBiosViaNetwork[0]", 1}, {"SetupMiscMemFlags[0]", 1}},
     {"action 0x1002 \"Update System and Supported Device Firmware Using Local Media\" interactive"},
     {"action 0x7002 \"Check the Manufacturer's Update Site for BIOS Updates\" interactive",
      "action 0x7006 \"Check the Network for BIOS Updates\" interactive",
      "checkbox 0x0012 \"Allow BIOS Updates Using a Network\" KqNetUpdateBiosViaNetwork[0] default-on reset-required",
      "ref 0x0013 \"BIOS Update Preferences\" -> 0x8011", "ref 0x0014 \"Network Configuration Settings\" -> 0x8013"}},
    {"no machine-unique-data mode: no entry at all",
     0x0001,
     {{"SecurityMemFlags[7]", 0}, {"MudAndSysIdsDisplay[0]", 0}},
     {"ref 0x0005 \"System IDs\" -> 0x0008"},
     {"ref 0x0004 \"Set Machine Unique Data\" -> 0x0007"}},
    {"machine-unique-data mode with the display flag: entry grayed",
     0x0001,
     {{"SecurityMemFlags[7]", 1}, {"MudAndSysIdsDisplay[0]", 1}},
     {"grayed ref 0x0004 \"Set Machine Unique Data\" -> 0x0007"},
     {}},
    {"changes not allowed gray the clock",
     0x000C,
     {{"SetupMiscMemFlags[0]", 0}},
     {"grayed date 0x001C \"Set Date (MM/DD/YYYY): \" flags 0x0010 default 2015/1/1"},
     {"mirror 0x001E SetupMiscMemFlags[0]"}},
};

class MainVisibility : public testing::TestWithParam<VisibilityCase> {};

TEST_P(MainVisibility, ShowsExactlyWhatTheFlagsAllow) {
  const VisibilityCase &c = GetParam();
  Lines shown = Main().Shown(c.formId, c.values);
  // Compares whole lines, and a grayed item carries the prefix "grayed ". An item expected as
  // plainly shown is therefore not found when it is grayed.
  auto has = [&](const std::string &item) { return std::find(shown.begin(), shown.end(), item) != shown.end(); };
  for (const std::string &item : c.shown) EXPECT_TRUE(has(item)) << "not shown: " << item;
  for (const std::string &item : c.absent) {
    // Absent means in neither state, so both spellings are looked for; testing the bare line alone
    // would let a grayed item pass as hidden.
    EXPECT_FALSE(has(item) || has("grayed " + item)) << "shown: " << item;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MainVisibility, testing::ValuesIn(kVisibility));

// ---------------------------------------------------------------------------
// The encoding rules that every question of the form set follows.
void Visit(const std::vector<model::Statement> &body, const std::function<void(const model::Statement &)> &each) {
  for (const model::Statement &statement : body) {
    // The callback gets a form or condition before the statements inside it, so statements arrive
    // in package order.
    each(statement);
    // Forms and conditions are the two kinds whose bodies are followed. Options and defaults are
    // members of their question's node and have to be read there.
    if (const auto *form = std::get_if<model::Form>(&statement.node)) Visit(form->body, each);
    if (const auto *condition = std::get_if<model::Condition>(&statement.node)) Visit(condition->body, each);
  }
}

// The encoding tests need the decoded statements themselves, while Main() offers the listing.
// After a failed decode the form set is empty, and the expected count of questions then fails.
const model::FormSet &MainModel() {
  static const model::FormSet formSet = DecodedFormSet(MainFormBlock).value_or(model::FormSet{});
  return formSet;
}

TEST(MainFormSet, QuestionsFollowTheEncodingRules) {
  // One set for the whole walk, so an id used in two different forms is caught too.
  std::set<uint16_t> ids;
  size_t questions = 0;
  Visit(MainModel().body, [&](const model::Statement &statement) {
    auto question = [&](const model::QuestionHeader &q) {
      ++questions;
      // insert reports false in second when the id was already there.
      EXPECT_TRUE(ids.insert(q.questionId).second) << "question id twice: " << q.questionId;
    };
    if (const auto *oneOf = std::get_if<model::OneOf>(&statement.node)) {
      question(oneOf->range.question);
      // 0x10 means a one-byte value shown as an unsigned decimal; the low bits hold the width.
      EXPECT_EQ(oneOf->range.flags, 0x10) << oneOf->range.question.questionId;
      // A default is marked on the option itself with flag 0x10, so a separate default statement
      // must not appear. In the listing this is the word "default" behind an option.
      EXPECT_TRUE(oneOf->defaults.empty());
      for (const model::Option &option : oneOf->options) {
        // Type 0 is a one-byte number, the width that the question's own flags state.
        EXPECT_EQ(option.value.type, 0) << oneOf->range.question.questionId;
        EXPECT_TRUE(option.flags == 0 || option.flags == 0x10) << oneOf->range.question.questionId;
      }
    } else if (const auto *checkBox = std::get_if<model::CheckBox>(&statement.node)) {
      question(checkBox->question);
      EXPECT_TRUE(checkBox->defaults.empty());
      // The low bit makes a checkbox default to on. 0x0012 is the one listed with default-on.
      EXPECT_EQ(checkBox->flags, checkBox->question.questionId == 0x0012 ? 0x01 : 0x00);
    } else if (const auto *numeric = std::get_if<model::Numeric>(&statement.node)) {
      question(numeric->range.question);
      // One byte or two, both as unsigned decimal.
      EXPECT_TRUE(numeric->range.flags == 0x10 || numeric->range.flags == 0x11);
      for (const model::Default &value : numeric->defaults) {
        EXPECT_EQ(value.defaultId, 0);
        EXPECT_EQ(value.value.type, 1);  // EFI_IFR_TYPE_NUM_SIZE_16
      }
      // A numeric without a prompt is one of the mirrors. It must accept the full range of its
      // width: up to 0xFF for one byte and up to 0xFFFF for the two slot counts, which span bytes
      // 2..3 and 4..5 of KqCpuFlags.
      if (numeric->range.question.prompt == 0) {
        EXPECT_EQ(numeric->range.question.help, 0);
        EXPECT_EQ(numeric->range.minimum, 0u);
        EXPECT_EQ(numeric->range.maximum, numeric->range.flags == 0x11 ? 0xFFFFu : 0xFFu);
      }
    } else if (const auto *action = std::get_if<model::Action>(&statement.node)) {
      question(action->question);
      EXPECT_EQ(action->config, 0);
      // Store id 0 and offset 0xFFFF say that no variable lies behind the question. An action has
      // no value to store.
      EXPECT_EQ(action->question.varStoreId, 0);
      EXPECT_EQ(action->question.varOffset, 0xFFFF);
    } else if (const auto *ref = std::get_if<model::Ref>(&statement.node)) {
      question(ref->question);
      EXPECT_EQ(ref->question.varStoreId, 0);
    } else if (const auto *dateTime = std::get_if<model::DateTime>(&statement.node)) {
      question(dateTime->question);
      EXPECT_EQ(dateTime->question.varStoreId, 0);
    } else if (const auto *subtitle = std::get_if<model::Subtitle>(&statement.node)) {
      EXPECT_EQ(subtitle->help, content_test::kEmptyString);
    } else if (const auto *text = std::get_if<model::Text>(&statement.node)) {
      EXPECT_EQ(text->help, content_test::kEmptyString);
    } else {
      // Forms, conditions and default stores also arrive in this branch and are accepted. Refused
      // are labels and statements that the decoder could not assign to a kind; an unknown opcode
      // would otherwise go through the walk without any check.
      EXPECT_FALSE(std::holds_alternative<model::Label>(statement.node)) << "Main has no labels";
      EXPECT_FALSE(std::holds_alternative<model::Unknown>(statement.node)) << "opcode outside the model";
    }
  });
  // 0x0001..0x0035, and 0x1001..0x1010, 0x2000, 0x2005, 0x3017, 0x7001..0x7003,
  // 0x7005, 0x7006, 0x7100, 0x7101, 0x7103..0x7106.
  EXPECT_EQ(questions, 53u + 30u);
}

// The questions that call back: the handler table's rows in Main and the
// other interactive questions of the form set.
TEST(MainFormSet, ExactlyTheInteractiveQuestionsCallBack) {
  // These are the 30 questions with high ids except 0x7001, the automatic update setting, which is
  // a plain stored choice. None of the low ids calls back.
  const std::set<uint16_t> expected = {0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1006, 0x1007, 0x1008, 0x1009,
                                       0x100A, 0x100B, 0x100C, 0x100D, 0x100E, 0x2000, 0x2005, 0x7002, 0x7006,
                                       0x3017, 0x7003, 0x7100, 0x7005, 0x7106, 0x7103, 0x7104, 0x7105, 0x7101,
                                       0x100F, 0x1010};
  std::set<uint16_t> interactive;
  auto note = [&](const model::QuestionHeader &q) {
    // 0x04 is the callback bit of the question flags; other bits, such as the one for a required
    // reset, are ignored.
    if (q.flags & 0x04) interactive.insert(q.questionId);
  };
  Visit(MainModel().body, [&](const model::Statement &statement) {
    std::visit(
        [&](const auto &node) {
          using T = std::decay_t<decltype(node)>;
          // The node kinds keep their question header in different places: a choice or numeric has
          // it inside its range, the other questions hold it directly. Kinds without a header
          // match neither test and are skipped, so a question kind added to the model has to be
          // added here as well.
          if constexpr (std::is_same_v<T, model::OneOf> || std::is_same_v<T, model::Numeric>) note(node.range.question);
          if constexpr (std::is_same_v<T, model::Ref> || std::is_same_v<T, model::Action> ||
                        std::is_same_v<T, model::CheckBox> || std::is_same_v<T, model::DateTime>) {
            note(node.question);
          }
        },
        statement.node);
  });
  // Comparing whole sets fails both for an expected question that lacks the flag and for one that
  // has it without being expected.
  EXPECT_EQ(interactive, expected);
}

// Raw opcodes: the form set, forms, conditions, subtitles and every
// question but the ref open a scope; nothing else does.
TEST(MainFormSet, ScopesOpenExactlyWhereTheyShould) {
  // Reads the raw operations, where the scope bit of each opcode can be seen directly.
  setupcc::OpTreeResult tree = setupcc::DecodeOpTree(content_test::FirstPackage(MainFormBlock));
  ASSERT_EQ(tree.error, "");
  // In order: form set, form, suppress, gray-out, disable, subtitle, action, one-of, checkbox,
  // numeric, date and time. A ref, 0x0F, is left out on purpose, as are the operations inside
  // conditions, so those must not open a scope.
  const std::set<uint8_t> scoped = {0x0E, 0x01, 0x0A, 0x19, 0x1E, 0x02, 0x0C, 0x05, 0x06, 0x07, 0x1A, 0x1B};
  // A std::function, because the lambda calls itself for the children and a plain auto lambda
  // can't name itself.
  std::function<void(const std::vector<setupcc::IfrOp> &)> check = [&](const std::vector<setupcc::IfrOp> &ops) {
    for (const setupcc::IfrOp &op : ops) {
      // The equality works both ways: a listed opcode without a scope fails just like an unlisted
      // one that opens one.
      EXPECT_EQ(op.scope, scoped.count(op.opcode) == 1) << "opcode " << int{op.opcode} << " at " << op.offset;
      check(op.children);
    }
  };
  check(tree.ops);
}

TEST(MainFormSet, BlockAndPackageHaveTheirLengths) {
  // Fixed numbers, so a change in the form set that alters its encoded size has to be matched
  // here. The two differ by the 4 bytes that the block has besides its package.
  EXPECT_EQ(PackageBlockLength(MainFormBlock), 6555u);
  EXPECT_EQ(setupcc::PackageLength(content_test::FirstPackage(MainFormBlock)), 6551u);
}

}  // namespace
