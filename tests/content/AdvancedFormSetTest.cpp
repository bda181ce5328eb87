// The generated Advanced form set held against its description: the
// package length, the variable stores, every form in package order with
// every item (kind, id, texts, storage, flags, options, target form) and
// the conditions that guard it, the labels and the flag mirrors; then the
// callback, help and range assignments, the questions that share a byte,
// and the cases that only the placement of the conditions can show.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ListingMatch.h"

namespace {

using content_test::FormLister;
using content_test::Guarded;
using content_test::Hex4;
using content_test::In;
using content_test::kAnyText;
using content_test::TextLine;
using content_test::Under;
namespace model = setupcc::model;

using Lines = std::vector<std::string>;
using Values = FormLister::Values;

// The form block is decoded once, on the first call, and kept in a function-local static until the
// program ends. The tests here share that one result, so they must not change it, and references
// taken from it stay valid for a whole test.
const content_test::DecodedListing &Decoded() {
  static const content_test::DecodedListing decoded(AdvancedFormBlock);
  return decoded;
}

// Advanced() gives the parsed tree, for checks on raw flags, values and nesting. Lister() gives
// the text view of the same decoded object, for checks on listed or displayed lines. Both borrow
// from Decoded() and own nothing.
const model::FormSet &Advanced() { return Decoded().formSet; }
const FormLister &Lister() { return *Decoded().lister; }

using content_test::Gray;
using content_test::Hide;
// Adds the quotes that a listed form title carries, so that the bare titles in kForms can be
// compared with it. Quotes inside the text are not escaped.
std::string Quote(const std::string &text) { return "\"" + text + "\""; }

// Appends the parts in the order given. It lets one expected form mix literal lines with lines
// built by functions. The parts are copied, since the elements of an initializer_list are const.
Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The condition under which settings may not be changed. Being a plain pointer, it needs a
// std::string on one side of a +, as in Device(). The exact wording matters, because expected
// conditions are compared as text.
const char *const kLocked = "SetupMiscMemFlags[0] == 0";

// ---------------------------------------------------------------------------
TEST(AdvancedFormSet, BlockAndPackageHaveTheirLengths) {
  // The block is four bytes longer than the package inside it: 17010 - 17006 = 4. Checking both
  // numbers tells a change in the package itself from a change in what surrounds it.
  EXPECT_EQ(PackageBlockLength(AdvancedFormBlock), 17010u);
  EXPECT_EQ(setupcc::PackageLength(content_test::FirstPackage(AdvancedFormBlock)), 17006u);
}

// What is expected of one variable store. The name is the key in kStores rather than a field, so a
// store is matched by name and its place among the other stores is not checked.
struct StoreCase {
  uint16_t id;
  uint16_t size;
  bool factory;  // FactoryVariableGuid rather than SetupVariableGuid
};

// Names must match the package letter for letter, including spellings such as
// PlatfromMiscBootOptions, because the test looks them up as whole strings. The factory column is
// true in one row, FactoryConfigFlags. A name entered twice would be dropped silently by std::map.
const std::map<std::string, StoreCase> kStores = {
    {"KQ_BootOptions", {0x0006, 6, false}},
    {"PlatformSupport", {0x000A, 39, false}},
    {"SetupMiscMemFlags", {0x000E, 5, false}},
    {"SecurityMemFlags", {0x0018, 10, false}},
    {"SetupMemFlags", {0x001A, 4, false}},
    {"FactoryConfigFlags", {0x000B, 26, true}},
    {"RestoreApplyDisplay", {0x002E, 4, false}},
    {"KQ_UsbTypeCController", {0x002B, 2, false}},
    {"KQ_UsbTypeCCount", {0x002C, 1, false}},
    {"KQ_SecurityOptions", {0x0004, 16, false}},
    {"TpmOptions", {0x000F, 4, false}},
    {"IntelTechnologiesOptions", {0x8600, 32, false}},
    {"KQ_SetupLanguage", {0x0010, 2, false}},
    {"LegacyPortOptions", {0x0001, 6, false}},
    {"KQ_AudioAlert", {0x001E, 2, false}},
    {"KQ_LegacyBootOrder", {0x0008, 104, false}},
    {"KQ_UefiBootOrder", {0x0009, 104, false}},
    {"KQ_DeviceOptions", {0x0005, 5, false}},
    {"HddOptions", {0x0002, 2, false}},
    {"UefiCAState", {0x0022, 1, false}},
    {"DeviceGuardState", {0x002A, 1, false}},
    {"UefiCaAllowDisable", {0x0032, 1, false}},
    {"BiosPowerOn", {0x0014, 11, false}},
    {"PlatformPortOptions", {0x8F00, 3, false}},
    {"PlatfromMiscDeviceConfigurations", {0x8F01, 2, false}},
    {"PlatfromMiscBuiltInDeviceOptions", {0x8F02, 5, false}},
    {"PlatfromMiscBootOptions", {0x8F03, 3, false}},
    {"KQ_GraphicsConfiguration", {0x0011, 2, false}},
    {"MiscMobileKBCBootOptionConfig", {0x8013, 2, false}},
    {"BatteryErrorOption", {0x8403, 1, false}},
    {"ConfigChangePrompt", {0x8509, 14, false}},
    {"UmaVideoMemory", {0x8301, 13, false}},
    {"HybridGraphicsSetup", {0x8302, 23, false}},
    {"SystemAudioDevice", {0x8507, 4, false}},
    {"SystemAudioInfo", {0x8508, 4, false}},
    {"SmartSoundTech", {0x8607, 1, false}},
    {"SmartSoundSupport", {0x8608, 1, false}},
    {"WirelessDevsSupport", {0x9406, 3, false}},
    {"WirelessDevs", {0x9405, 32, false}},
    {"SWRF_LEDCTRL", {0x9402, 1, false}},
    {"WirelessDev_ID", {0x9407, 51, false}},
    {"WirelessDevsFeature", {0x9409, 15, false}},
    {"MiscMobileKBCBuiltInConfig", {0x800B, 9, false}},
    {"CommonBuiltInDevsConfig", {0x8503, 4, false}},
    {"CommonBuiltInDevsSuppress", {0x8504, 4, false}},
    {"NfcConfigBuiltinOptions", {0x850E, 1, false}},
    {"NfcOptionImplemented", {0x850D, 1, false}},
    {"DisableBatteryOnNextBoot", {0x940A, 1, false}},
    {"CpuPwrMgmt", {0x8500, 2, false}},
    {"DeepS3", {0x8602, 1, false}},
    {"DeepS3Support", {0x8603, 1, false}},
    {"MiscMobileKBCPwrMgmt", {0x8012, 1, false}},
    {"MiscMobileKBCExtendPwrMgmt", {0x8015, 1, false}},
    {"WakeOnUSB", {0x8501, 2, false}},
    {"PowerControl", {0x8404, 1, false}},
    {"MiscMobileKBCBatteryMgmt", {0x8016, 1, false}},
    {"MiscMobileKBCDevConfig", {0x800A, 6, false}},
    {"MiscMobileKBCDevSwapConfig", {0x8014, 1, false}},
    {"MiscMobileKBCDevHighResConfig", {0x8017, 1, false}},
    {"TurboBoostOnDCConfig", {0x9401, 2, false}},
    {"DptfOptions", {0x8070, 12, false}},
    {"FlashMediaReader", {0x8402, 2, false}},
    {"ExUsbPortConfig", {0x8505, 86, false}},
    {"ExUsbPortImplementation", {0x8506, 30, false}},
    {"SmartCard", {0x8401, 3, false}},
    {"MeOptions", {0x8601, 42, false}},
    {"ElectronicLabel", {0x850C, 10, false}},
    {"KqHostBaseMacAddress", {0x9509, 10, false}},
    {"KqHBMAPriorityList", {0x950A, 21, false}},
    {"KqHBMAAddressSubmit", {0x950B, 24, false}},
    {"KqHBMAEmbeddedLanConfig", {0x9515, 7, false}},
    {"KqRemoteDiagnosticsSettings", {0x7007, 2053, false}},
    {"KqRemoteDiagnosticsLastExecutionData", {0x7008, 274, false}},
    {"KQ_UsbControlOptions", {0x001D, 1, false}},
};

// Walks the top level of the form set once and checks uniqueness, position and contents of the
// stores. Together with the final count this works in both directions: no store without a row, and
// no row without a store.
TEST(AdvancedFormSet, DeclaresItsSeventyFourStoresBeforeTheForms) {
  // Guards the table itself. If a row were given the name of another row by mistake, the map would
  // keep one of them and the size would fall to 73.
  ASSERT_EQ(kStores.size(), 74u);
  std::set<std::string> seen;
  bool formSeen = false;
  for (const model::Statement &statement : Advanced().body) {
    const auto *store = std::get_if<model::VarStore>(&statement.node);
    if (store == nullptr) {
      // Default stores may stand among the variable stores. The first statement of another kind
      // sets formSeen for good, and a variable store that comes after it then fails the check
      // below.
      formSeen = formSeen || !std::holds_alternative<model::DefaultStore>(statement.node);
      continue;
    }
    EXPECT_FALSE(formSeen) << store->name;
    // insert() reports false in second when the name is already in the set, which catches a store
    // declared twice.
    EXPECT_TRUE(seen.insert(store->name).second) << store->name;
    auto expected = kStores.find(store->name);
    // This has to be an ASSERT: it leaves the test for an unknown name, before the lines below
    // would dereference the end iterator.
    ASSERT_NE(expected, kStores.end()) << store->name;
    EXPECT_EQ(store->id, expected->second.id) << store->name;
    EXPECT_EQ(store->size, expected->second.size) << store->name;
    EXPECT_EQ(setupcc::FormatGuid(store->guid), expected->second.factory ? "20AB3EB1-3C8F-4A4C-B87E-372426066D97"
                                                                          : "FB3B9ECE-4ABA-4933-B49D-B4D67D892351")
        << store->name;
  }
  // Each name seen was found in the table and a repeated one was reported, so 74 distinct names
  // mean that no row of the table went unmatched.
  EXPECT_EQ(seen.size(), 74u);
}

// ---------------------------------------------------------------------------
// The forms, item by item.
const Lines kRoot = {
    "ref 0x0001 \"Display Language\" -> 0x000D",
    "ref 0x0002 \"Scheduled Power-On\" -> 0x000C",
    "ref 0x0003 \"Boot Options\" -> 0x0002",
    "ref 0x0004 \"Secure Boot Configuration\" -> 0x000B",
    "ref 0x0005 \"System Options\" -> 0x0005",
    "ref 0x0006 \"Built-In Device Options\" -> 0x0006",
    "ref 0x0007 \"Port Options\" -> 0x0007",
    "ref 0x0008 \"Option ROM Launch Policy\" -> 0x0008",
    Guarded("ref 0x0009 \"Graphics Configuration\" -> 0x0009",
            {Hide("KQ_GraphicsConfiguration[0] == 0 or KQ_GraphicsConfiguration[0] == 1")}),
    "ref 0x000A \"Power Management Options\" -> 0x9F00",
    Guarded("ref 0x000B \"Electronic Labels\" -> 0x9514", {Hide("ElectronicLabel[0] == 0")}),
    "ref 0x950E \"MAC Address Pass Through\" -> 0x950D interactive",
    std::string("subtitle ") + kAnyText,
    "ref 0x000C \"Settings\" -> 0x8014",
    std::string("action 0x7008 ") + kAnyText + " interactive",
    "label 0x0001",
    "label 0xFFFF",
};

// One list of fourteen options, values 0 to 13, shared by the display language and the keyboard
// layout. The two questions store their choice in neighbouring bytes of KQ_SetupLanguage, 0 and 1.
const char *const kLanguages =
    "{0 \"English\", 1 \"Deutsch\", 2 \"Español\", 3 \"Italiano\", 4 \"Français\", 5 \"日本語\", "
    "6 \"Português\", 7 \"Dansk\", 8 \"Svenska\", 9 \"Nederlands\", 10 \"Norsk\", 11 \"Suomi\", "
    "12 \"简体中文\", 13 \"繁體中文\"}";

// Both lines start from a std::string because two character pointers cannot be joined with +.
const Lines kDisplayLanguage = {
    Guarded(std::string("oneof 0x3003 \"Select Language\" KQ_SetupLanguage[0] ") + kLanguages + " interactive",
            {Gray(kLocked)}),
    Guarded(std::string("oneof 0x3004 \"Select Keyboard Layout\" KQ_SetupLanguage[1] ") + kLanguages +
                " interactive",
            {Gray(kLocked)}),
};

// "and" binds tighter than "or", so this reads ((a or b) and c) or d: SecurityMemFlags[8] == 0
// grays the question by itself, while the two SetupMiscMemFlags bytes count only as long as
// SecurityMemFlags[7] is 0. The string is used as it stands for one-of 0x301A and negated for the
// note below it, which keeps the two in step.
const std::string kDeviceGuardGrayed =
    "(SetupMiscMemFlags[0] == 0 or SetupMiscMemFlags[1] == 0) and SecurityMemFlags[7] == 0 or "
    "SecurityMemFlags[8] == 0";

// The three key checkboxes lock one another. They store to SecurityMemFlags[4], [3] and [5], and
// each is grayed while one of the other two bytes is 1. With [4] = 1, for example, 0x201A and
// 0x201B are grayed and 0x3019 is not grayed by that byte, so the choice can be taken back.
const Lines kSecureBoot = {
    Guarded("oneof 0x2019 \"Configure Legacy Support and Secure Boot\" SecurityMemFlags[2] "
            "{0 \"Legacy Support Enable and Secure Boot Disable\", 1 \"Legacy Support Disable and Secure Boot "
            "Enable\", 2 \"Legacy Support Disable and Secure Boot Disable\"}",
            {Gray(kLocked)}),
    "text \"Secure Boot Key Management\"",
    Guarded("checkbox 0x3019 \"Import Custom Secure Boot keys\" SecurityMemFlags[4] interactive",
            {Gray("SetupMiscMemFlags[0] == 0 or SecurityMemFlags[3] == 1 or SecurityMemFlags[9] == 0 or "
                  "SecurityMemFlags[5] == 1")}),
    Guarded("checkbox 0x201A \"Clear Secure Boot keys\" SecurityMemFlags[3] interactive",
            {Gray("SetupMiscMemFlags[0] == 0 or SecurityMemFlags[4] == 1 or SecurityMemFlags[5] == 1 or "
                  "SecurityMemFlags[9] == 0 or SecurityMemFlags[6] == 1")}),
    Guarded("checkbox 0x201B \"Reset Secure Boot keys to factory defaults\" SecurityMemFlags[5] interactive",
            {Gray("SetupMiscMemFlags[0] == 0 or SecurityMemFlags[4] == 1 or SecurityMemFlags[9] == 0 or "
                  "SecurityMemFlags[3] == 1")}),
    Guarded("text \"    This selection will disable secure boot\"",
            {Hide("SecurityMemFlags[6] == 1 or SecurityMemFlags[4] == 0 and SecurityMemFlags[3] == 0")}),
    Guarded("checkbox 0x000D \"Enable MS UEFI CA key\" UefiCAState[0]",
            {Gray("KQ_SecurityOptions[9] == 1 or SecurityMemFlags[9] == 0 or UefiCaAllowDisable[0] == 0")}),
    Guarded("text \"Not ready to disable MS UEFI CA Key.\"", {Hide("UefiCaAllowDisable[0] == 1")}),
    Guarded("text \"Check video configuration to determine if your graphics device is meant to use Device "
            "Guard.\"",
            {Hide("UefiCaAllowDisable[0] == 1")}),
    Guarded(TextLine(702), {Hide("SecurityMemFlags[9] == 1"), Gray("SecurityMemFlags[9] == 0")}),
    Guarded("oneof 0x301A \"Ready BIOS for Device Guard Use\" DeviceGuardState[0] "
            "{0 \"Do Nothing\", 1 \"Configure on Next Boot\", 2 \"Clear Configuration on Next Boot\"}",
            {Gray(kDeviceGuardGrayed)}),
    Guarded(TextLine(729), {Hide("not (" + kDeviceGuardGrayed + ")")}),
};

std::string StartupDelays() {
  // Builds {0 "0", 1 "5", ... 12 "60"}. The stored byte is the index and the label is five times
  // that: a stored 6 stands for 30 seconds.
  std::string text = "{";
  for (int k = 0; k <= 12; ++k) text += (k ? ", " : "") + std::to_string(k) + " \"" + std::to_string(5 * k) + "\"";
  return text + "}";
}

// The blanks before the dashes are part of the expected text and must be kept when this is edited.
// The line closes both boot order lists.
const char *const kDashes = "subtitle \"         ---------------------------\"";

// Each boot order checkbox depends on the byte of the other order, while the labels and dashes
// under it depend on its own. With KQ_UefiBootOrder[77] = 1, KQ_LegacyBootOrder[77] = 0 and
// changes allowed, the UEFI checkbox is grayed but its label lines are not. The condition is
// repeated on the label and dash lines because a listed line carries its own conditions.
const Lines kBootOptions = {
    "oneof 0x000E \"Startup Delay (sec.)\" KQ_BootOptions[3] " + StartupDelays() + " interactive",
    Guarded("checkbox 0x3002 \"Fast Boot\" KQ_BootOptions[2] interactive",
            {Gray("SetupMiscMemFlags[0] == 0 or SetupMiscMemFlags[2] == 1 or SetupMiscMemFlags[4] == 1")}),
    Guarded("checkbox 0x000F \"CD-ROM Boot\" KQ_BootOptions[4] default-on",
            {Gray(kLocked), Hide("PlatformSupport[37] == 0")}),
    Guarded("checkbox 0x0010 \"USB Storage Boot\" KQ_BootOptions[5] default-on",
            {Gray(kLocked), Hide("PlatformSupport[32] == 1")}),
    Guarded("checkbox 0x0011 \"Network (PXE) Boot\" KQ_BootOptions[0] default-on", {Gray(kLocked)}),
    Guarded("checkbox 0x0012 \"Power On When AC Detected\" MiscMobileKBCBootOptionConfig[0]",
            {Hide(kLocked), Gray("PowerControl[0] == 1")}),
    Guarded("checkbox 0x0013 \"Power On When Lid is Opened\" MiscMobileKBCBootOptionConfig[1]", {Hide(kLocked)}),
    Guarded("checkbox 0x0014 \"Prompt on Battery Errors\" BatteryErrorOption[0]", {Hide(kLocked)}),
    Guarded("checkbox 0x0015 \"Prompt on Memory Size Change\" ConfigChangePrompt[0]", {Gray(kLocked)}),
    Guarded("checkbox 0x0016 \"Prompt on Fixed Storage Change\" ConfigChangePrompt[1]", {Gray(kLocked)}),
    Guarded("checkbox 0x0017 \"Audio Alerts During Boot\" KQ_AudioAlert[0] interactive",
            {Gray(kLocked), Hide("KQ_AudioAlert[1] == 0")}),
    Guarded("checkbox 0x0018 \"NumLock on at boot\" KQ_DeviceOptions[1] default-on", {Gray(kLocked)}),
    Guarded("checkbox 0x0019 \"UEFI Boot Order\" KQ_UefiBootOrder[77] default-on",
            {Gray("SetupMiscMemFlags[0] == 0 or KQ_LegacyBootOrder[77] == 0 or KQ_SecurityOptions[7] == 0")}),
    Guarded("label 0x0004", {Gray("SetupMiscMemFlags[0] == 0 or KQ_UefiBootOrder[77] == 0")}),
    Guarded("label 0xFFFF", {Gray("SetupMiscMemFlags[0] == 0 or KQ_UefiBootOrder[77] == 0")}),
    Guarded(kDashes, {Gray("SetupMiscMemFlags[0] == 0 or KQ_UefiBootOrder[77] == 0")}),
    Guarded("checkbox 0x001A \"Legacy Boot Order\" KQ_LegacyBootOrder[77] default-on",
            {Gray("SetupMiscMemFlags[0] == 0 or KQ_SecurityOptions[7] == 0 or KQ_UefiBootOrder[77] == 0")}),
    Guarded("label 0x0003",
            {Gray("SetupMiscMemFlags[0] == 0 or KQ_SecurityOptions[7] == 0 or KQ_LegacyBootOrder[77] == 0")}),
    Guarded("label 0xFFFF",
            {Gray("SetupMiscMemFlags[0] == 0 or KQ_SecurityOptions[7] == 0 or KQ_LegacyBootOrder[77] == 0")}),
    Guarded(kDashes,
            {Gray("SetupMiscMemFlags[0] == 0 or KQ_SecurityOptions[7] == 0 or KQ_LegacyBootOrder[77] == 0")}),
};

// Deep sleep counts as on when it is both supported and switched on. While it is, the
// Hyperthreading and Multi-processor checkboxes are grayed.
const std::string kDeepSleepOn = "DeepS3Support[0] == 1 and DeepS3[0] == 1";
// VTx and VTd share this lock. Both bytes must be 1 for it to hold; with one of them 0 the
// checkboxes depend on their other conditions.
const std::string kVirtualizationLocked = "IntelTechnologiesOptions[2] == 1 and IntelTechnologiesOptions[5] == 1";

// Under() states a condition once for a run of lines that share it, and Guarded() adds what is
// particular to one line. Lines whose conditions differ from their neighbours' stand in blocks of
// their own, so moving a line between blocks changes the conditions expected of it.
const Lines kSystemOptions = Join({
    {Guarded("checkbox 0x3010 \"Configure Storage Controller for RAID\" SetupMemFlags[3] interactive",
             {Hide("PlatformSupport[17] == 0"), Gray(kLocked)})},
    Under(Gray(kLocked),
          {
              Guarded("checkbox 0x001B \"Turbo-boost\" IntelTechnologiesOptions[8]",
                      {Hide("IntelTechnologiesOptions[9] == 0")}),
              Guarded("checkbox 0x001C \"Hyperthreading\" IntelTechnologiesOptions[6]",
                      {Gray(kDeepSleepOn), Hide("IntelTechnologiesOptions[7] == 0")}),
              Guarded("checkbox 0x001D \"Multi-processor\" IntelTechnologiesOptions[10]",
                      {Gray(kDeepSleepOn), Hide("IntelTechnologiesOptions[11] == 0")}),
              Guarded("text \"    Hyperthreading and Multi-processor has been enabled and grayed out because Deep "
                      "sleep is set to On.\"",
                      {Hide("SetupMiscMemFlags[0] == 0 or DeepS3Support[0] == 1 and DeepS3[0] == 0")}),
              Guarded("checkbox 0x001E \"Virtualization Technology (VTx)\" IntelTechnologiesOptions[0]",
                      {Gray(kVirtualizationLocked), Hide("IntelTechnologiesOptions[3] == 0")}),
              Guarded("checkbox 0xA0A0 \"Virtualization Technology for Directed I/O (VTd)\" "
                      "IntelTechnologiesOptions[1] interactive",
                      {Gray(kVirtualizationLocked), Hide("IntelTechnologiesOptions[4] == 0")}),
          }),
    Under(Hide(kLocked),
          {
              "checkbox 0x001F \"Fast Charge\" MiscMobileKBCDevConfig[2]",
              Guarded("oneof 0x0020 \"Power Button Protection\" MiscMobileKBCDevConfig[3] "
                      "{0 \"Always\", 1 \"Never\", 2 \"On Battery Only\" default} reset-required",
                      {Hide("MiscMobileKBCDevConfig[4] == 0")}),
              "checkbox 0x0021 \"USB Type-C Connector System Software Interface (UCSI)\" MiscMobileKBCDevConfig[5]",
              "checkbox 0x9202 \"Enable High Resolution mode when connected to a USB-C DP alt mode dock \" "
              "MiscMobileKBCDevHighResConfig[0] interactive",
              "checkbox 0x0022 \"Swap Fn and Ctrl (Keys)\" MiscMobileKBCDevSwapConfig[0]",
          }),
    {
        Guarded("checkbox 0x9400 \"Enable Turbo Boost on DC\" TurboBoostOnDCConfig[1] interactive",
                {Gray("TurboBoostOnDCConfig[0] == 0"),
                 Hide("SetupMiscMemFlags[0] == 0 or IntelTechnologiesOptions[9] == 0")}),
        Guarded("text \"Turbo Boost on DC feature is not available, because battery does not meet minimum system "
                "requirements.\"",
                {Hide("SetupMiscMemFlags[0] == 0 or TurboBoostOnDCConfig[0] == 1")}),
        Guarded("checkbox 0x0023 \"Dynamic Platform and Thermal Framework (DPTF)\" DptfOptions[0]", {Gray(kLocked)}),
        Guarded("checkbox 0x9D01 \"High Performance\" DptfOptions[1] interactive", {Hide("DptfOptions[2] == 0")}),
    },
});

// The sizes of the video memory one-ofs: value v is 32 * 2^v MB up to
// the highest value, except for the two selectors with lists of their own.
std::string Sizes(int highest) {
  // Sizes(2) gives {0 "32 MB", 1 "64 MB", 2 "128 MB"}, and Sizes(5) ends with 5 "1024 MB". The
  // highest value is included.
  std::string text = "{";
  for (int v = 0; v <= highest; ++v) {
    text += (v ? ", " : "") + std::to_string(v) + " \"" + std::to_string(32 << v) + " MB\"";
  }
  return text + "}";
}

// One of several one-ofs that edit the same byte. The selector is the value of a second byte for
// which this variant is displayed, and options is its list in the wording of the listing.
struct SelectedCase {
  uint16_t id;
  int selector;
  std::string options;
};

// The seven variants store to UmaVideoMemory[0], but a stored value does not mean the same in all
// of them. Value 1 is 64 MB in the lists from Sizes() and for selector 240, but 128 MB for
// selector 129, where 0 is "Auto".
const SelectedCase kVideoMemory[] = {
    {0x0027, 1, Sizes(1)},
    {0x0028, 2, Sizes(2)},
    {0x0029, 3, Sizes(3)},
    {0x002A, 4, Sizes(4)},
    {0x002B, 5, Sizes(5)},
    {0x002C, 240, "{1 \"64 MB\", 2 \"128 MB\", 3 \"256 MB\", 4 \"512 MB\"}"},
    {0x002D, 129, "{0 \"Auto\", 1 \"128 MB\", 2 \"256 MB\", 3 \"512 MB\"}"},
};

// Unlike the memory sizes, a value keeps its meaning here: 1 is "Hybrid Graphics" wherever it
// occurs, and a variant only leaves out values it does not offer. The id is 0x9300 plus the
// selector, which the selector test further down relies on.
const SelectedCase kGraphics[] = {
    {0x9302, 2, "{0 \"UMA Graphics\", 1 \"Hybrid Graphics\", 2 \"Discrete Graphics\", 3 \"Auto\"}"},
    {0x9303, 3, "{0 \"UMA Graphics\", 1 \"Hybrid Graphics\"}"},
    {0x9304, 4, "{1 \"Hybrid Graphics\", 2 \"Discrete Graphics\", 3 \"Auto\"}"},
    {0x9305, 5, "{1 \"Hybrid Graphics\", 2 \"Discrete Graphics\"}"},
};

// Builds the eleven variants, seven for memory and four for graphics, in package order. Each is
// hidden unless the selector byte has its own value, so one selector value brings up at most one
// variant per table.
Lines SelectedOneOfs() {
  Lines lines;
  for (const SelectedCase &c : kVideoMemory) {
    // The selector is written in decimal, so the row for 0x002C ends in "or not UmaVideoMemory[2]
    // == 240". UmaVideoMemory[1] == 0 hides the seven variants whatever the selector says.
    lines.push_back(Guarded("oneof " + Hex4(c.id) + " \"Video memory size\" UmaVideoMemory[0] " + c.options,
                            {Gray(kLocked), Hide("SetupMiscMemFlags[0] == 0 or UmaVideoMemory[1] == 0 or not "
                                                 "UmaVideoMemory[2] == " + std::to_string(c.selector))}));
  }
  for (const SelectedCase &c : kGraphics) {
    // Two bytes can switch the graphics choice off regardless of the selector:
    // HybridGraphicsSetup[1] at 128 and HybridGraphicsSetup[11] at 1. The last term picks the
    // variant, as it does for the memory sizes.
    lines.push_back(Guarded("oneof " + Hex4(c.id) + " \"Graphics\" HybridGraphicsSetup[0] " + c.options,
                            {Gray(kLocked),
                             Hide("SetupMiscMemFlags[0] == 0 or HybridGraphicsSetup[1] == 128 or "
                                  "HybridGraphicsSetup[11] == 1 or not HybridGraphicsSetup[2] == " +
                                  std::to_string(c.selector))}));
  }
  return lines;
}

// A device checkbox hidden while changes are not allowed or as named.
std::string Device(const char *id, const char *prompt, const char *storage, const std::string &absent) {
  // The prompt is passed with its own quotes, so that kAnyText can take its place, as for 0x0042.
  // An empty absent leaves the bare lock condition; otherwise the result is "SetupMiscMemFlags[0]
  // == 0 or " followed by the text. It is added without brackets, which is sound for terms joined
  // by "or".
  return Guarded(std::string("checkbox ") + id + " " + prompt + " " + storage,
                 {Hide(absent.empty() ? kLocked : std::string(kLocked) + " or " + absent)});
}

// Some entries are two wordings for one byte, chosen by a flag. 0x0038 and 0x0039 both store to
// WirelessDevs[3]: WirelessDev_ID[24] = 0 gives the plain WWAN prompt with a separate GPS entry, 1
// gives the combined prompt and hides 0x003A. In the same way 0x0043 and 0x0044 share
// CommonBuiltInDevsConfig[0], and CommonBuiltInDevsSuppress[1] decides between them.
const Lines kBuiltInDevices = Join({
    Under(Hide("PlatformSupport[31] == 0"),
          {
              Guarded("checkbox 0x0024 \"Embedded LAN Controller\" KQ_DeviceOptions[0] default-on", {Gray(kLocked)}),
              Guarded("oneof 0x0025 \"Wake On LAN\" KQ_DeviceOptions[4] {0 \"Disabled\", 1 \"Boot to Network\", "
                      "2 \"Boot to Hard Drive\", 3 \"Boot to Normal Boot Order\"}",
                      {Gray(kLocked)}),
          }),
    {Device("0x0026", "\"Ambient Light Sensor\"", "PlatfromMiscBuiltInDeviceOptions[3]",
            "PlatfromMiscBuiltInDeviceOptions[2] == 0")},
    SelectedOneOfs(),
    {
        Guarded("checkbox 0x002E \"Audio Device\" SystemAudioDevice[0]",
                {Hide("SystemAudioInfo[0] == 1"), Gray(kLocked)}),
        Guarded("checkbox 0x002F \"Microphone\" SystemAudioDevice[1]",
                {Hide("SystemAudioInfo[1] == 1"), Gray("SetupMiscMemFlags[0] == 0 or SystemAudioDevice[0] == 0")}),
        Guarded("checkbox 0x0030 \"Internal Speakers\" SystemAudioDevice[2]",
                {Hide("SystemAudioInfo[2] == 1"), Gray("SetupMiscMemFlags[0] == 0 or SystemAudioDevice[0] == 0")}),
        Guarded("checkbox 0x0031 \"Headphone Output\" SystemAudioDevice[3]",
                {Hide("SystemAudioInfo[3] == 1"), Gray("SetupMiscMemFlags[0] == 0 or SystemAudioDevice[0] == 0")}),
        Guarded("checkbox 0x0032 \"Intel Smart Sound\" SmartSoundTech[0]",
                {Hide("SmartSoundSupport[0] == 0"), Gray(kLocked)}),
        Device("0x0033", "\"Lock Wireless Button\"", "WirelessDevs[7]", "WirelessDevsSupport[2] == 0"),
        Guarded(Device("0x0034", "\"WWAN Quick Connect\"", "WirelessDevs[8]",
                       "PlatformSupport[2] == 0 or WirelessDev_ID[20] == 2"),
                {Gray(kLocked)}),
        Device("0x0035", "\"Wireless Network Device (WLAN)\"", "WirelessDevs[1]", "PlatformSupport[4] == 0"),
        Device("0x0036", "\"Embedded WiGig Device\"", "WirelessDevs[2]", "WirelessDevsSupport[0] == 0"),
        Device("0x0037", "\"Bluetooth\"", "WirelessDevs[0]", "PlatformSupport[5] == 0"),
        Device("0x0038", "\"Mobile Network Device (WWAN)\"", "WirelessDevs[3]",
               "PlatformSupport[2] == 0 or WirelessDev_ID[24] == 1"),
        Device("0x0039", "\"Mobile Network Device (WWAN) and GPS Combo Device\"", "WirelessDevs[3]",
               "PlatformSupport[2] == 0 or WirelessDev_ID[24] == 0"),
        Device("0x003A", "\"GPS Device\"", "WirelessDevs[4]", "PlatformSupport[6] == 0 or WirelessDev_ID[24] == 1"),
        Device("0x003B", "\"  LAN / WLAN Auto Switching\"", "WirelessDevs[6]", "PlatformSupport[4] == 0"),
        Device("0x003C", "\"Wake on WLAN\"", "WirelessDevs[9]",
               "PlatformSupport[4] == 0 or WirelessDevsSupport[1] == 0"),
        Guarded(Device("0x003D", "\"Wake on WiGig\"", "WirelessDevsFeature[0]", "WirelessDevsSupport[0] == 0"),
                {Gray("WirelessDevs[2] == 0")}),
        Guarded(Device("0x003E", "\"Wake on LAN in Battery Mode\"", "MiscMobileKBCBuiltInConfig[4]",
                       "PlatformSupport[31] == 0"),
                {Gray("KQ_DeviceOptions[4] == 0")}),
        Device("0x003F", "\"Fan Always on while on AC Power\"", "MiscMobileKBCBuiltInConfig[1]",
               "MiscMobileKBCBuiltInConfig[0] == 1"),
        Device("0x0040", "\"Boost Converter\"", "MiscMobileKBCBuiltInConfig[3]", ""),
        Guarded("oneof 0x0041 \"Backlit keyboard timeout\" MiscMobileKBCBuiltInConfig[2] {0 \"5 secs.\", "
                "1 \"15 secs.\" default, 2 \"30 secs.\", 3 \"1 min.\", 4 \"5 mins.\", 5 \"Never\"} interactive",
                {Hide("SetupMiscMemFlags[0] == 0 or MiscMobileKBCBuiltInConfig[5] == 0")}),
        Device("0x0042", kAnyText, "MiscMobileKBCBuiltInConfig[8]", "MiscMobileKBCBuiltInConfig[7] == 0"),
        Device("0x0043", "\"Integrated Camera\"", "CommonBuiltInDevsConfig[0]",
               "CommonBuiltInDevsSuppress[0] == 1 or CommonBuiltInDevsSuppress[1] == 0"),
        Device("0x0044", "\"Integrated Front Camera\"", "CommonBuiltInDevsConfig[0]",
               "CommonBuiltInDevsSuppress[0] == 1 or CommonBuiltInDevsSuppress[1] == 1"),
        Device("0x0045", "\"Integrated Rear Camera\"", "CommonBuiltInDevsConfig[1]",
               "CommonBuiltInDevsSuppress[1] == 1"),
        Device("0x0046", "\"Fingerprint Device\"", "CommonBuiltInDevsConfig[2]", "CommonBuiltInDevsSuppress[2] == 1"),
        Device("0x0047", "\"Touch Device\"", "CommonBuiltInDevsConfig[3]", "CommonBuiltInDevsSuppress[3] == 1"),
        Device("0x0048", "\"NFC\"", "NfcConfigBuiltinOptions[0]", "NfcOptionImplemented[0] == 0"),
        Guarded("oneof 0x940B \"Disable battery on next shut down\" DisableBatteryOnNextBoot[0] "
                "{1 \"Next shut down\", 0 \"Do not disable\" default} interactive",
                {Gray("SetupMiscMemFlags[0] == 0 or SetupMiscMemFlags[1] == 0")}),
    },
});

// The USB port groups as their table gives them: group checkbox, its
// byte of ExUsbPortConfig, the bytes G and C of ExUsbPortImplementation,
// the ports (ids and bytes from the one after the group's), the group's
// help.
struct UsbGroup {
  // The id of the group checkbox. Port k has this id plus k, so the front ports run from 0x0052 to
  // 0x0059.
  uint16_t id;
  const char *side;  // "Front", ...
  // Offset of the group's own byte in ExUsbPortConfig. Port k is stored k bytes further on.
  int byte;
  // Offset in ExUsbPortImplementation of the byte called G below. At 0 it hides the group checkbox
  // and its ports; at 1 it also hides port 1 if C is 1.
  int g;
  // Offset of the count byte C. From port 2 on, a port is displayed once the count reaches its
  // number.
  int c;
  // How many port checkboxes the package holds for the group. It is an upper bound, and a count
  // byte above it brings up no further ports.
  int ports;
  const char *help;  // nullptr: none named
};

// The groups lie 11 bytes apart in ExUsbPortConfig, room for a group byte and ten ports, though
// only the rear group has that many. The ids leave a gap where a group has an extra entry: the
// rear ports end at 0x0064, 0x0065 is the option port, and the left group starts at 0x0066.
const UsbGroup kUsbGroups[] = {
    {0x0051, "Front", 1, 1, 2, 8, "Hides the front USB ports from the OS"},
    {0x005A, "Rear", 12, 3, 4, 10, "Hides the rear USB ports from the OS"},
    {0x0066, "Left", 23, 5, 6, 6, nullptr},
    {0x006E, "Right", 34, 7, 8, 6, nullptr},
    {0x0076, "Top", 45, 9, 10, 6, "Hides the top USB ports from the OS"},
    {0x007D, "Bottom", 56, 11, 12, 6, nullptr},
};

// Impl() and Config() spell a byte the way the listing does. The same strings serve as keys in the
// Values handed to Shown(), so a condition and the value that drives it cannot drift apart in
// spelling.
std::string Impl(int byte) { return "ExUsbPortImplementation[" + std::to_string(byte) + "]"; }
std::string Config(int byte) { return "ExUsbPortConfig[" + std::to_string(byte) + "]"; }

// Gives the lines of one group in package order: the group checkbox, its ports, then the extra
// entry that the rear, left and right groups have.
Lines UsbGroupLines(const UsbGroup &group) {
  std::string g = Impl(group.g);
  std::string c = Impl(group.c);
  Lines lines = {Guarded("checkbox " + Hex4(group.id) + " \"" + group.side + " USB Ports\" " + Config(group.byte),
                         {Hide(g + " == 0")})};
  for (int k = 1; k <= group.ports; ++k) {
    // Port 1 has a rule of its own: it is hidden without the group, and also when G and C are both
    // 1. From port 2 on, a port is hidden while the count is below its number. For k = 3 that is C
    // from 0 to 2, or G = 0.
    std::string hidden = k == 1 ? g + " == 0 or " + g + " == 1 and " + c + " == 1"
                                : In(c, 0, k - 1) + " or " + g + " == 0";
    // The ports are grayed while the byte of the group checkbox is 0. Graying and hiding are
    // separate conditions, so a port can be displayed and still not be changeable.
    lines.push_back(Guarded("checkbox " + Hex4(group.id + k) + " \"" + group.side + " USB Port " +
                                std::to_string(k) + "\" " + Config(group.byte + k),
                            {Gray(Config(group.byte) + " == 0"), Hide(hidden)}));
  }
  std::string side = group.side;
  if (side == "Rear") {
    // The option port is stored in byte 68, away from the rear group's own run of 12 to 22. It
    // still follows that group: it is grayed with byte 12 and hidden with the rear G byte, number
    // 3.
    lines.push_back(Guarded("checkbox 0x0065 \"USB Option Port\" ExUsbPortConfig[68]",
                            {Gray("ExUsbPortConfig[12] == 0"), Hide(Impl(3) + " == 0 or " + Impl(14) + " == 0")}));
  } else if (side == "Left" || side == "Right") {
    // The left and right entries edit the same byte, 67. ExUsbPortImplementation[13] decides where
    // it is offered: 0 nowhere, 1 under both sides, 2 under the left one, 3 under the right one.
    // Hence the left entry is hidden at 3 and the right one at 2.
    lines.push_back(Guarded("checkbox " + std::string(side == "Left" ? "0x006D" : "0x0075") +
                                " \"Docking USB Ports\" ExUsbPortConfig[67]",
                            {Gray(Config(group.byte) + " == 0"),
                             Hide(Impl(13) + " == " + (side == "Left" ? "3" : "2") + " or " + Impl(13) + " == 0")}));
  }
  return lines;
}

// One Type-C connector, which has two checkboxes on the same byte: one names the side, the other
// does not.
struct TypeCCase {
  const char *side;
  uint16_t id;  // the generic twin has the next id
  // Offset in ExUsbPortConfig that both checkboxes store to.
  int byte;
  // Offset in ExUsbPortImplementation of the byte that hides both checkboxes when it is 0.
  int available;
};

// The rows follow the ids, which is why Rear comes before Front although its bytes are higher. In
// each row the stored byte is the availability byte plus 56, for example 16 and 72 for Front.
const TypeCCase kTypeC[] = {
    {"Rear", 0x0086, 73, 17}, {"Front", 0x0088, 72, 16}, {"Left", 0x008A, 74, 18},
    {"Right", 0x008C, 75, 19}, {"Top", 0x008E, 76, 20},  {"Bottom", 0x0090, 77, 21},
};

// Assembles the USB part of the port form, ids 0x0050 to 0x0091, in package order: the checkbox
// over all ports, the six groups, legacy charging, then Type-C charging.
Lines UsbBlock() {
  // The overall checkbox is displayed for one value only, ExUsbPortImplementation[0] == 2, and
  // only while changes are allowed.
  Lines block = {Guarded("checkbox 0x0050 \"USB Ports\" ExUsbPortConfig[0]",
                         {Hide("SetupMiscMemFlags[0] == 0 or not ExUsbPortImplementation[0] == 2")})};
  for (const UsbGroup &group : kUsbGroups) {
    Lines lines = UsbGroupLines(group);
    block.insert(block.end(), lines.begin(), lines.end());
  }
  // Hides the two lines that set the battery limit. They show only when charging is on, changes
  // are allowed and ExUsbPortImplementation[15] is neither 0 nor 2. The checkbox above them tests
  // only for 0, so at 2 it stands without a limit.
  std::string charging = "ExUsbPortConfig[69] == 0 or SetupMiscMemFlags[0] == 0 or " + Impl(15) + " == 2 or " +
                         Impl(15) + " == 0";
  block.push_back(Guarded("checkbox 0x0084 \"USB Legacy Port Charging\" ExUsbPortConfig[69]",
                          {Hide(Impl(15) + " == 0")}));
  block.push_back(Guarded("text \"Disable Charging Port\"", {Hide(charging)}));
  // The limit takes two bytes, 70 and 71, so byte 72 is the first one free for the Type-C
  // checkboxes.
  block.push_back(Guarded("numeric 0x0085 \"in sleep/off if battery below (%):\" ExUsbPortConfig[70..71] 10..100 "
                          "step 10 default 10",
                          {Hide(charging)}));
  // ExUsbPortImplementation[22] chooses the wording: 0 hides the unnamed twin and 1 hides the one
  // that names the side. The availability byte at 0 hides both.
  for (const TypeCCase &c : kTypeC) {
    block.push_back(Guarded("checkbox " + Hex4(c.id) + " \"" + c.side + " USB Type-C Downstream Charging\" " +
                                Config(c.byte),
                            {Hide(Impl(c.available) + " == 0 or " + Impl(22) + " == 1")}));
    block.push_back(Guarded("checkbox " + Hex4(c.id + 1) + " \"USB Type-C Downstream Charging\" " + Config(c.byte),
                            {Hide(Impl(c.available) + " == 0 or " + Impl(22) + " == 0")}));
  }
  // One grayed block encloses the whole USB part, so the lines built above do not repeat the lock
  // as a gray condition of their own.
  return Under(Gray(kLocked), block);
}

// The six ports run in parallel in three places: id, stored byte and support byte each grow by
// one. For i = 4, "Parallel Port A", that gives id 0x004D, LegacyPortOptions[4] and
// PlatformSupport[22].
Lines LegacyPorts() {
  const char *names[] = {"Serial Port A", "Serial Port B", "Serial Port C",
                         "Serial Port D", "Parallel Port A", "Parallel Port B"};
  Lines lines;
  for (int i = 0; i < 6; ++i) {
    lines.push_back(Guarded("checkbox " + Hex4(0x0049 + i) + " \"" + names[i] + "\" LegacyPortOptions[" +
                                std::to_string(i) + "] default-on",
                            {Hide("PlatformSupport[" + std::to_string(18 + i) + "] == 0")}));
  }
  return lines;
}

// Of these parts only the USB block is grayed by the lock. The smart card entries are hidden by it
// instead, and the legacy ports, the card reader and the last two entries do not look at it.
const Lines kPortOptions = Join({
    LegacyPorts(),
    {Guarded("checkbox 0x004F \"Media Card Reader\" FlashMediaReader[0]", {Hide("FlashMediaReader[1] == 0")})},
    UsbBlock(),
    {
        Guarded("checkbox 0x0092 \"Smart Card\" SmartCard[0]", {Hide("SetupMiscMemFlags[0] == 0 or SmartCard[2] == 0")}),
        Guarded("checkbox 0x9403 \"Smart Card Power Savings\" SmartCard[1] interactive",
                {Hide("SetupMiscMemFlags[0] == 0 or SmartCard[2] == 0")}),
        Guarded("oneof 0x0093 \"Restrict USB Devices\" KQ_UsbControlOptions[0] {0 \"Allow all USB Devices\" default, "
                "1 \"Allow only keyboard and mouse\", 2 \"Allow all but storage devices and hubs\"}",
                {Hide("PlatformSupport[32] == 1")}),
        Guarded("checkbox 0x0094 \"USB Type-C Controller Firmware Update\" KQ_UsbTypeCController[1]",
                {Hide("KQ_UsbTypeCCount[0] == 0 or KQ_UsbTypeCController[0] == 0")}),
    },
});

// KQ_SecurityOptions[7] also gates both boot order checkboxes in kBootOptions, so a 0 there locks
// the three settings together.
const Lines kOptionRomPolicy = {
    Guarded("oneof 0x3001 \"Configure Option ROM Launch Policy\" KQ_DeviceOptions[3] "
            "{0 \"All Legacy\" default, 1 \"All UEFI\", 2 \"All UEFI Except Video\"}",
            {Gray("SetupMiscMemFlags[0] == 0 or KQ_SecurityOptions[7] == 0")}),
};

// The form has two labels and no question. A numbered label followed by 0xFFFF is the same pairing
// that kBootOptions and kMacPassThrough expect.
const Lines kGraphicsConfiguration = {"label 0x000A", "label 0xFFFF"};

// Shared by the two text lines that make up one warning, so they appear and vanish together. They
// show only if wake on USB is available, changes are allowed, and deep sleep is both supported and
// on.
const std::string kWakeOnUsbWarning =
    "WakeOnUSB[1] == 0 or SetupMiscMemFlags[0] == 0 or DeepS3Support[0] == 0 or DeepS3[0] == 0";

// A note stands under the battery one-of for one of its values: it is hidden unless the stored
// byte equals value. The text brings its own quotes. Value 0 has two notes, values 1 and 2 have
// one each.
std::string BatteryNote(const std::string &text, int value) {
  return Guarded("text " + text,
                 {Hide("SetupMiscMemFlags[0] == 0 or not MiscMobileKBCBatteryMgmt[0] == " + std::to_string(value))});
}

// Power Control and "Power On When AC Detected" in kBootOptions exclude each other across two
// forms: each is grayed while the other's byte is 1. "Wake on USB" lists two Hide conditions
// rather than one joined by "or", because the expected text keeps nested conditions apart.
const Lines kPowerManagement = {
    Guarded("checkbox 0x0095 \"Runtime Power Management\" CpuPwrMgmt[0]", {Gray(kLocked)}),
    Guarded("checkbox 0x0096 \"Extended Idle Power States\" CpuPwrMgmt[1]", {Gray(kLocked)}),
    Guarded("checkbox 0x9600 \"Deep sleep\" DeepS3[0] interactive",
            {Hide("SetupMiscMemFlags[0] == 0 or DeepS3Support[0] == 0")}),
    Guarded("checkbox 0x0097 \"Wake when Lid is Opened\" MiscMobileKBCPwrMgmt[0]", {Hide(kLocked)}),
    Guarded("checkbox 0x0098 \"Wake When AC is Detected\" MiscMobileKBCExtendPwrMgmt[0]", {Hide(kLocked)}),
    Guarded("checkbox 0x0099 \"Wake on USB\" WakeOnUSB[0]", {Hide(kLocked), Hide("WakeOnUSB[1] == 0")}),
    Guarded("text \"    Warning!! Due to Deep Sleep is Enabled, if you remove AC power from the computer, Wake on "
            "USB function\"",
            {Hide(kWakeOnUsbWarning)}),
    Guarded("text \"    will be automatically disabled.\"", {Hide(kWakeOnUsbWarning)}),
    Guarded("checkbox 0x9404 \"Power Control\" PowerControl[0] interactive",
            {Hide("SetupMiscMemFlags[0] == 0 or PlatformSupport[13] == 0"),
             Gray("MiscMobileKBCBootOptionConfig[0] == 1")}),
    Guarded("oneof 0x009A \"Battery Health Manager\" MiscMobileKBCBatteryMgmt[0] {0 \"Maximize my battery health\" "
            "default, 1 \"Let KQ manage my battery charging\", 2 \"Maximize my battery duration\"} reset-required",
            {Hide(kLocked)}),
    BatteryNote("\"This setting will maximize battery health by lowering your maximum battery charge level to 80%.\"", 0),
    BatteryNote("\"Select this option if you stay plugged in most of the time.\"", 0),
    BatteryNote("\"KQ will balance your battery health and battery duration\"", 1),
    BatteryNote("\"Your battery will always charge to 100% to maximize your battery duration. This may shorten your "
                "battery lifespan\"",
                2),
};

// Shared by the OS and the BIOS watchdog. The stored value is an index, and the minutes are 5 *
// (value + 1), so a stored 3 means 20 minutes.
const char *const kWatchdogMinutes = "{0 \"5\" default, 1 \"10\", 2 \"15\", 3 \"20\", 4 \"25\"}";

// MeOptions[9], the byte of the first checkbox, grays every other question of this form when it is
// 0. Some have a second condition: the two watchdog times also need the timer itself,
// MeOptions[11], and three entries are also grayed by MeOptions[3] == 1.
const Lines kRemoteManagement = {
    "checkbox 0x009B \"Active Management (AMT)\" MeOptions[9]",
    Guarded("checkbox 0x009C \"USB Key Provisioning Support\" MeOptions[4]",
            {Gray("MeOptions[3] == 1 or MeOptions[9] == 0")}),
    Guarded("checkbox 0x009D \"USB Redirection Support\" MeOptions[32]", {Gray("MeOptions[3] == 1 or MeOptions[9] == 0")}),
    Guarded("oneof 0x009E \"Unconfigure AMT on next boot\" MeOptions[5] {0 \"Do Not Apply\" default, 1 \"Apply\"} "
            "interactive",
            {Gray("MeOptions[3] == 1 or MeOptions[9] == 0")}),
    Guarded("oneof 0x009F \"SOL Terminal Emulation Mode\" MeOptions[1] {0 \"ANSI\" default, 1 \"VT100\"} interactive",
            {Gray("MeOptions[9] == 0")}),
    Guarded("checkbox 0x00A0 \"Show Unconfigure ME Confirmation Prompt\" MeOptions[33]", {Gray("MeOptions[9] == 0")}),
    Guarded("checkbox 0x00A1 \"Verbose Boot Messages\" MeOptions[2]", {Gray("MeOptions[9] == 0")}),
    Guarded("checkbox 0x00A2 \"Watchdog Timer\" MeOptions[11]", {Gray("MeOptions[9] == 0")}),
    Guarded(std::string("oneof 0x00A3 \"    OS Watchdog Timer (min.)\" MeOptions[12] ") + kWatchdogMinutes +
                " interactive",
            {Gray("MeOptions[11] == 0 or MeOptions[9] == 0")}),
    Guarded(std::string("oneof 0x00A4 \"    BIOS Watchdog Timer (min.)\" MeOptions[13] ") + kWatchdogMinutes +
                " interactive",
            {Gray("MeOptions[11] == 0 or MeOptions[9] == 0")}),
    Guarded("oneof 0x00A5 \"CIRA Timeout (min.)\" MeOptions[19] {0 \"1 min\" default, 1 \"2 mins\", 2 \"3 mins\", "
            "3 \"4 mins\", 4 \"Never\"} interactive",
            {Gray("MeOptions[9] == 0")}),
    "subtitle \"Press Escape to Return\"",
};

// Nine actions with ids 0x9500 to 0x9508. The one numbered k is hidden by ElectronicLabel[k],
// while byte 0 hides the form as a whole.
Lines ElectronicLabels() {
  const char *names[] = {"WWAN", "WLAN", "Modem", "Bluetooth", "NFC", "NIC", "WiGig", "System"};
  Lines lines;
  for (int k = 1; k <= 9; ++k) {
    // The ninth label has no device name. The test k <= 8 also keeps names[k - 1] inside its eight
    // entries.
    std::string prompt = k <= 8 ? std::string(names[k - 1]) + " Electronic Label" : "Electronic Label";
    lines.push_back(Guarded("action " + Hex4(0x9500 + k - 1) + " \"" + prompt + "\" interactive",
                            {Hide("SetupMiscMemFlags[0] == 0 or ElectronicLabel[" + std::to_string(k) + "] == 0")}));
  }
  lines.push_back("subtitle \"Press Escape to Return\"");
  // The form itself stands inside its own suppress-if.
  return Under(Hide("SetupMiscMemFlags[0] == 0 or ElectronicLabel[0] == 0"), lines);
}

// The last term is an "and" and binds first: it grays the group when "System Address" is chosen
// (byte 0 is 1) but KqHostBaseMacAddress[1] is 0. With "Custom Address" (2) that term does not
// apply. Reusing the embedded LAN address grays the group as well.
const std::string kFirstAddressGroup =
    "SetupMiscMemFlags[0] == 0 or RestoreApplyDisplay[3] == 1 or KqHostBaseMacAddress[0] == 0 or "
    "KqHBMAEmbeddedLanConfig[0] == 1 or KqHostBaseMacAddress[1] == 0 and KqHostBaseMacAddress[0] == 1";
// The shorter condition: changes are locked, or the one-of above stands at "Disabled", value 0.
const std::string kAddressOff = "SetupMiscMemFlags[0] == 0 or KqHostBaseMacAddress[0] == 0";

// Only the first label pair, 0x950F, carries the long condition. The reuse checkbox and the later
// pairs use the short one. That matters for the checkbox: the long condition contains its own
// byte, so with it the checkbox could not be cleared once set.
const Lines kMacPassThrough = {
    "oneof 0x950C \"Host Based MAC Address\" KqHostBaseMacAddress[0] {0 \"Disabled\", 1 \"System Address\" default, "
    "2 \"Custom Address\"} interactive",
    Guarded("label 0x950F", {Gray(kFirstAddressGroup)}),
    Guarded("label 0xFFFF", {Gray(kFirstAddressGroup)}),
    Guarded("checkbox 0x9516 \"Reuse Embedded LAN Address\" KqHBMAEmbeddedLanConfig[0] interactive",
            {Gray(kAddressOff), Hide("PlatformSupport[31] == 0")}),
    Guarded("label 0x9513", {Gray(kAddressOff)}),
    Guarded("label 0xFFFF", {Gray(kAddressOff)}),
    Guarded("label 0x9511", {Gray(kAddressOff)}),
    Guarded("label 0xFFFF", {Gray(kAddressOff)}),
};

// KqRemoteDiagnosticsSettings is 2053 bytes long, so the "Execute On Next Boot" byte, 2052, is its
// last one. The custom download address can be opened only once the URL choice is no longer 0, and
// the frequency only while scheduled execution is on.
const Lines kRemoteDiagnostics = {
    std::string("subtitle ") + kAnyText,
    std::string("oneof 0x7011 \"Diagnostics Download URL\" KqRemoteDiagnosticsSettings[512] {0 ") + kAnyText +
        " default, 1 \"Custom URL\"}",
    Guarded("action 0x7007 \"Custom Download Address\" interactive", {Gray("KqRemoteDiagnosticsSettings[512] == 0")}),
    "subtitle \"Diagnostics Logs Upload URL\"",
    Guarded("action 0x7009 \"Custom Upload Address\" interactive", {Gray("RestoreApplyDisplay[3] == 1")}),
    Guarded("action 0x700A \"Username\" interactive", {Gray("RestoreApplyDisplay[3] == 1")}),
    Guarded("action 0x700B \"Password\" interactive", {Gray("RestoreApplyDisplay[3] == 1")}),
    "oneof 0x7012 \"Scheduled Execution\" KqRemoteDiagnosticsSettings[1025] {0 \"Disable\" default, 1 \"Enable\"}",
    Guarded("oneof 0x7013 \"Frequency\" KqRemoteDiagnosticsSettings[1026] {0 \"Daily\", 1 \"Weekly\" default, "
            "2 \"Monthly\"}",
            {Gray("KqRemoteDiagnosticsSettings[1025] == 0")}),
    "oneof 0x7014 \"Execute On Next Boot\" KqRemoteDiagnosticsSettings[2052] {0 \"Disable\" default, 1 \"Enable\"}",
    Guarded(TextLine(591), {Hide("KqRemoteDiagnosticsSettings[2052] == 0")}),
    "action 0x700E \"Last Execution Result\" interactive",
};

// The flag mirrors, in order from question 0x00AF.
std::vector<std::string> MirrorBytes() {
  // The order is part of the expectation, because the question ids are handed out by position.
  // Inserting a byte in the middle moves the id of every byte after it by one. The list has 106
  // entries, which gives ids 0x00AF to 0x0118.
  std::vector<std::string> bytes = {"SetupMiscMemFlags[0]", "SetupMiscMemFlags[1]", "SetupMiscMemFlags[2]",
                                    "SetupMiscMemFlags[4]", "RestoreApplyDisplay[3]"};
  // Appends single offsets of one store in the order written, keeping repeats.
  auto run = [&bytes](const char *store, std::initializer_list<int> offsets) {
    for (int offset : offsets) bytes.push_back(std::string(store) + "[" + std::to_string(offset) + "]");
  };
  // Appends a run of offsets with both ends included: 18 to 23 gives six entries.
  auto range = [&bytes](const char *store, int first, int last) {
    for (int offset = first; offset <= last; ++offset) bytes.push_back(std::string(store) + "[" + std::to_string(offset) + "]");
  };
  run("PlatformSupport", {2, 4, 5, 6, 13, 17});
  range("PlatformSupport", 18, 23);
  // Byte 31 is listed twice because the package mirrors it twice. The entries stand at positions
  // 17 and 18 counted from 0, so they become questions 0x00C0 and 0x00C1. Removing one would shift
  // all ids after it.
  run("PlatformSupport", {31, 31, 32, 37});
  run("KqHostBaseMacAddress", {1});
  range("ElectronicLabel", 0, 9);
  run("MeOptions", {3});
  run("DeepS3Support", {0});
  run("WakeOnUSB", {1});
  run("KQ_SecurityOptions", {7, 8, 9});
  run("KQ_UsbTypeCController", {0});
  run("KQ_UsbTypeCCount", {0});
  run("SmartCard", {2});
  // The largest run, 23 bytes. It covers the bytes that the USB conditions above refer to, from
  // the overall byte 0 to byte 22, which selects the Type-C wording.
  range("ExUsbPortImplementation", 0, 22);
  run("FlashMediaReader", {1});
  run("NfcOptionImplemented", {0});
  range("CommonBuiltInDevsSuppress", 0, 3);
  run("MiscMobileKBCBuiltInConfig", {0, 5, 7});
  range("WirelessDevsSupport", 0, 2);
  run("WirelessDev_ID", {20, 24});
  run("SmartSoundSupport", {0});
  range("SystemAudioInfo", 0, 3);
  run("HybridGraphicsSetup", {1, 2, 11});
  run("UmaVideoMemory", {1, 2});
  run("PlatfromMiscBuiltInDeviceOptions", {2});
  run("DptfOptions", {2});
  run("TurboBoostOnDCConfig", {0});
  run("IntelTechnologiesOptions", {2, 3, 4, 5, 7, 9, 11});
  run("MiscMobileKBCDevConfig", {4});
  run("KQ_AudioAlert", {1});
  range("SecurityMemFlags", 6, 9);
  run("UefiCaAllowDisable", {0});
  run("KQ_GraphicsConfiguration", {0});
  return bytes;
}

// The visible part is seven day checkboxes and the time. Day d has id 0x00A6 + d and byte d, so
// Saturday is 0x00AC with BiosPowerOn[6]. The mirrors follow in the same form.
Lines ScheduledPowerOn() {
  const char *days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  Lines lines;
  for (int d = 0; d < 7; ++d) {
    lines.push_back(Guarded("checkbox " + Hex4(0x00A6 + d) + " \"" + days[d] + "\" BiosPowerOn[" + std::to_string(d) + "]",
                            {Gray(kLocked)}));
  }
  // Hour and minute take two bytes each, 7..8 and 9..10, which uses up the 11 bytes of BiosPowerOn
  // after the seven days.
  lines.push_back(Guarded("numeric 0x00AD \"Hour\" BiosPowerOn[7..8] 0..23 step 1 default 0", {Gray(kLocked)}));
  lines.push_back(Guarded("numeric 0x00AE \"Minute\" BiosPowerOn[9..10] 0..59 step 1 default 0", {Gray(kLocked)}));
  // The first id after the minute, 0x00AE. From here on the ids have no gaps.
  uint16_t id = 0x00AF;
  // The condition is the constant "true", so the mirrors stay disabled whatever the variables
  // hold. They are expected in the listing of the form, not on the screen.
  for (const std::string &byte : MirrorBytes()) lines.push_back("mirror " + Hex4(id++) + " " + byte + " | disable true");
  return lines;
}

// The expectation for one form, and the parameter of the AdvancedForm tests.
struct FormCase {
  uint16_t formId;
  const char *title;  // nullptr: a text written for this product
  // A copy of the table, not a reference. The tables must therefore be defined above kForms in
  // this file, so that they are filled by the time they are copied.
  Lines lines;
};

// GoogleTest finds this by the argument's type and prints the form id for a parameter. Otherwise
// its generic printer would have to describe the whole structure. It must stay in the namespace of
// FormCase to be found.
void PrintTo(const FormCase &c, std::ostream *os) { *os << Hex4(c.formId); }

// The rows stand in package order, which is not the order of the refs in kRoot: 0x000B, for
// instance, comes before 0x0002. HoldsItsFormsInOrder compares by index, so a new form has to be
// entered at its place in the package.
const FormCase kForms[] = {
    {0x0001, "Advanced", kRoot},
    {0x000D, "Display Language", kDisplayLanguage},
    {0x000B, "Secure Boot Configuration", kSecureBoot},
    {0x0002, "Boot Options", kBootOptions},
    {0x0005, "System Options", kSystemOptions},
    {0x0006, "Built-In Device Options", kBuiltInDevices},
    {0x0007, "Port Options", kPortOptions},
    {0x0008, "Option ROM Launch Policy", kOptionRomPolicy},
    {0x0009, "Graphics Configuration", kGraphicsConfiguration},
    {0x9F00, "Power Management Options", kPowerManagement},
    {0x9613, "Remote Management Options", kRemoteManagement},
    {0x9514, "Electronic Labels", ElectronicLabels()},
    {0x950D, "MAC Address Pass Through", kMacPassThrough},
    {0x8014, nullptr, kRemoteDiagnostics},
    {0x000C, "Scheduled Power-On", ScheduledPowerOn()},
};

TEST(AdvancedFormSet, HoldsItsFormsInOrder) {
  const auto &forms = Lister().forms();
  // Has to stop the test on a mismatch, because the loop below uses the index of one list for the
  // other.
  ASSERT_EQ(forms.size(), std::size(kForms));
  for (size_t i = 0; i < forms.size(); ++i) EXPECT_EQ(forms[i].formId, kForms[i].formId) << i;
}

class AdvancedForm : public testing::TestWithParam<FormCase> {};

// Runs once for each row of kForms, so a wrong line is reported under the form it belongs to and
// the other forms are still checked.
TEST_P(AdvancedForm, HoldsEveryItemWithItsConditions) {
  const FormCase &c = GetParam();
  const content_test::ListedForm *form = Lister().Find(c.formId);
  // Leaves the test before the missing form would be dereferenced.
  ASSERT_NE(form, nullptr);
  // A null title marks a form whose title is not compared; its lines still are.
  if (c.title != nullptr) EXPECT_EQ(form->title, Quote(c.title));
  // Blank lines are taken out of the listing first, which is why the tables above have no entries
  // for them.
  content_test::ExpectLines(content_test::WithoutBlankLines(form->lines), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Forms, AdvancedForm, testing::ValuesIn(kForms));

// ---------------------------------------------------------------------------
// The form op of 0x9514 stands inside a suppress-if of the form set body,
// and no ref of the form set leads to 0x9613.
TEST(AdvancedFormSet, ElectronicLabelsFormIsHiddenAsAWhole) {
  // Stays null unless the form is found directly inside a condition. A form standing freely in the
  // form set would be skipped by the outer loop, and the ASSERT below would fail.
  const model::Condition *around = nullptr;
  for (const model::Statement &statement : Advanced().body) {
    const auto *condition = std::get_if<model::Condition>(&statement.node);
    if (condition == nullptr) continue;
    for (const model::Statement &inner : condition->body) {
      const auto *form = std::get_if<model::Form>(&inner.node);
      if (form != nullptr && form->formId == 0x9514) around = condition;
    }
  }
  ASSERT_NE(around, nullptr);
  EXPECT_EQ(around->kind, model::Condition::Kind::SuppressIf);
  // The condition holds this form and nothing else, so no other form can be hidden along with it
  // by accident.
  EXPECT_EQ(around->body.size(), 1u);
}

// Fifteen forms are expected in all. Thirteen must be the target of a ref; the remaining two are
// the root form 0x0001, which is not checked here, and 0x9613, which must have none.
TEST(AdvancedFormSet, RemoteManagementIsReachedByNoRef) {
  // A set, so the count of 1 checked below means "at least one ref", not "exactly one".
  std::set<uint16_t> targets;
  for (const content_test::PlacedItem &item : content_test::ItemsOf(Advanced())) {
    if (const auto *ref = std::get_if<model::Ref>(&item.statement->node)) targets.insert(ref->formId);
  }
  EXPECT_EQ(targets.count(0x9613), 0u);
  for (uint16_t formId : {0x000D, 0x000C, 0x0002, 0x000B, 0x0005, 0x0006, 0x0007, 0x0008, 0x0009, 0x9F00, 0x9514,
                          0x950D, 0x8014}) {
    EXPECT_EQ(targets.count(formId), 1u) << Hex4(formId);
  }
}

// Questions with the callback flag: 0x3002 of the handler table and the
// other interactive questions; 0x3001 carries no flag at all.
TEST(AdvancedFormSet, ExactlyTheInteractiveQuestionsCallBack) {
  std::set<uint16_t> expected = {0x3002, 0x950E, 0x7008, 0x3003, 0x3004, 0x3019, 0x201A, 0x201B, 0x000E,
                                 0x0017, 0x3010, 0xA0A0, 0x9202, 0x9400, 0x9D01, 0x0041, 0x940B, 0x9403,
                                 0x9600, 0x9404, 0x009E, 0x009F, 0x00A3, 0x00A4, 0x00A5, 0x950C, 0x9516,
                                 0x7007, 0x7009, 0x700A, 0x700B, 0x700E};
  // Adds the nine electronic label actions. The loop includes 0x9508, the last of them.
  for (uint16_t id = 0x9500; id <= 0x9508; ++id) expected.insert(id);
  std::set<uint16_t> interactive;
  std::set<uint16_t> resetRequired;
  std::map<uint16_t, uint8_t> flags;
  for (const content_test::PlacedItem &item : content_test::ItemsOf(Advanced())) {
    const model::QuestionHeader *question = content_test::QuestionOf(*item.statement);
    // Statements such as texts, subtitles and labels have no question header and are passed over.
    if (question == nullptr) continue;
    flags[question->questionId] = question->flags;
    // In the UEFI form format, 0x04 is the callback flag of a question and 0x10 asks for a reset
    // after a change.
    if (question->flags & 0x04) interactive.insert(question->questionId);
    if (question->flags & 0x10) resetRequired.insert(question->questionId);
    // Rejects any flag bit besides those two, on every question, so a stray read-only flag would
    // show up here with its id.
    EXPECT_EQ(question->flags & ~0x14, 0) << Hex4(question->questionId);
  }
  // Comparing whole sets reports an unexpected callback as well as a missing one.
  EXPECT_EQ(interactive, expected);
  EXPECT_EQ(resetRequired, (std::set<uint16_t>{0x0020, 0x009A}));
  // Needed before the lookup below: operator[] would add a missing question with flags 0, and the
  // check would then pass without the question being there.
  ASSERT_EQ(flags.count(0x3001), 1u);
  EXPECT_EQ(flags[0x3001], 0);
}

// Helps that the description numbers or quotes, by question id.
struct HelpCase {
  uint16_t questionId;
  int help;               // a string number, or 0 to look up the text
  const char16_t *text;
};

// Names a failing case by its question id, in the same way as the printer for FormCase.
void PrintTo(const HelpCase &c, std::ostream *os) { *os << Hex4(c.questionId); }

// A sample, not a full list. Where several questions share a wording, as the two docking
// checkboxes do, or the first and last day, more than one is listed so that a help attached to
// just one of them is noticed.
const HelpCase kHelps[] = {
    {0x0007, 0, u"Enable/Disable Port Settings"},
    {0x0009, 0, u"Selects the Primary Video Boot Device"},
    {0x0051, 0, u"Hides the front USB ports from the OS"},
    {0x005A, 0, u"Hides the rear USB ports from the OS"},
    {0x0076, 0, u"Hides the top USB ports from the OS"},
    {0x0065, 0, u"Hides the USB option port from the OS"},
    {0x006D, 0, u"Enables all USB ports on the expansion dock"},
    {0x0075, 0, u"Enables all USB ports on the expansion dock"},
    {0x3001, 0, u"Configure the launching of EFI versus Legacy Option ROMs"},
    {0x9516, 0, u"Reuse the embedded LAN's MAC address instead of System or Custom"},
    {0x00A6, 0, u"Enable the days of the week to turn the system on.  This feature wakes the system up from a powered "
                u"off state."},
    {0x00AC, 0, u"Enable the days of the week to turn the system on.  This feature wakes the system up from a powered "
                u"off state."},
    {0x301A, 728, nullptr},
};

class AdvancedHelp : public testing::TestWithParam<HelpCase> {};

// Finds the question by id across the form set, then compares its help by number or by the English
// text behind that number.
TEST_P(AdvancedHelp, StandsOnItsQuestion) {
  const HelpCase &c = GetParam();
  const model::QuestionHeader *found = nullptr;
  for (const content_test::PlacedItem &item : content_test::ItemsOf(Advanced())) {
    const model::QuestionHeader *question = content_test::QuestionOf(*item.statement);
    if (question != nullptr && question->questionId == c.questionId) found = question;
  }
  // Ends the test if no question has the id, before found is used.
  ASSERT_NE(found, nullptr);
  if (c.help != 0) {
    EXPECT_EQ(found->help, c.help);
  } else {
    // at() throws for a help number without an English text. The test then fails instead of
    // comparing against an empty string.
    EXPECT_EQ(content_test::EnglishTexts().at(found->help), c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(Helps, AdvancedHelp, testing::ValuesIn(kHelps));

// Every USB port checkbox has help 150 and every Type-C charging checkbox
// help 198.
TEST(AdvancedFormSet, PortAndChargingCheckboxesShareTheirHelps) {
  // Collected once for the whole form set. A port that is missing from the package reads as 0
  // through operator[] and so fails the comparison with 150.
  std::map<uint16_t, uint16_t> help;
  for (const content_test::PlacedItem &item : content_test::ItemsOf(Advanced())) {
    if (const model::QuestionHeader *question = content_test::QuestionOf(*item.statement)) {
      help[question->questionId] = question->help;
    }
  }
  for (const UsbGroup &group : kUsbGroups) {
    for (int k = 1; k <= group.ports; ++k) EXPECT_EQ(help[group.id + k], 150) << Hex4(group.id + k);
  }
  for (const TypeCCase &c : kTypeC) {
    // Both twins are checked, the one that names its side and the generic one with the next id.
    EXPECT_EQ(help[c.id], 198) << c.side;
    EXPECT_EQ(help[c.id + 1], 198) << c.side;
  }
}

// The range of a one-of follows its options; the three whose options do
// not start at 0 start where their options do.
TEST(AdvancedFormSet, OneOfRangesFollowTheirOptions) {
  // Chosen to cover both cases: ranges that start at 1 because no option has the value 0, as for
  // 0x002C with options 1 to 4, and ordinary ones from 0, such as the startup delay with 0 to 12.
  const std::map<uint16_t, std::pair<uint64_t, uint64_t>> expected = {
      {0x002C, {1, 4}}, {0x9304, {1, 3}}, {0x9305, {1, 2}}, {0x0027, {0, 1}}, {0x002B, {0, 5}}, {0x002D, {0, 3}},
      {0x000E, {0, 12}}};
  size_t seen = 0;
  for (const content_test::PlacedItem &item : content_test::ItemsOf(Advanced())) {
    const auto *oneOf = std::get_if<model::OneOf>(&item.statement->node);
    if (oneOf == nullptr) continue;
    // Checked for every one-of, before the lookup below passes over those without a row. In the
    // UEFI format, 0x10 stands for a one-byte value displayed as an unsigned decimal.
    EXPECT_EQ(oneOf->range.flags, 0x10) << Hex4(oneOf->range.question.questionId);
    auto range = expected.find(oneOf->range.question.questionId);
    if (range == expected.end()) continue;
    ++seen;
    EXPECT_EQ(oneOf->range.minimum, range->second.first) << Hex4(range->first);
    EXPECT_EQ(oneOf->range.maximum, range->second.second) << Hex4(range->first);
  }
  // Without this count a listed one-of that had vanished from the package would go unnoticed,
  // since the loop only looks at what is there.
  EXPECT_EQ(seen, expected.size());
}

// Where a question has a default, the standard default store agrees with
// the default flag: the flagged option's value, 1 for a checkbox that is
// on by default.
TEST(AdvancedFormSet, DefaultsAgreeWithTheirFlags) {
  for (const content_test::PlacedItem &item : content_test::ItemsOf(Advanced())) {
    if (const auto *oneOf = std::get_if<model::OneOf>(&item.statement->node)) {
      std::vector<uint64_t> flagged;
      for (const model::Option &option : oneOf->options) {
        // 0x10 on an option marks it as the standard default. For the keyboard timeout 0x0041 this
        // is the option with value 1, so the stored defaults must be exactly {1}.
        if (option.flags & 0x10) flagged.push_back(option.value.number);
      }
      std::vector<uint64_t> stored;
      for (const model::Default &value : oneOf->defaults) stored.push_back(value.value.number);
      // Comparing lists also covers one-ofs without a default: no option is flagged, so no default
      // may be stored either.
      EXPECT_EQ(stored, flagged) << Hex4(oneOf->range.question.questionId);
    } else if (const auto *checkBox = std::get_if<model::CheckBox>(&item.statement->node)) {
      std::vector<uint64_t> stored;
      for (const model::Default &value : checkBox->defaults) stored.push_back(value.value.number);
      // Bit 0 of a checkbox means "on by default". When it is clear, the expected list is empty:
      // the checkbox must have no default at all, not one with the value 0.
      EXPECT_EQ(stored, (checkBox->flags & 1) ? std::vector<uint64_t>{1} : std::vector<uint64_t>{})
          << Hex4(checkBox->question.questionId);
    }
  }
}

// Checks in the parsed tree what the listing shortens to "mirror": no prompt, no help, no flags,
// no default, and the full range of a byte.
TEST(AdvancedFormSet, MirrorsAreHiddenWholeByteNumerics) {
  size_t mirrors = 0;
  std::vector<uint16_t> embeddedLan;
  for (const content_test::PlacedItem &item : content_test::ItemsOf(Advanced())) {
    const auto *numeric = std::get_if<model::Numeric>(&item.statement->node);
    // The missing prompt is what tells a mirror from a real numeric. "Hour", "Minute" and the
    // battery limit have prompts and are left out here.
    if (numeric == nullptr || numeric->range.question.prompt != 0) continue;
    ++mirrors;
    EXPECT_EQ(item.formId, 0x000C);
    EXPECT_EQ(numeric->range.question.help, 0);
    EXPECT_EQ(numeric->range.question.flags, 0);
    EXPECT_EQ(numeric->range.flags, 0x10);
    EXPECT_EQ(numeric->range.minimum, 0u);
    EXPECT_EQ(numeric->range.maximum, 255u);
    EXPECT_TRUE(numeric->defaults.empty());
    // Guards the index on the next line, and also rules out a second condition around the mirror.
    ASSERT_EQ(item.conditions.size(), 1u);
    EXPECT_EQ(item.conditions[0]->kind, model::Condition::Kind::DisableIf);
    // Store 0x000A is PlatformSupport, and byte 31 hides the embedded LAN entries. It is the one
    // byte that MirrorBytes() lists twice.
    if (numeric->range.question.varStoreId == 0x000A && numeric->range.question.varOffset == 31) {
      embeddedLan.push_back(numeric->range.question.questionId);
    }
  }
  // The same number as the length of the MirrorBytes() list. The two have to change together when
  // a mirror is added.
  EXPECT_EQ(mirrors, 106u);
  // 0x00AF plus the positions 17 and 18 gives 0x00C0 and 0x00C1.
  EXPECT_EQ(embeddedLan, (std::vector<uint16_t>{0x00C0, 0x00C1}));
}

// ---------------------------------------------------------------------------
// What the browser shows, for the cases that only the conditions'
// placement decides.
bool Has(const Lines &shown, const std::string &start) {
  // rfind(start, 0) looks at position 0 only, so this is a prefix test. A grayed line begins with
  // "grayed ", so asking for "checkbox 0x0019" is true only if the question is displayed and can
  // be changed.
  return std::any_of(shown.begin(), shown.end(), [&](const std::string &line) { return line.rfind(start, 0) == 0; });
}

// The ids of the questions shown whose line starts with the prefix.
std::vector<uint16_t> ShownIds(const Lines &shown, const std::string &prefix) {
  std::vector<uint16_t> ids;
  for (const std::string &line : shown) {
    // Drops the leading "grayed ", seven characters, so that grayed questions count as shown.
    // Tests that care about the difference use Has() instead.
    std::string rest = line.rfind("grayed ", 0) == 0 ? line.substr(7) : line;
    if (rest.rfind(prefix, 0) != 0) continue;
    // The id takes six characters, such as 0x0027, right after the prefix, so the prefix must end
    // with the blank. Base 16 accepts the leading 0x.
    ids.push_back(static_cast<uint16_t>(std::stoul(rest.substr(prefix.size(), 6), nullptr, 16)));
  }
  return ids;
}

// Sets the byte that kLocked tests to 1, so that the lock does not hide or gray what a test wants
// to see. emplace() does not replace an existing entry, so a value given by the caller wins.
Values Allowed(Values values) {
  values.emplace("SetupMiscMemFlags[0]", 1);
  return values;
}

// One selector value and the ids expected on the screen for it; an empty list means that no
// variant shows.
struct SelectorCase {
  int selector;
  std::vector<uint16_t> shown;
};

TEST(AdvancedFormSet, VideoMemorySelectorShowsOneOneOf) {
  // Besides selectors that have a variant, this tries 0, 6, 128 and 241, values right next to
  // valid ones, which must bring up nothing.
  const SelectorCase cases[] = {{1, {0x0027}}, {2, {0x0028}}, {5, {0x002B}}, {240, {0x002C}}, {129, {0x002D}},
                                {0, {}},       {6, {}},       {128, {}},     {241, {}}};
  for (const SelectorCase &c : cases) {
    // UmaVideoMemory[1] is set as well, because a 0 there hides the variants for every selector.
    Lines shown = Lister().Shown(0x0006, Allowed({{"UmaVideoMemory[1]", 1}, {"UmaVideoMemory[2]", c.selector}}));
    std::vector<uint16_t> ids;
    for (uint16_t id : ShownIds(shown, "oneof ")) {
      // The form has other one-ofs, such as 0x0025 and 0x0041, so only ids from the range of the
      // video memory variants are kept.
      if (id >= 0x0027 && id <= 0x002D) ids.push_back(id);
    }
    EXPECT_EQ(ids, c.shown) << c.selector;
  }
  Lines shown = Lister().Shown(0x0006, Allowed({{"UmaVideoMemory[1]", 1}, {"UmaVideoMemory[2]", 240}}));
  // Confirms that the variant shown for 240 is the one whose list starts with value 1, not merely
  // one with the right id.
  EXPECT_TRUE(Has(shown, "oneof 0x002C \"Video memory size\" UmaVideoMemory[0] {1 \"64 MB\","));
}

TEST(AdvancedFormSet, GraphicsSelectorShowsOneOneOfUnlessSwitchedOff) {
  // Lists the graphics variants on the screen for a set of values, in the order of the form.
  auto graphics = [](const Values &values) {
    std::vector<uint16_t> ids;
    for (uint16_t id : ShownIds(Lister().Shown(0x0006, Allowed(values)), "oneof ")) {
      if (id >= 0x9302 && id <= 0x9305) ids.push_back(id);
    }
    return ids;
  };
  // Runs one step past the valid selectors 2 to 5 and down to 0, so both edges are covered.
  for (int selector = 0; selector <= 6; ++selector) {
    uint64_t s = static_cast<uint64_t>(selector);
    std::vector<uint16_t> expected;
    if (selector >= 2 && selector <= 5) expected.push_back(static_cast<uint16_t>(0x9300 + selector));
    EXPECT_EQ(graphics({{"HybridGraphicsSetup[2]", s}}), expected) << selector;
    // Each switch is tried by itself together with each selector, so a variant that lacked one of
    // the two terms would be found.
    EXPECT_TRUE(graphics({{"HybridGraphicsSetup[2]", s}, {"HybridGraphicsSetup[1]", 128}}).empty()) << selector;
    EXPECT_TRUE(graphics({{"HybridGraphicsSetup[2]", s}, {"HybridGraphicsSetup[11]", 1}}).empty()) << selector;
  }
}

// The ports of a group that the browser shows for the group bytes G and C:
// port 1 unless G = 0 or (G = 1 and C = 1), port k >= 2 while C >= k and
// G != 0.
std::vector<uint16_t> ExpectedPorts(const UsbGroup &group, int g, int c) {
  // Restates the rule of UsbGroupLines() as what is shown instead of what is hidden, so the
  // evaluated conditions are held against plain C++. For the front group, G = 2 and C = 3 give
  // 0x0051 to 0x0054, while G = 1 and C = 1 leave just 0x0051.
  std::vector<uint16_t> ids;
  if (g != 0) ids.push_back(group.id);
  for (int k = 1; k <= group.ports; ++k) {
    bool shown = k == 1 ? !(g == 0 || (g == 1 && c == 1)) : (c >= k && g != 0);
    if (shown) ids.push_back(static_cast<uint16_t>(group.id + k));
  }
  return ids;
}

TEST(AdvancedFormSet, UsbGroupsShowTheirCountedPorts) {
  for (const UsbGroup &group : kUsbGroups) {
    for (int g : {0, 1, 2}) {
      // The count runs from 0 to one above the number of ports, where the full group must show and
      // nothing more.
      for (int c = 0; c <= group.ports + 1; ++c) {
        Lines shown = Lister().Shown(0x0007, Allowed({{Impl(group.g), static_cast<uint64_t>(g)},
                                                      {Impl(group.c), static_cast<uint64_t>(c)}}));
        std::vector<uint16_t> ids;
        for (uint16_t id : ShownIds(shown, "checkbox ")) {
          // Keeps the group checkbox and its ports. The option port and the docking entries have
          // the id right after the last port and fall outside this range.
          if (id >= group.id && id <= group.id + group.ports) ids.push_back(id);
        }
        EXPECT_EQ(ids, ExpectedPorts(group, g, c)) << group.side << " G=" << g << " C=" << c;
      }
    }
  }
}

// Spells out the special case of port 1 with G and C values: with 1 and 1 only the group checkbox
// shows, with 2 and 1 port 1 appears as well. The byte of the group checkbox is not set, and the
// port is expected grayed.
TEST(AdvancedFormSet, FrontGroupWithOneCountedPort) {
  Lines single = Lister().Shown(0x0007, Allowed({{"ExUsbPortImplementation[1]", 1}, {"ExUsbPortImplementation[2]", 1}}));
  EXPECT_TRUE(Has(single, "checkbox 0x0051 \"Front USB Ports\""));
  EXPECT_FALSE(Has(single, "grayed checkbox 0x0052"));
  Lines shown = Lister().Shown(0x0007, Allowed({{"ExUsbPortImplementation[1]", 2}, {"ExUsbPortImplementation[2]", 1}}));
  EXPECT_TRUE(Has(shown, "grayed checkbox 0x0052 \"Front USB Port 1\" ExUsbPortConfig[2]"));
  EXPECT_FALSE(Has(shown, "grayed checkbox 0x0053"));
}

TEST(AdvancedFormSet, DockingPortsStandUnderTheLeftTheRightOrBothGroups) {
  const std::pair<int, std::vector<uint16_t>> cases[] = {
      {0, {}}, {1, {0x006D, 0x0075}}, {2, {0x006D}}, {3, {0x0075}}};
  for (const auto &[value, expected] : cases) {
    // Only byte 13 is given. The docking entries do not test the G byte of their group, so they
    // can show here although the left and right group checkboxes are not switched on.
    Lines shown = Lister().Shown(0x0007, Allowed({{"ExUsbPortImplementation[13]", static_cast<uint64_t>(value)}}));
    std::vector<uint16_t> ids;
    for (uint16_t id : ShownIds(shown, "checkbox ")) {
      if (id == 0x006D || id == 0x0075) ids.push_back(id);
    }
    EXPECT_EQ(ids, expected) << value;
  }
  // Both entries set the same byte.
  Lines both = Lister().Shown(0x0007, Allowed({{"ExUsbPortImplementation[13]", 1}}));
  // Both lines are expected with the same storage, ExUsbPortConfig[67], so ticking one entry is
  // ticking the other.
  EXPECT_TRUE(Has(both, "grayed checkbox 0x006D \"Docking USB Ports\" ExUsbPortConfig[67]"));
  EXPECT_TRUE(Has(both, "grayed checkbox 0x0075 \"Docking USB Ports\" ExUsbPortConfig[67]"));
}

TEST(AdvancedFormSet, TypeCChargingSwitchesPromptsOnOneByte) {
  for (const TypeCCase &c : kTypeC) {
    // ExUsbPortImplementation[22] is left out at first, and the test counts on it being taken as
    // 0, which selects the wording with the side. Setting it to 1 further down switches to the
    // generic prompt.
    Values present = Allowed({{Impl(c.available), 1}});
    // The expected lines start with "checkbox", not "grayed", so the checks also require that the
    // entries can be changed.
    std::string side = "checkbox " + Hex4(c.id) + " \"" + c.side + " USB Type-C Downstream Charging\" " + Config(c.byte);
    std::string generic = "checkbox " + Hex4(c.id + 1) + " \"USB Type-C Downstream Charging\" " + Config(c.byte);
    Lines named = Lister().Shown(0x0007, present);
    EXPECT_TRUE(Has(named, side)) << c.side;
    EXPECT_FALSE(Has(named, generic)) << c.side;
    present["ExUsbPortImplementation[22]"] = 1;
    Lines plain = Lister().Shown(0x0007, present);
    EXPECT_FALSE(Has(plain, side)) << c.side;
    EXPECT_TRUE(Has(plain, generic)) << c.side;
    // With the availability byte left out as well, neither wording may appear.
    Lines absent = Lister().Shown(0x0007, Allowed({}));
    EXPECT_FALSE(Has(absent, side) || Has(absent, generic)) << c.side;
  }
}

// Each boot order can be changed only while the other is on and
// KQ_SecurityOptions[7] = 1.
TEST(AdvancedFormSet, BootOrdersLockEachOther) {
  // Goes through the eight combinations. The value of an order's own byte must make no difference
  // to its own checkbox, which is why both are varied freely.
  for (uint64_t uefi : {0, 1}) {
    for (uint64_t legacy : {0, 1}) {
      for (uint64_t policy : {0, 1}) {
        Lines shown = Lister().Shown(0x0002, Allowed({{"KQ_UefiBootOrder[77]", uefi},
                                                      {"KQ_LegacyBootOrder[77]", legacy},
                                                      {"KQ_SecurityOptions[7]", policy}}));
        bool usable = policy == 1;
        // A grayed checkbox does not match this prefix and so counts as not usable. With uefi = 1,
        // legacy = 0 and policy = 1, only 0x001A can be changed, which keeps the last active order
        // from being switched off.
        EXPECT_EQ(Has(shown, "checkbox 0x0019"), usable && legacy == 1) << uefi << legacy << policy;
        EXPECT_EQ(Has(shown, "checkbox 0x001A"), usable && uefi == 1) << uefi << legacy << policy;
      }
    }
  }
}

// The note under "Ready BIOS for Device Guard Use" shows exactly while the
// one-of is grayed.
TEST(AdvancedFormSet, DeviceGuardNoteShowsExactlyWhileTheOneOfIsGrayed) {
  for (int bits = 0; bits < 16; ++bits) {
    // The values are not passed through Allowed(), because SetupMiscMemFlags[0] is one of the four
    // bytes being varied.
    Values values = {{"SetupMiscMemFlags[0]", bits & 1},
                     {"SetupMiscMemFlags[1]", (bits >> 1) & 1},
                     {"SecurityMemFlags[7]", (bits >> 2) & 1},
                     {"SecurityMemFlags[8]", (bits >> 3) & 1}};
    Lines shown = Lister().Shown(0x000B, values);
    bool grayed = Has(shown, "grayed oneof 0x301A");
    // The one-of must be on the screen in every case, grayed or not. Otherwise a hidden question
    // would be taken for one that is not grayed.
    EXPECT_TRUE(grayed || Has(shown, "oneof 0x301A")) << bits;
    EXPECT_EQ(Has(shown, TextLine(729)), grayed) << bits;
    // kDeviceGuardGrayed written out in C++. For bits = 8, only SecurityMemFlags[8] is 1, and the
    // first part grays the question. For bits = 11 both SetupMiscMemFlags bytes are 1 as well, and
    // it can be changed.
    bool expectGrayed = (((bits & 1) == 0 || ((bits >> 1) & 1) == 0) && ((bits >> 2) & 1) == 0) ||
                        ((bits >> 3) & 1) == 0;
    EXPECT_EQ(grayed, expectGrayed) << bits;
  }
}

}  // namespace
