// setupsim --dump-forms on package lists built here rather than by the
// driver: a small form set whose listing is known line for line, and the
// faults a driver should never publish (a form package the decoder
// refuses, a broken en-US string package, a missing list), which must be
// reported with where they sit.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "content/compiler/FormEncoder.h"
#include "content/compiler/StringEncoder.h"
#include "emulator/hii/HiiDatabase.h"
#include "emulator/program/FormDump.h"
#include "emulator/support/Hex.h"
#include "platform/HiiPackage.h"
#include "platform/SetupProtocols.h"

namespace {

namespace model = setupcc::model;
using Bytes = std::vector<UINT8>;

constexpr UINT16 kAlpha = 1;
// No statement of the form set declares kNoSuchQuestion, so a test of it cannot be tied to a place
// in a store.
constexpr UINT16 kLevel = 0x0011, kEnabled = 0x0012, kTimeout = 0x0013, kMore = 0x0002, kNoSuchQuestion = 0x7777;

// Copies the GUID in its memory layout, so the model holds the same 16 bytes as the EFI_GUID.
setupcc::Guid ModelGuid(const EFI_GUID &Guid) {
  setupcc::Guid Out;
  std::memcpy(Out.bytes.data(), &Guid, sizeof(Guid));
  return Out;
}

// The parse result is dereferenced at once, so the literal has to stay a well-formed GUID.
setupcc::Guid StoreGuid() { return *setupcc::ParseGuid("FB3B9ECE-4ABA-4933-B49D-B4D67D892351"); }
setupcc::Guid ClassGuid() { return *setupcc::ParseGuid("940591D7-BF74-4A56-AFAC-F7A02BEAE023"); }

// Binds the question to the Alpha store; one without storage, like the ref below, needs its header
// written out in full.
model::QuestionHeader Question(UINT16 Id, UINT16 Prompt, UINT16 Offset, UINT8 Flags = 0) {
  return model::QuestionHeader{Prompt, 0, Id, kAlpha, Offset, Flags};
}

model::Expr Test(UINT16 Id, UINT16 Value) { return model::Expr{model::Expr::Kind::EqIdVal, Id, Value, {}}; }
// Builds an inner node or a constant such as TRUE; id and value stay zero because only Test's
// comparison uses them.
model::Expr Op(model::Expr::Kind Kind, std::vector<model::Expr> Operands = {}) {
  return model::Expr{Kind, 0, 0, std::move(Operands)};
}
model::Statement If(model::Condition::Kind Kind, model::Expr Expr, std::vector<model::Statement> Body) {
  return {model::Condition{Kind, std::move(Expr), std::move(Body)}};
}

// One form: a one-of, a checkbox under a gray-out whose expression needs
// parentheses both ways, a UINT16 numeric under a test of a question that
// does not exist, a text whose string is missing, a ref and a label.
model::FormSet SampleFormSet() {
  using E = model::Expr::Kind;
  // The second brace group holds size, minimum 0, maximum 1 and step 1; options are appended
  // afterwards because their order is the listing's order.
  model::OneOf Level{{Question(kLevel, 2, 0, EFI_IFR_FLAG_CALLBACK), EFI_IFR_NUMERIC_SIZE_1, 0, 1, 1}, {}, {}};
  Level.options.push_back({3, 0, {EFI_IFR_TYPE_NUM_SIZE_8, 0}});
  Level.options.push_back({4, EFI_IFR_OPTION_DEFAULT, {EFI_IFR_TYPE_NUM_SIZE_8, 1}});
  model::CheckBox Enabled{Question(kEnabled, 5, 2, EFI_IFR_FLAG_RESET_REQUIRED), EFI_IFR_CHECKBOX_DEFAULT, {}};
  // Offset 3 with a two-byte size gives Alpha[3..4]. The default 30 carries its own value type,
  // which has to agree with that width.
  model::Numeric Timeout{
      {Question(kTimeout, 6, 3), EFI_IFR_NUMERIC_SIZE_2 | EFI_IFR_DISPLAY_UINT_DEC, 1, 1000, 1},
      {{EFI_HII_DEFAULT_CLASS_STANDARD, {EFI_IFR_TYPE_NUM_SIZE_16, 30}}}};

  model::Form Form{1, 1, {}};
  Form.body.push_back({Level});
  // The OR sits under an AND and the inner AND under a NOT, so both need parentheses while the
  // outermost AND gets none. The expression also tests kTimeout before its numeric appears, so the
  // dump has to know bindings from further down the form set to print Alpha[3..4].
  Form.body.push_back(If(model::Condition::Kind::GrayOutIf,
                         Op(E::And, {Op(E::Or, {Test(kLevel, 0), Test(kLevel, 2)}),
                                     Op(E::Not, {Op(E::And, {Test(kTimeout, 5), Op(E::True)})})}),
                         {{Enabled}}));
  // With no binding to name, the listing falls back to the question id: "question 0x7777 == 1".
  Form.body.push_back(If(model::Condition::Kind::SuppressIf, Test(kNoSuchQuestion, 1), {{Timeout}}));
  Form.body.push_back({model::Text{8, 0, 0}});
  // The target, form 2, does not exist in this form set; the listing shows its number all the same
  // and reports no fault.
  Form.body.push_back({model::Ref{model::QuestionHeader{7, 0, kMore, 0, model::kNoStorageOffset, 0}, 2}});
  Form.body.push_back({model::Label{0x000A}});

  model::FormSet Set;
  Set.guid = ModelGuid(gMainFormSetGuid);
  Set.title = 1;
  Set.classGuids.push_back(ClassGuid());
  Set.classValue = 0x00C1;
  Set.body.push_back({model::DefaultStore{0, EFI_HII_DEFAULT_CLASS_STANDARD}});
  // The id has to equal the store id in Question, since the listing takes the name in "Alpha[0]"
  // from this store.
  Set.body.push_back({model::VarStore{StoreGuid(), kAlpha, 6, "Alpha"}});
  Set.body.push_back({Form});
  return Set;
}

// Ids 1 to 7; 8 is left undefined.
Bytes EnglishStrings() {
  setupcc::StringPackage Strings;
  Strings.language = "en-US";
  // String 7 contains quotation marks so that the listing has to escape them.
  Strings.strings = {{1, u"Test Set"}, {2, u"Level"}, {3, u"Off"},           {4, u"On"},
                     {5, u"Enabled"},  {6, u"Timeout"}, {7, u"More \"stuff\""}};
  return setupcc::EncodeStringPackage(Strings);
}

// Reserves a zeroed header first and fills it in last, because the total length is known only once
// the packages and the end package are in place.
Bytes PackageList(const EFI_GUID &Guid, const std::vector<Bytes> &Packages) {
  Bytes List(sizeof(EFI_HII_PACKAGE_LIST_HEADER), 0);
  for (const Bytes &Package : Packages) {
    List.insert(List.end(), Package.begin(), Package.end());
  }
  // The end package is a bare four-byte header: a 24-bit little-endian length of 4, then the type.
  List.insert(List.end(), {0x04, 0x00, 0x00, EFI_HII_PACKAGE_END});
  // The length counts the 20-byte list header and the end package too, so a list without packages
  // would be 24 bytes long.
  EFI_HII_PACKAGE_LIST_HEADER Header{Guid, static_cast<UINT32>(List.size())};
  std::memcpy(List.data(), &Header, sizeof(Header));
  return List;
}

// The offset of the first opcode Code in a form package, found by walking
// the opcode headers.
size_t FirstOpcode(const Bytes &Package, UINT8 Code) {
  // The low seven bits of an opcode's second byte are its length and the top bit opens a scope,
  // hence the mask. The walk relies on these lengths, so run it on the encoder's output before
  // changing any byte.
  for (size_t Offset = sizeof(EFI_HII_PACKAGE_HEADER); Offset + 1 < Package.size();
       Offset += Package[Offset + 1] & 0x7F) {
    if (Package[Offset] == Code) {
      return Offset;
    }
  }
  // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
  // and the walk ends with offset 0.
  ADD_FAILURE() << "no opcode " << int(Code);
  return 0;
}

std::string Hex4(size_t Value) { return emu::HexNumber(Value, 4); }

class SetupsimFormDump : public ::testing::Test {
 protected:
  // A failed ASSERT returns from Register alone; the calling test body carries on.
  void Register(const EFI_GUID &Guid, const std::vector<Bytes> &Packages) {
    Bytes List = PackageList(Guid, Packages);
    EFI_HII_HANDLE Handle = nullptr;
    ASSERT_EQ(EFI_SUCCESS, Database_.NewPackageList(reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(List.data()),
                                                    nullptr, &Handle));
  }

  // Empties the listing and the faults first, so both describe just the latest call.
  setupsim::FormDumpResult Dump(const std::string &Target) {
    Out_.str("");
    Faults_.clear();
    return setupsim::PrintFormDump(Database_, Target, Out_, Faults_);
  }

  emu::HiiDatabase Database_;
  std::ostringstream Out_;
  std::vector<std::string> Faults_;
};

TEST_F(SetupsimFormDump, ListsEveryOpcodeIndentedByScopeWithTextsBindingsAndConditions) {
  const Bytes Strings = EnglishStrings();
  const Bytes Forms = setupcc::EncodeFormPackage(SampleFormSet());
  Register(gMainFormSetGuid, {Strings, Forms});

  ASSERT_EQ(setupsim::FormDumpResult::Printed, Dump("main"));  // names match without regard to case
  EXPECT_TRUE(Faults_.empty());
  // The form package follows the strings, so its place in the list is the list header's size plus
  // the string package's size.
  const std::string FormsAt = Hex4(sizeof(EFI_HII_PACKAGE_LIST_HEADER) + Strings.size());
  // Offsets and sizes are computed from the encoded packages, while the tree is literal. Each open
  // scope indents by two spaces, which puts the numeric's default below the numeric and that below
  // its suppressif.
  EXPECT_EQ("# Main: package list 4D2B0B66-3C1E-4115-B810-30EF8669EB08, form package at " + FormsAt +
                " of the exported list, " + std::to_string(Forms.size()) + " bytes\n"
                "formset 4D2B0B66-3C1E-4115-B810-30EF8669EB08 #1 \"Test Set\" classguid "
                "940591D7-BF74-4A56-AFAC-F7A02BEAE023\n"
                "  class 0x00C1\n"
                "  defaultstore 0x0000 standard #0\n"
                "  varstore 0x0001 Alpha size 6 guid FB3B9ECE-4ABA-4933-B49D-B4D67D892351\n"
                "  form 0x0001 #1 \"Test Set\"\n"
                "    oneof 0x0011 #2 \"Level\" Alpha[0] width 1 callback\n"
                "      option 0 #3 \"Off\"\n"
                "      option 1 #4 \"On\" default\n"
                "    grayoutif (Alpha[0] == 0 OR Alpha[0] == 2) AND NOT (Alpha[3..4] == 5 AND TRUE)\n"
                "      checkbox 0x0012 #5 \"Enabled\" Alpha[2] width 1 default-on reset-required\n"
                "    suppressif question 0x7777 == 1\n"
                "      numeric 0x0013 #6 \"Timeout\" Alpha[3] width 2 1..1000 step 1 unsigned\n"
                "        default 30 standard\n"
                "    text #8 (no en-US string)\n"
                "    ref 0x0002 #7 \"More \\\"stuff\\\"\" -> form 0x0002\n"
                "    label 0x000A\n",
            Out_.str());
}

TEST_F(SetupsimFormDump, AFormPackageTheDecoderRefusesIsReportedAtItsOffset) {
  const Bytes Strings = EnglishStrings();
  Bytes Forms = setupcc::EncodeFormPackage(SampleFormSet());
  // The gray-out's first test becomes an AND that keeps the test's length.
  const size_t Broken = FirstOpcode(Forms, EFI_IFR_EQ_ID_VAL_OP);
  // Only the opcode byte changes. The length byte still says 6 (two bytes of header, two of id,
  // two of value), where an AND takes 2, and the offsets after it stay as they were.
  Forms[Broken] = EFI_IFR_AND_OP;
  Register(gMainFormSetGuid, {Strings, Forms});

  EXPECT_EQ(setupsim::FormDumpResult::Faulty, Dump("Main"));
  ASSERT_EQ(1u, Faults_.size());
  // The fault gives the same spot twice: counted from the start of the form package, and from the
  // start of the list, which adds the list header and the strings before it.
  EXPECT_EQ("the Main form package is malformed at offset " + Hex4(Broken) + " of the form package (" +
                Hex4(sizeof(EFI_HII_PACKAGE_LIST_HEADER) + Strings.size() + Broken) +
                " of the exported list): opcode 0x15 is 6 bytes long, not 2",
            Faults_[0]);
  // A refused package must leave no partial tree in the listing.
  EXPECT_EQ(std::string::npos, Out_.str().find("formset")) << Out_.str();
}

TEST_F(SetupsimFormDump, ABrokenEnglishStringPackageIsReportedAndTheFormsKeepTheirIds) {
  Bytes Strings = EnglishStrings();
  // Block type 0x05 is no string block; it takes the END block's place.
  ASSERT_EQ(EFI_HII_SIBT_END, Strings.back());
  // The END block is a single byte, so it is the package's last one.
  const size_t Broken = Strings.size() - 1;
  Strings.back() = 0x05;
  Register(gMainFormSetGuid, {setupcc::EncodeFormPackage(SampleFormSet()), Strings});
  // The forms come first in this list, so their encoded size decides where the strings begin.
  const size_t StringsAt =
      sizeof(EFI_HII_PACKAGE_LIST_HEADER) + setupcc::EncodeFormPackage(SampleFormSet()).size();

  EXPECT_EQ(setupsim::FormDumpResult::Faulty, Dump("Main"));
  ASSERT_EQ(1u, Faults_.size());
  EXPECT_EQ("the Main en-US string package is malformed at offset " + Hex4(Broken) + " of the string package (" +
                Hex4(StringsAt + Broken) + " of the exported list): unsupported string block type 5",
            Faults_[0]);
  // String 2 stands before the broken block, yet its text is not used: the prompt shows as "#2"
  // alone.
  EXPECT_NE(std::string::npos, Out_.str().find("\n    oneof 0x0011 #2 Alpha[0] width 1 callback\n")) << Out_.str();
}

TEST_F(SetupsimFormDump, AListWithoutEnglishStringsIsAFault) {
  // The list does have a string package, so the fault has to come from the language and not from a
  // lack of strings.
  setupcc::StringPackage French;
  French.language = "fr-FR";
  French.strings = {{1, u"Ensemble"}};
  Register(gMainFormSetGuid, {setupcc::EncodeFormPackage(SampleFormSet()), setupcc::EncodeStringPackage(French)});

  EXPECT_EQ(setupsim::FormDumpResult::Faulty, Dump("Main"));
  ASSERT_EQ(1u, Faults_.size());
  EXPECT_EQ("the Main package list has no en-US string package", Faults_[0]);
  // The title keeps its id, and the French text does not stand in for it.
  EXPECT_NE(std::string::npos, Out_.str().find("\n  form 0x0001 #1\n")) << Out_.str();
}

TEST_F(SetupsimFormDump, EveryFormSetThatIsMissingIsNamedAndThePresentOnesStillPrinted) {
  // The form set's own GUID changes along with the list's, so the two agree as they do for Main.
  model::FormSet Drivers = SampleFormSet();
  Drivers.guid = ModelGuid(gUefiDriversFormSetGuid);
  Register(gUefiDriversFormSetGuid, {EnglishStrings(), setupcc::EncodeFormPackage(Drivers)});

  // An empty target asks for all four form sets. One is printed, but the three missing ones still
  // make the result Faulty.
  EXPECT_EQ(setupsim::FormDumpResult::Faulty, Dump(""));
  EXPECT_EQ((std::vector<std::string>{"the driver published no Main package list",
                                      "the driver published no Security package list",
                                      "the driver published no Advanced package list"}),
            Faults_);
  EXPECT_NE(std::string::npos, Out_.str().find("# UEFI Drivers: package list 23D6D0FE-1F6F-4260-8AE2-5E97BF09B0C9"))
      << Out_.str();
  // The added newline lets the search match a form set on the very first line while still counting
  // line starts only.
  const std::string Printed = "\n" + Out_.str();
  size_t FormSets = 0;
  for (size_t At = Printed.find("\nformset "); At != std::string::npos; At = Printed.find("\nformset ", At + 1)) {
    FormSets++;
  }
  EXPECT_EQ(1u, FormSets) << Out_.str();
}

TEST_F(SetupsimFormDump, TargetsAreTheFourFormSets) {
  for (const char *Name : {"Main", "Security", "Advanced", "UEFI Drivers", "uefi drivers", "ADVANCED"}) {
    EXPECT_TRUE(setupsim::IsFormDumpTarget(Name)) << Name;
  }
  // Names have to match whole: neither the prefix "UEFI" nor "Main" with a trailing space is
  // accepted. The empty string is no target name either, although PrintFormDump takes it.
  for (const char *Name : {"", "strings", "info", "UEFI", "Main "}) {
    EXPECT_FALSE(setupsim::IsFormDumpTarget(Name)) << Name;
  }
  EXPECT_EQ("Main, Security, Advanced, \"UEFI Drivers\"", setupsim::FormDumpTargets());
}

}  // namespace
