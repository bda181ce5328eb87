// The generated Security form set held against its description: the
// package length, the variable stores in declaring order, every form in
// package order with every item (kind, id, texts, storage, flags, options,
// target form) and the conditions that guard it, the labels and the flag
// mirrors; then the callback and help assignments and the cases that only
// the placement of the conditions can show.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ListingMatch.h"

namespace {

using content_test::FormLister;
using content_test::Guarded;
using content_test::kAnyText;
using content_test::TextLine;
using content_test::Under;
namespace model = setupcc::model;

using Lines = std::vector<std::string>;
using Values = FormLister::Values;

// The block is decoded once, on the first call, and every test reads the same object. The
// references handed out by the two accessors below point into it and stay valid until the program
// ends.
const content_test::DecodedListing &Decoded() {
  static const content_test::DecodedListing decoded(SecurityFormBlock);
  return decoded;
}

const model::FormSet &Security() { return Decoded().formSet; }
const FormLister &Lister() { return *Decoded().lister; }

using content_test::Gray;
using content_test::Hide;

// ---------------------------------------------------------------------------
TEST(SecurityFormSet, BlockAndPackageHaveTheirLengths) {
  // The two lengths differ by the block's 4-byte length field, 3859 - 3855 = 4, so the block has
  // no room for a second package.
  EXPECT_EQ(PackageBlockLength(SecurityFormBlock), 3859u);
  EXPECT_EQ(setupcc::PackageLength(content_test::FirstPackage(SecurityFormBlock)), 3855u);
}

struct StoreCase {
  const char *name;
  uint16_t id;
  uint16_t size;
  bool factory;  // FactoryVariableGuid rather than SetupVariableGuid
};

// The row's position is part of the expectation: stores are compared index by index in the order
// they are declared, which is not the order of their ids. A new store needs its row at the same
// place.
const StoreCase kStores[] = {
    {"KQ_SecurityOptions", 4, 16, false},    {"TpmOptions", 15, 4, false},
    {"PlatformSupport", 10, 39, false},      {"FactoryConfigFlags", 11, 26, true},
    {"SetupMiscMemFlags", 14, 5, false},     {"KQ_TAGS", 12, 324, false},
    {"SecurityMemFlags", 24, 10, false},     {"SetupMemFlags", 26, 4, false},
    {"TpmPolicy", 36, 1, false},             {"PwDisplay", 45, 2, false},
    {"KQ_Vantrel", 25, 12, false},           {"TheftRecoveryState", 22, 1, false},
    {"TheftRecoveryUserDisable", 23, 2, false}, {"IntelTechnologiesOptions", 34304, 32, false},
    {"SoftwareGuardTech", 34308, 8, false},  {"KQ_MbrSaveRestore", 27, 2, false},
    {"KQ_GptSaveRestore", 41, 2, false},     {"KQ_MbrGptRecoveryPolicy", 56, 1, false},
    {"A3521D6A", 60, 1, false},              {"FingerPrintReset", 31, 1, false},
    {"BlockSidAuthSetup", 49, 2, false},
};

// The first statement that is neither a variable store nor a default store counts as the start of
// the forms. A variable store met after it fails, while default stores may stand between the
// variable stores.
TEST(SecurityFormSet, DeclaresItsStoresInOrderBeforeTheForms) {
  std::vector<const model::VarStore *> stores;
  bool formSeen = false;
  for (const model::Statement &statement : Security().body) {
    if (const auto *store = std::get_if<model::VarStore>(&statement.node)) {
      EXPECT_FALSE(formSeen) << store->name;
      stores.push_back(store);
    } else if (!std::holds_alternative<model::DefaultStore>(statement.node)) {
      formSeen = true;
    }
  }
  // This has to stop the test on a mismatch, because the loop below indexes kStores by the number
  // of stores found.
  ASSERT_EQ(stores.size(), std::size(kStores));
  for (size_t i = 0; i < stores.size(); ++i) {
    const StoreCase &c = kStores[i];
    EXPECT_EQ(stores[i]->name, c.name) << i;
    EXPECT_EQ(stores[i]->id, c.id) << c.name;
    EXPECT_EQ(stores[i]->size, c.size) << c.name;
    EXPECT_EQ(setupcc::FormatGuid(stores[i]->guid), c.factory ? "20AB3EB1-3C8F-4A4C-B87E-372426066D97"
                                                               : "FB3B9ECE-4ABA-4933-B49D-B4D67D892351")
        << c.name;
  }
}

// ---------------------------------------------------------------------------
// The forms, item by item.
const char *const kNoAdmin = "SetupMiscMemFlags[1] == 0";
// These texts state when an item is hidden or grayed, not when it is offered. Hide(kAdmin) thus
// stands on the entries meant for a machine without an administrator password, and Hide(kNoAdmin)
// on those for a machine with one.
const char *const kAdmin = "SetupMiscMemFlags[1] == 1";
// Used with Gray: the entry is usable once SetupMiscMemFlags[0] is nonzero.
const char *const kLocked = "SetupMiscMemFlags[0] == 0";

// Entries that replace each other carry opposite hide conditions, so for flag values 0 and 1 one
// of the pair is shown. The two Permanent Disable lines do this over two bytes: with
// FactoryConfigFlags[2] = 1 and TheftRecoveryUserDisable[0] = 0, "Yes" fails its "both zero" test
// and is shown, while "No" is hidden by the first half of its "or". Changing one side of a pair
// without the other would show both lines or neither.
const Lines kPasswordSettings = {
    "subtitle \"Administrator Tools\"",
    Guarded("action 0x2027 \"Create BIOS Administrator Password\" interactive",
            {Hide(kAdmin), Gray("SetupMiscMemFlags[0] == 0 or PwDisplay[0] == 1")}),
    Guarded("action 0x2015 \"Change BIOS Administrator Password\" interactive",
            {Hide(kNoAdmin), Gray("SetupMiscMemFlags[0] == 0 or PwDisplay[0] == 1")}),
    Guarded("action 0x2028 \"Create POST Power-On Password\" interactive",
            {Hide("SetupMiscMemFlags[2] == 1"), Gray("PwDisplay[1] == 1")}),
    Guarded("action 0x2014 \"Change POST Power-On Password\" interactive",
            {Hide("SetupMiscMemFlags[2] == 0"), Gray("PwDisplay[1] == 1")}),
    Guarded("ref 0x0001 \"Password Policies\" -> 0x0002",
            {Gray("SetupMiscMemFlags[2] == 0 and SetupMiscMemFlags[1] == 0")}),
    Guarded("checkbox 0x0002 \"Fingerprint Reset on Reboot\" FingerPrintReset[0]",
            {Hide("SetupMiscMemFlags[3] == 0")}),
    "subtitle \"Security Configuration\"",
    Guarded("ref 0x0003 \"TPM Embedded Security\" -> 0x0003",
            {Gray(kLocked), Hide("PlatformSupport[24] == 0 or FactoryConfigFlags[4] == 1")}),
    Guarded("checkbox 0x0004 \"Physical Presence Interface\" A3521D6A[0]", {Gray(kLocked)}),
    Guarded("oneof 0x3012 \"Intel Software Guard Extensions (SGX)\" SoftwareGuardTech[1] "
            "{0 \"Disable\", 1 \"Enable\", 2 \"Software control\"} interactive reset-required",
            {Hide("SoftwareGuardTech[0] == 0"), Gray(kLocked)}),
    "subtitle \"Utilities\"",
    "ref 0x0005 \"Hard Drive Utilities\" -> 0x000C",
    "text \"   Absolute® Persistence Module Current State\"",
    Guarded("text \"      Activation Status : Active\"", {Hide("TheftRecoveryState[0] == 0")}),
    Guarded("text \"      Activation Status : Inactive\"", {Hide("TheftRecoveryState[0] == 1")}),
    Guarded("text \"      Absolute® Persistence Module Permanent Disable : Yes\"",
            {Hide("FactoryConfigFlags[2] == 0 and TheftRecoveryUserDisable[0] == 0")}),
    Guarded("text \"      Absolute® Persistence Module Permanent Disable : No\"",
            {Hide("FactoryConfigFlags[2] == 1 or TheftRecoveryUserDisable[0] == 1")}),
    Guarded("checkbox 0x0006 \"System Management Command\" KQ_SecurityOptions[10]", {Gray(kLocked)}),
    Guarded("ref 0x0007 \"Restore Security Settings to Factory Defaults\" -> 0x0007", {Hide(kAdmin)}),
    Guarded("action 0x201C \"Restore Security Settings to Factory Defaults\" interactive", {Hide(kNoAdmin)}),
};

// The minimum length takes two bytes of KQ_SecurityOptions, the switches one byte each. Byte 10 of
// that store belongs to a checkbox on the Password Settings form, so it does not appear here.
// Options are listed in package order, which is why the jumper question has 1 before 0.
const Lines kPasswordPolicies = {
    "numeric 0x0008 \"Password Minimum Length \" KQ_SecurityOptions[0..1] 4..32 step 1 default 8",
    "checkbox 0x0009 \"At least one symbol is required in Administrator and User passwords\" KQ_SecurityOptions[2]",
    "checkbox 0x000A \"At least one number is required in Administrator and User passwords\" KQ_SecurityOptions[3]",
    "checkbox 0x000B \"At least one upper case character is required in Administrator and User passwords\" "
    "KQ_SecurityOptions[4]",
    "checkbox 0x000C \"At least one lower case character is required in Administrator and User passwords\" "
    "KQ_SecurityOptions[5]",
    "checkbox 0x000D \"Are spaces allowed in Administrator and User passwords?\" KQ_SecurityOptions[6]",
    Guarded("oneof 0x000E \"Clear Password Jumper\" KQ_SecurityOptions[11] {1 \"Honor\", 0 \"Ignore\"}",
            {Hide("PlatformSupport[27] == 0")}),
    "checkbox 0x000F \"Prompt for Admin password on F9 (Boot Menu)\" KQ_SecurityOptions[12] interactive",
    "checkbox 0x0010 \"Prompt for Admin password on F11 (System Recovery)\" KQ_SecurityOptions[13] interactive",
    "checkbox 0x0011 \"Prompt for Admin password on F12 (Network Boot)\" KQ_SecurityOptions[14] interactive",
    "checkbox 0x0012 \"Prompt for Admin password on Capsule Update\" KQ_SecurityOptions[15] interactive",
};

// In the gray conditions "and" binds before "or". With SetupMiscMemFlags[0] = 1 and
// PlatformSupport[25] = 0, question 0x2016 is grayed while TpmOptions[0] is 1 but can be changed
// while it is 0: the platform byte blocks leaving the value 1, not reaching it. Question 0x2017
// follows the same pattern with TpmOptions[1] and needs SecurityMemFlags[0] as well.
const Lines kTpm = {
    "subtitle \"TPM Embedded Security\"",
    "text \"TPM Specification Version\" = 1126",
    Guarded("oneof 0x2016 \"TPM Device\" TpmOptions[0] {1 \"Available\" default, 0 \"Hidden\"} interactive",
            {Gray("SetupMiscMemFlags[0] == 0 or PlatformSupport[25] == 0 and TpmOptions[0] == 1")}),
    Guarded("checkbox 0x2017 \"TPM State\" TpmOptions[1] interactive",
            {Gray("SecurityMemFlags[0] == 0 or SetupMiscMemFlags[0] == 0 or "
                  "PlatformSupport[25] == 0 and TpmOptions[1] == 1")}),
    Guarded("oneof 0x2018 \"Clear TPM\" TpmOptions[2] {0 \"No\", 1 \"On next boot\"} interactive",
            {Gray("SecurityMemFlags[0] == 0 or SetupMiscMemFlags[0] == 0")}),
    Guarded("oneof 0x0013 \"TPM Activation Policy\" TpmPolicy[0] "
            "{0 \"F1 to Boot\", 1 \"Allow user to reject\", 2 \"No prompts\"}",
            {Gray(kLocked)}),
};

// Byte 1 of each save/restore store chooses between a checkbox and a note. At 0 the checkbox is
// hidden and the note appears, grayed by the very condition that reveals it; at 1 the note is
// hidden and the checkbox appears. The recovery policy looks at byte 0, the checkbox values, and
// is grayed while both are 0. The prompt of 0x0017 is left open here because the drive lock text
// test checks its string number.
const Lines kHardDriveUtilities = {
    "subtitle \"Hard Drive Utilities\"",
    Guarded("checkbox 0x0014 \"Save/Restore MBR of System Hard Drive\" KQ_MbrSaveRestore[0]",
            {Hide("KQ_MbrSaveRestore[1] == 0")}),
    Guarded("subtitle \"Save/Restore MBR of the system hard drive is only available with drives that have a "
            "Master Boot Record.\"",
            {Gray("KQ_MbrSaveRestore[1] == 0"), Hide("KQ_MbrSaveRestore[1] == 1")}),
    Guarded("checkbox 0x0015 \"Save/Restore GPT of System Hard Drive\" KQ_GptSaveRestore[0]",
            {Hide("KQ_GptSaveRestore[1] == 0")}),
    Guarded("subtitle \"Save/Restore GPT of the system hard drive is only available with drives that have a "
            "GUID Partition Table.\"",
            {Gray("KQ_GptSaveRestore[1] == 0"), Hide("KQ_GptSaveRestore[1] == 1")}),
    Guarded("oneof 0x0016 \"Boot Sector (MBR/GPT) Recovery Policy\" KQ_MbrGptRecoveryPolicy[0] "
            "{0 \"Local user control\" default, 1 \"Recover in event of corruption\"}",
            {Gray("KQ_GptSaveRestore[0] == 0 and KQ_MbrSaveRestore[0] == 0")}),
    std::string("ref 0x0017 ") + kAnyText + " -> 0x0008",
    "ref 0x0018 \"Secure Erase\" -> 0x000A",
    "checkbox 0x0019 \"Allow OPAL Hard Drive SID Authentication\" BlockSidAuthSetup[0]",
};

const Lines kRestoreDefaults = {
    "subtitle \"Are you sure you want to restore security settings to default?\"",
    "action 0x201D \"Yes\" interactive",
    "ref 0x001A \"No\" -> 0x0001",
};

// The numbers in the label lines are label numbers; label 0x000A is unrelated to the form with
// that id.
const Lines kSelectLockDrive = {"subtitle \"Select a Drive\"", "label 0x000A", "label 0xFFFF"};

// "Base": no drive with the security feature, a drive from another
// system, or a frozen security state.
const std::string kBase = "KQ_Vantrel[0] == 0 or KQ_Vantrel[10] == 1 or KQ_Vantrel[3] == 1 or KQ_Vantrel[2] == 1";
// Grays the password actions of the drive lock form. Like kBase it is a std::string, so that
// further conditions can be appended with +, and it has to be defined above kDriveLock, which
// reads it during initialization.
const std::string kLockedPasswords = "KQ_Vantrel[11] == 1 or KQ_Vantrel[9] == 1";
// The names from here to kAutomaticOn say when an item is shown, while the texts are hide
// conditions and so hold the opposite. This one hides its items unless both SetupMiscMemFlags[1]
// and KQ_Vantrel[10] are set.
const std::string kForeignWithAdmin = "SetupMiscMemFlags[1] == 0 or KQ_Vantrel[10] == 0";
const std::string kForeignWithoutAdmin = "SetupMiscMemFlags[1] == 1 or KQ_Vantrel[10] == 0";
// Hidden unless KQ_Vantrel[2] or KQ_Vantrel[3] is set. With bytes 0 and 2 at 1 and the rest 0, the
// first two terms are false and the last is "true and false", so the note is shown.
const std::string kFrozen =
    "KQ_Vantrel[10] == 1 or KQ_Vantrel[0] == 0 or KQ_Vantrel[3] == 0 and KQ_Vantrel[2] == 0";
// The leading "and" pair is one term of the "or" chain: either byte 9 or byte 11 must be set for
// the texts to show. With bytes 0 and 9 at 1 and the rest 0, no term holds and they appear.
const std::string kAutomaticOn =
    "KQ_Vantrel[11] == 0 and KQ_Vantrel[9] == 0 or KQ_Vantrel[10] == 1 or KQ_Vantrel[0] == 0 or KQ_Vantrel[3] == 1";

// Notes are named by string number through TextLine, one note by its wording, and the question
// prompts are left open with kAnyText, to be checked by number further down. Behind the shared
// kBase terms the password actions form two groups with opposite conditions. 0x2022 and 0x2021 are
// hidden when KQ_Vantrel[1] is 1 and byte 9 is 0; 0x2020, 0x201E and 0x201F are hidden when byte 1
// is 0 or byte 9 is 1. Of the second group, 0x2020 also needs byte 8 to be nonzero.
const Lines kDriveLock = {
    Guarded(TextLine(1049), {Hide(kForeignWithAdmin)}),
    Guarded(TextLine(1050), {Hide(kForeignWithAdmin)}),
    Guarded(TextLine(1051), {Hide(kForeignWithAdmin)}),
    Guarded("ref 0x301B \"Continue\" -> 0x0009 interactive", {Hide(kForeignWithAdmin)}),
    Guarded("ref 0x001B \"Cancel\" -> 0x0008", {Hide(kForeignWithAdmin)}),
    Guarded(TextLine(1055), {Hide(kForeignWithoutAdmin)}),
    Guarded(TextLine(1056), {Hide(kForeignWithoutAdmin)}),
    Guarded("text \"The hard drive's security state cannot be changed.\"", {Hide(kFrozen)}),
    Guarded(TextLine(1043), {Hide(kFrozen)}),
    Guarded(std::string("checkbox 0x2026 ") + kAnyText + " KQ_Vantrel[9] interactive",
            {Gray("SetupMiscMemFlags[1] == 0 or KQ_Vantrel[9] == 0 and KQ_Vantrel[1] == 1"),
             Hide("KQ_Vantrel[10] == 1 or KQ_Vantrel[0] == 0 or KQ_Vantrel[3] == 1 or KQ_Vantrel[2] == 1")}),
    Guarded(TextLine(1048), {Hide("SetupMiscMemFlags[1] == 1 or KQ_Vantrel[10] == 1 or KQ_Vantrel[0] == 0 or "
                                  "KQ_Vantrel[3] == 1 or KQ_Vantrel[1] == 1 or KQ_Vantrel[9] == 1")}),
    Guarded(TextLine(1054), {Hide("KQ_Vantrel[0] == 0 or KQ_Vantrel[10] == 1 or KQ_Vantrel[3] == 1 or "
                                  "KQ_Vantrel[9] == 1 or KQ_Vantrel[2] == 1 or KQ_Vantrel[1] == 0")}),
    Guarded(std::string("action 0x2022 ") + kAnyText + " interactive",
            {Gray(kLockedPasswords), Hide(kBase + " or KQ_Vantrel[1] == 1 and KQ_Vantrel[9] == 0")}),
    Guarded(std::string("action 0x2020 ") + kAnyText + " interactive",
            {Gray(kLockedPasswords),
             Hide(kBase + " or KQ_Vantrel[1] == 0 or KQ_Vantrel[9] == 1 or KQ_Vantrel[8] == 0")}),
    Guarded(std::string("action 0x2021 ") + kAnyText + " interactive",
            {Gray(kLockedPasswords), Hide(kBase + " or KQ_Vantrel[1] == 1 and KQ_Vantrel[9] == 0")}),
    Guarded(std::string("action 0x201E ") + kAnyText + " interactive",
            {Gray(kLockedPasswords), Hide(kBase + " or KQ_Vantrel[1] == 0 or KQ_Vantrel[9] == 1")}),
    Guarded(std::string("action 0x201F ") + kAnyText + " interactive",
            {Gray("KQ_Vantrel[9] == 1"), Hide(kBase + " or KQ_Vantrel[1] == 0 or KQ_Vantrel[9] == 1")}),
    Guarded(TextLine(1052), {Hide(kAutomaticOn)}),
    Guarded(TextLine(1053), {Hide(kAutomaticOn)}),
};

// The flag mirrors, in order from question 0x001C.
const char *const kMirrorBytes[] = {
    "KQ_Vantrel[0]",         "KQ_Vantrel[1]",         "KQ_Vantrel[2]",          "KQ_Vantrel[3]",
    "KQ_Vantrel[8]",         "KQ_Vantrel[10]",        "KQ_Vantrel[11]",         "SetupMiscMemFlags[0]",
    "SetupMiscMemFlags[1]",  "SetupMiscMemFlags[2]",  "SetupMiscMemFlags[3]",   "KQ_GptSaveRestore[1]",
    "KQ_MbrSaveRestore[1]",  "SecurityMemFlags[0]",   "PlatformSupport[24]",    "PlatformSupport[25]",
    "PlatformSupport[27]",   "TheftRecoveryUserDisable[0]", "FactoryConfigFlags[2]", "FactoryConfigFlags[4]",
    "TheftRecoveryState[0]", "SoftwareGuardTech[0]",  "PwDisplay[0]",           "PwDisplay[1]",
};

// Question ids follow from the position in kMirrorBytes: the 24 entries run from 0x001C to 0x0033.
// Inserting a byte anywhere but at the end shifts the expected id of each one after it.
Lines SelectEraseDrive() {
  Lines lines = {"subtitle \"Select a Drive\"", "label 0x0001", "label 0x0002"};
  uint16_t id = 0x001C;
  for (const char *byte : kMirrorBytes) {
    lines.push_back("mirror " + content_test::Hex4(id++) + " " + byte + " | disable true");
  }
  return lines;
}

struct FormCase {
  uint16_t formId;
  const char *title;  // nullptr: a drive lock text, checked by number below
  Lines lines;
};

// Prints the id alone, since the title may be null and the lines would flood the test output.
void PrintTo(const FormCase &c, std::ostream *os) { *os << content_test::Hex4(c.formId); }

// The rows copy the line lists while the program initializes, so the lists must be defined earlier
// in this same source file; order across source files is not guaranteed, and a list could be
// copied while still empty. The rows stand in package order, which puts 0x000C before 0x0007.
const FormCase kForms[] = {
    {0x0001, "Password Settings", kPasswordSettings},
    {0x0002, "Password Policies", kPasswordPolicies},
    {0x0003, "TPM Embedded Security", kTpm},
    {0x000C, "Hard Drive Utilities", kHardDriveUtilities},
    {0x0007, "Restore Security Settings to Factory Defaults", kRestoreDefaults},
    {0x0008, "Select a Drive", kSelectLockDrive},
    {0x0009, nullptr, kDriveLock},
    {0x000A, "Select a Drive", SelectEraseDrive()},
};

// The parameterized test below looks each form up by id, so a swapped or additional form would
// pass there. This test catches both, and the size check keeps the index within kForms.
TEST(SecurityFormSet, HoldsItsFormsInOrder) {
  const auto &forms = Lister().forms();
  ASSERT_EQ(forms.size(), std::size(kForms));
  for (size_t i = 0; i < forms.size(); ++i) EXPECT_EQ(forms[i].formId, kForms[i].formId) << i;
}

class SecurityForm : public testing::TestWithParam<FormCase> {};

// The lister's titles include their quotation marks, so the expected title is wrapped in them.
// Blank lines are dropped before the comparison, which is why the expected lists contain none. The
// null check has to be an ASSERT, as the pointer is used right after it.
TEST_P(SecurityForm, HoldsEveryItemWithItsConditions) {
  const FormCase &c = GetParam();
  const content_test::ListedForm *form = Lister().Find(c.formId);
  ASSERT_NE(form, nullptr);
  if (c.title != nullptr) EXPECT_EQ(form->title, std::string("\"") + c.title + "\"");
  content_test::ExpectLines(content_test::WithoutBlankLines(form->lines), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Forms, SecurityForm, testing::ValuesIn(kForms));

// ---------------------------------------------------------------------------
// The drive lock texts are strings 1031 to 1056: the notes of form 0x0009
// by their numbers, and the form's title, the entry that leads to it and
// the prompts of its questions, each a string of its own in that range.
TEST(SecurityFormSet, DriveLockTextsAreTheirStrings) {
  std::vector<uint16_t> notes;
  std::map<uint16_t, uint16_t> prompts;  // question id -> prompt
  uint16_t title = 0;
  // The form's title is not among the placed items collected below, so it is taken from the form
  // set's own statements.
  for (const model::Statement &statement : Security().body) {
    const auto *form = std::get_if<model::Form>(&statement.node);
    if (form != nullptr && form->formId == 0x0009) title = form->title;
  }
  // One pass gathers two things: the notes of form 0x0009 in package order, and the prompt of
  // every question in the form set, since 0x0017 stands on another form.
  for (const content_test::PlacedItem &item : content_test::ItemsOf(Security())) {
    const auto *text = std::get_if<model::Text>(&item.statement->node);
    if (text != nullptr && item.formId == 0x0009) notes.push_back(text->prompt);
    if (const model::QuestionHeader *question = content_test::QuestionOf(*item.statement)) {
      prompts[question->questionId] = question->prompt;
    }
  }
  ASSERT_EQ(notes.size(), 11u);
  // The 0 marks the note that kDriveLock already compares by its wording. The order is that of the
  // TextLine rows there, and the ASSERT above ensures one number for each note.
  const uint16_t numbered[] = {1049, 1050, 1051, 1055, 1056, 0, 1043, 1048, 1054, 1052, 1053};
  for (size_t i = 0; i < notes.size(); ++i) {
    if (numbered[i] != 0) EXPECT_EQ(notes[i], numbered[i]) << i;
  }
  // The title and the seven prompts go into a set, so a size of 8 proves that no two share a
  // string. An id missing from the map yields 0 through operator[], which the lower bound of 1031
  // then rejects. The last check in the loop makes sure that none of them reuses the number of a
  // note.
  std::set<uint16_t> own = {title};
  for (uint16_t id : {0x0017, 0x2026, 0x2022, 0x2020, 0x2021, 0x201E, 0x201F}) own.insert(prompts[id]);
  EXPECT_EQ(own.size(), 8u);
  for (uint16_t id : own) {
    EXPECT_GE(id, 1031);
    EXPECT_LE(id, 1056);
    EXPECT_EQ(std::count(std::begin(numbered), std::end(numbered), id), 0) << id;
  }
}

// ---------------------------------------------------------------------------
// Questions with the callback flag: the rows of the handler table and the
// other interactive questions, and no other.
TEST(SecurityFormSet, ExactlyTheInteractiveQuestionsCallBack) {
  // Comparing whole sets reports a question that lost the callback flag as well as one that gained
  // it.
  const std::set<uint16_t> expected = {0x2014, 0x2015, 0x201C, 0x201D, 0x2027, 0x2028,  // handler table
                                       0x3012, 0x000F, 0x0010, 0x0011, 0x0012, 0x2016, 0x2017, 0x2018,
                                       0x301B, 0x2026, 0x2022, 0x2020, 0x2021, 0x201E, 0x201F};
  std::set<uint16_t> interactive;
  std::set<uint16_t> resetRequired;
  for (const content_test::PlacedItem &item : content_test::ItemsOf(Security())) {
    const model::QuestionHeader *question = content_test::QuestionOf(*item.statement);
    if (question == nullptr) continue;
    if (question->flags & 0x04) interactive.insert(question->questionId);
    if (question->flags & 0x10) resetRequired.insert(question->questionId);
    // 0x14 is 0x04 and 0x10 together, the two flags collected above. Any other bit fails, so a
    // question given a new kind of flag needs this mask widened.
    EXPECT_EQ(question->flags & ~0x14, 0) << content_test::Hex4(question->questionId);
  }
  EXPECT_EQ(interactive, expected);
  EXPECT_EQ(resetRequired, std::set<uint16_t>{0x3012});
}

struct HelpCase {
  uint16_t questionId;
  uint16_t help;
};

// Helps that the description numbers or quotes.
TEST(SecurityFormSet, NamedHelpsStandOnTheirQuestions) {
  const auto &texts = content_test::EnglishTexts();
  // This help is known by its wording, so its string number is looked up in the texts instead of
  // being written down. The ASSERT has to come before the result is dereferenced in the table of
  // cases.
  auto jumperHelp = std::find_if(texts.begin(), texts.end(), [](const auto &entry) {
    return entry.second == u"Are Clear Password Jumper Honored?";
  });
  ASSERT_NE(jumperHelp, texts.end());
  const HelpCase cases[] = {{0x2027, 733}, {0x0004, 1096}, {0x000E, jumperHelp->first}};
  for (const HelpCase &c : cases) {
    // Without this flag, a question missing from the form set would run no comparison at all and
    // the test would pass.
    bool found = false;
    for (const content_test::PlacedItem &item : content_test::ItemsOf(Security())) {
      const model::QuestionHeader *question = content_test::QuestionOf(*item.statement);
      if (question == nullptr || question->questionId != c.questionId) continue;
      EXPECT_EQ(question->help, c.help) << content_test::Hex4(c.questionId);
      found = true;
    }
    EXPECT_TRUE(found) << content_test::Hex4(c.questionId);
  }
}

// Each mirror is a hidden UINT8 numeric over the whole byte: no prompt or
// help, unsigned decimal, 0..255, no default; all stand at the end of form
// 0x000A inside one disable-if TRUE.
TEST(SecurityFormSet, MirrorsAreHiddenWholeByteNumerics) {
  size_t mirrors = 0;
  for (const content_test::PlacedItem &item : content_test::ItemsOf(Security())) {
    const auto *numeric = std::get_if<model::Numeric>(&item.statement->node);
    // A prompt of 0 is what identifies a mirror. The password length numeric has a prompt and is
    // skipped; a promptless numeric on another form would be taken for a mirror and fail the form
    // check.
    if (numeric == nullptr || numeric->range.question.prompt != 0) continue;
    ++mirrors;
    EXPECT_EQ(item.formId, 0x000A);
    EXPECT_EQ(numeric->range.question.help, 0);
    EXPECT_EQ(numeric->range.question.flags, 0);
    EXPECT_EQ(numeric->range.flags, 0x10);
    EXPECT_EQ(numeric->range.minimum, 0u);
    EXPECT_EQ(numeric->range.maximum, 255u);
    EXPECT_TRUE(numeric->defaults.empty());
    // Exactly one enclosing condition is required, and the ASSERT protects the two accesses to its
    // first element.
    ASSERT_EQ(item.conditions.size(), 1u);
    EXPECT_EQ(item.conditions[0]->kind, model::Condition::Kind::DisableIf);
    EXPECT_EQ(item.conditions[0]->expr.kind, model::Expr::Kind::True);
  }
  // Guards against a loop that matched nothing: without the count, a form set with no mirrors
  // would pass.
  EXPECT_EQ(mirrors, std::size(kMirrorBytes));
}

// Where a question has a default, the standard default store agrees with
// the default flag: the flagged option's value, 1 for a checkbox that is
// on by default.
TEST(SecurityFormSet, DefaultsAgreeWithTheirFlags) {
  // For each one-of, the values of the flagged options must equal the stored defaults, in the same
  // order. Question 0x2016 gives {1} on both sides and 0x0016 gives {0}; a one-of without a
  // default compares two empty lists and passes. A flag without a stored default, or the reverse,
  // fails.
  for (const content_test::PlacedItem &item : content_test::ItemsOf(Security())) {
    if (const auto *oneOf = std::get_if<model::OneOf>(&item.statement->node)) {
      std::vector<uint64_t> flagged;
      for (const model::Option &option : oneOf->options) {
        // Here 0x10 is a bit of the option's flags. It is unrelated to the same bit in a
        // question's flags, which marks a required reset.
        if (option.flags & 0x10) flagged.push_back(option.value.number);
      }
      std::vector<uint64_t> stored;
      for (const model::Default &value : oneOf->defaults) {
        EXPECT_EQ(value.defaultId, 0);
        stored.push_back(value.value.number);
      }
      EXPECT_EQ(stored, flagged) << content_test::Hex4(oneOf->range.question.questionId);
    }
  }
}

// ---------------------------------------------------------------------------
// What the browser shows, for the cases that only the conditions'
// placement decides.
bool Has(const Lines &shown, const std::string &start) {
  // Searching backwards from position 0 can match only at the start of the line, so this is a
  // prefix test. A grayed entry's line starts with "grayed ", so a plain item start matches just
  // the usable entry. The tests below rely on this difference.
  return std::any_of(shown.begin(), shown.end(), [&](const std::string &line) { return line.rfind(start, 0) == 0; });
}

TEST(SecurityFormSet, AdministratorPasswordSelectsCreateOrChangeAndTheRestorePath) {
  // Bytes not given here count as 0. SetupMiscMemFlags[0] is set because at 0 it grays the
  // administrator entries, and their lines would then no longer start with "action".
  Lines without = Lister().Shown(0x0001, {{"SetupMiscMemFlags[0]", 1}});
  EXPECT_TRUE(Has(without, "action 0x2027"));
  EXPECT_FALSE(Has(without, "action 0x2015"));
  EXPECT_TRUE(Has(without, "ref 0x0007 \"Restore Security Settings to Factory Defaults\" -> 0x0007"));
  EXPECT_FALSE(Has(without, "action 0x201C"));

  // Setting byte 1 as well turns all four results around: the create entry and the reference to
  // form 0x0007 disappear, and the change entry and the direct restore action take their places.
  Lines with = Lister().Shown(0x0001, {{"SetupMiscMemFlags[0]", 1}, {"SetupMiscMemFlags[1]", 1}});
  EXPECT_FALSE(Has(with, "action 0x2027"));
  EXPECT_TRUE(Has(with, "action 0x2015"));
  EXPECT_FALSE(Has(with, "ref 0x0007"));
  EXPECT_TRUE(Has(with, "action 0x201C \"Restore Security Settings to Factory Defaults\""));
}

struct GrayCase {
  const char *name;
  Values values;
  std::vector<std::string> grayed;   // item starts expected grayed
  std::vector<std::string> usable;   // item starts expected shown, not grayed
};

void PrintTo(const GrayCase &c, std::ostream *os) { *os << c.name; }

// Each row sets just the bytes that decide its outcome. In the row for the change power-on entry,
// SetupMiscMemFlags[2] = 1 lifts the hide condition of 0x2014 and PwDisplay[1] = 1 grays it,
// whereas SetupMiscMemFlags[0] stays 0 without a say in the matter. In the start row everything is
// 0: the entries tied to SetupMiscMemFlags[0] are grayed, and 0x2028, which does not look at it,
// remains usable.
const GrayCase kGrayCases[] = {
    {"PwDisplay[0] grays both administrator entries despite allowed changes",
     {{"SetupMiscMemFlags[0]", 1}, {"PwDisplay[0]", 1}},
     {"action 0x2027"},
     {"action 0x2028"}},
    {"PwDisplay[0] grays the change entry too",
     {{"SetupMiscMemFlags[0]", 1}, {"SetupMiscMemFlags[1]", 1}, {"PwDisplay[0]", 1}},
     {"action 0x2015"},
     {}},
    {"PwDisplay[1] grays the power-on entries whatever SetupMiscMemFlags[0]",
     {{"SetupMiscMemFlags[0]", 1}, {"PwDisplay[1]", 1}},
     {"action 0x2028"},
     {"action 0x2027"}},
    {"PwDisplay[1] grays the change power-on entry",
     {{"SetupMiscMemFlags[2]", 1}, {"PwDisplay[1]", 1}},
     {"action 0x2014"},
     {}},
    {"at start only the power-on entry stays usable",
     {},
     {"action 0x2027", "ref 0x0001", "ref 0x0003", "checkbox 0x0004", "checkbox 0x0006"},
     {"action 0x2028"}},
    {"policies grayed until a password exists", {{"SetupMiscMemFlags[0]", 1}}, {"ref 0x0001"}, {}},
    {"policies usable with a power-on password", {{"SetupMiscMemFlags[2]", 1}}, {}, {"ref 0x0001"}},
    {"policies usable with an administrator password", {{"SetupMiscMemFlags[1]", 1}}, {}, {"ref 0x0001"}},
};

class SecurityGrayOut : public testing::TestWithParam<GrayCase> {};

TEST_P(SecurityGrayOut, GraysExactlyTheseEntries) {
  const GrayCase &c = GetParam();
  Values values = c.values;
  // At 0 this byte hides reference 0x0003 altogether, and the start row, which expects it grayed,
  // would not find it. emplace leaves an existing entry alone, so a case could still set its own
  // value.
  values.emplace("PlatformSupport[24]", 1);  // show the TPM ref
  Lines shown = Lister().Shown(0x0001, values);
  for (const std::string &item : c.grayed) EXPECT_TRUE(Has(shown, "grayed " + item)) << item;
  // Requiring the line to start with the item itself also proves that the entry is not grayed.
  for (const std::string &item : c.usable) EXPECT_TRUE(Has(shown, item)) << item;
}

INSTANTIATE_TEST_SUITE_P(Cases, SecurityGrayOut, testing::ValuesIn(kGrayCases));

TEST(SecurityFormSet, PolicyQuestionsCarryNoGrayOut) {
  // The platform byte reveals the jumper question, the one conditional item on this form. Without
  // it 10 lines would be shown instead of 11.
  Lines shown = Lister().Shown(0x0002, {{"PlatformSupport[27]", 1}});
  EXPECT_EQ(shown.size(), 11u);
  for (const std::string &line : shown) EXPECT_EQ(line.rfind("grayed ", 0), std::string::npos) << line;
}

// Absence has to be tested against both forms of the line. A negated Has alone would also succeed
// for an entry that is shown but grayed.
bool Visible(const Lines &shown, const std::string &item) { return Has(shown, item) || Has(shown, "grayed " + item); }

// The first two checks differ only in SetupMiscMemFlags[0], which decides between grayed and
// usable. The last two hide the reference by either half of its "or": the factory byte at 1, or
// the platform byte at 0.
TEST(SecurityFormSet, TpmRefNeedsThePlatformAndNoFactoryHide) {
  EXPECT_TRUE(Has(Lister().Shown(0x0001, {{"PlatformSupport[24]", 1}}), "grayed ref 0x0003"));
  EXPECT_TRUE(Has(Lister().Shown(0x0001, {{"PlatformSupport[24]", 1}, {"SetupMiscMemFlags[0]", 1}}), "ref 0x0003"));
  EXPECT_FALSE(Visible(Lister().Shown(0x0001, {{"PlatformSupport[24]", 1}, {"FactoryConfigFlags[4]", 1}}), "ref 0x0003"));
  EXPECT_FALSE(Visible(Lister().Shown(0x0001, {}), "ref 0x0003"));
}

TEST(SecurityFormSet, ShownTpmCannotBeHiddenWhereThePlatformForbidsIt) {
  // Both memory flags are set so that the platform rule is the one remaining reason for graying.
  // With either at 0, question 0x2017 would be grayed whatever the platform byte says.
  Values base = {{"SetupMiscMemFlags[0]", 1}, {"SecurityMemFlags[0]", 1}};
  auto with = [&base](std::initializer_list<std::pair<const std::string, uint64_t>> more) {
    Values values = base;
    // Assignment replaces a value already in the base, unlike emplace, and works on a copy, so the
    // calls do not influence each other.
    for (const auto &entry : more) values[entry.first] = entry.second;
    return Lister().Shown(0x0003, values);
  };
  EXPECT_TRUE(Has(with({{"TpmOptions[0]", 1}}), "grayed oneof 0x2016"));
  EXPECT_TRUE(Has(with({{"TpmOptions[0]", 1}, {"PlatformSupport[25]", 1}}), "oneof 0x2016"));
  // PlatformSupport[25] is still 0 here, yet the question is usable: a TPM that is already hidden
  // may be made available again.
  EXPECT_TRUE(Has(with({{"TpmOptions[0]", 0}}), "oneof 0x2016"));
  EXPECT_TRUE(Has(with({{"TpmOptions[1]", 1}}), "grayed checkbox 0x2017"));
  EXPECT_TRUE(Has(with({{"TpmOptions[1]", 1}, {"PlatformSupport[25]", 1}}), "checkbox 0x2017"));
}

TEST(SecurityFormSet, MissingPartitionTableReplacesItsCheckboxByAGrayedNote) {
  // The MBR byte is left out and so counts as 0, which hides checkbox 0x0014 and reveals its
  // grayed note. The GPT byte at 1 gives the opposite result for 0x0015, showing that the two
  // pairs do not affect each other.
  Lines none = Lister().Shown(0x000C, {{"KQ_GptSaveRestore[1]", 1}});
  EXPECT_FALSE(Has(none, "checkbox 0x0014"));
  EXPECT_TRUE(Has(none, "grayed subtitle \"Save/Restore MBR of the system hard drive"));
  EXPECT_TRUE(Has(none, "checkbox 0x0015"));
  EXPECT_FALSE(Has(none, "grayed subtitle \"Save/Restore GPT"));
  Lines both = Lister().Shown(0x000C, {{"KQ_MbrSaveRestore[1]", 1}, {"KQ_GptSaveRestore[1]", 1}});
  EXPECT_TRUE(Has(both, "checkbox 0x0014"));
  EXPECT_FALSE(Has(both, "grayed subtitle \"Save/Restore MBR"));
}

// A fresh drive with the security feature, without drive lock, on a
// machine with an administrator password: automatic drive lock and the
// two entries that set a password are offered.
TEST(SecurityFormSet, FreshDriveOffersAutomaticLockAndPasswordSetting) {
  // With KQ_Vantrel[0] at 1 and the other bytes of that store at 0, no term of kBase holds.
  // KQ_Vantrel[1] at 0 keeps 0x2022 and 0x2021 and hides 0x2020, 0x201E and 0x201F. KQ_Vantrel[10]
  // at 0 hides both references, and the administrator flag keeps 0x2026 from being grayed.
  Lines shown = Lister().Shown(0x0009, {{"SetupMiscMemFlags[1]", 1}, {"KQ_Vantrel[0]", 1}});
  std::vector<std::string> questions;
  for (const std::string &line : shown) {
    // Drops the notes and cuts each other line at its second space, leaving kind and id, such as
    // "checkbox 0x2026", so the open prompts do not matter. A grayed entry would be cut to "grayed
    // checkbox" and fail the comparison, so the test also proves that the three are usable.
    if (line.rfind("text", 0) != 0) questions.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
  }
  EXPECT_EQ(questions, (std::vector<std::string>{"checkbox 0x2026", "action 0x2022", "action 0x2021"}));
}

}  // namespace
