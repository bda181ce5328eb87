// The generated UEFI Drivers form set held against its description: one
// form with two notes, a blank line and the interactive ref 0xF001 back to
// the form itself; no variable store, mirror or label; a 149-byte package
// in a 153-byte block.
#include <gtest/gtest.h>

#include "FormListing.h"

namespace {

using content_test::FormLister;
namespace model = setupcc::model;

TEST(UefiDriversFormSet, HoldsOneFormWithItsNotesAndTheRef) {
  std::optional<model::FormSet> formSet = content_test::DecodedFormSet(UefiDriversFormBlock);
  ASSERT_TRUE(formSet.has_value());
  FormLister lister(*formSet);
  ASSERT_EQ(lister.forms().size(), 1u);
  const content_test::ListedForm &form = lister.forms()[0];
  EXPECT_EQ(form.formId, 0x0001);
  EXPECT_EQ(form.title, "\"UEFI Drivers\"");
  const std::vector<std::string> expected = {
      "subtitle \"This will restart the system into the 3rd Party Option ROM Management application.\"",
      "subtitle \"You can get to this application directly by pressing F3 during startup.\"",
      "subtitle \"\"",
      "ref 0xF001 \"3rd Party Option ROM Management\" -> 0x0001 interactive",
  };
  EXPECT_EQ(form.lines, expected);
}

// Default stores only: the form set declares no variable store.
TEST(UefiDriversFormSet, DeclaresNoStore) {
  std::optional<model::FormSet> formSet = content_test::DecodedFormSet(UefiDriversFormBlock);
  ASSERT_TRUE(formSet.has_value());
  ASSERT_EQ(formSet->body.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<model::DefaultStore>(formSet->body[0].node));
  EXPECT_TRUE(std::holds_alternative<model::DefaultStore>(formSet->body[1].node));
  EXPECT_TRUE(std::holds_alternative<model::Form>(formSet->body[2].node));
}

// The statements' help is the empty string; the ref is a plain 15-byte
// EFI_IFR_REF without storage and without a scope.
TEST(UefiDriversFormSet, EncodesThePlainRefAndBlankHelps) {
  setupcc::OpTreeResult tree = setupcc::DecodeOpTree(content_test::FirstPackage(UefiDriversFormBlock));
  ASSERT_EQ(tree.error, "");
  const setupcc::IfrOp &form = tree.ops.at(0).children.at(4);
  ASSERT_EQ(form.opcode, 0x01);
  ASSERT_EQ(form.children.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(form.children[i].opcode, 0x02);
    EXPECT_TRUE(form.children[i].scope);
    EXPECT_EQ(setupcc::ReadUnsigned(form.children[i].bytes, 4, 2), content_test::kEmptyString);
  }
  const setupcc::IfrOp &ref = form.children[3];
  EXPECT_EQ(ref.opcode, 0x0F);
  EXPECT_FALSE(ref.scope);
  EXPECT_EQ(ref.bytes.size(), 15u);
  EXPECT_EQ(setupcc::ReadUnsigned(ref.bytes, 4, 2), content_test::kEmptyString);  // help
  EXPECT_EQ(setupcc::ReadUnsigned(ref.bytes, 8, 2), 0u);                          // no store
}

TEST(UefiDriversFormSet, BlockAndPackageHaveTheirLengths) {
  EXPECT_EQ(PackageBlockLength(UefiDriversFormBlock), 153u);
  EXPECT_EQ(setupcc::PackageLength(content_test::FirstPackage(UefiDriversFormBlock)), 149u);
}

}  // namespace
