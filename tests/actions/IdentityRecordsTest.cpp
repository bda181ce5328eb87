// The identity record handlers through the dispatch on the booted
// notebook: which field each question edits, what goes back to the
// browser's copy, the feature byte check, and the refusals.
#include <cstring>

#include "actions/QuestionHandlers.h"
#include "tests/actions/ActionsFixture.h"

namespace actions_test {
namespace {

const std::string kHint = "Press the space key followed by the enter key to clear current setting*";

// A record whose every byte says where it lies: an edit that strays shows
// as a changed byte.
BYTES Patterned(std::size_t Size) {
  BYTES Record(Size);
  for (std::size_t Index = 0; Index < Size; Index++) {
    // The values run from 0x40 to 0x7F and start again after 64 bytes, so none is 0 and a field
    // cleared too far stands out from its neighbours.
    Record[Index] = (UINT8)(0x40 + Index % 64);
  }
  return Record;
}

// Builds a field as the handlers must leave it: the text from the start and zeros to the end, with
// nothing left of a longer old value. Text must fit in FieldBytes, as the copy does not check it.
void PutField(BYTES &Record, std::size_t Offset, std::size_t FieldBytes, std::u16string_view Text) {
  std::fill(Record.begin() + Offset, Record.begin() + Offset + FieldBytes, 0);
  BYTES Encoded = Ucs2Bytes(Text);
  // The last two encoded bytes are the terminator. The fill has already put zeros there, so they
  // are left out.
  std::copy(Encoded.begin(), Encoded.end() - 2, Record.begin() + Offset);
}

struct FIELD_CASE {
  UINT16 QuestionId;
  const EFI_GUID *FormSet;
  const char16_t *Record;
  const EFI_GUID *Guid;
  std::size_t Size;
  // In bytes, while FieldChars counts 16-bit characters; a field covers FieldChars * 2 bytes from
  // here.
  std::size_t Offset;
  // Includes the terminator, hence the dialog is expected to ask for one character less.
  std::size_t FieldChars;
  const char *Prompt;
  bool ClearHint;
};

// The fields of KQ_MUD follow each other without a gap: 0 + 33 * 2 = 66, 66 + 49 * 2 = 164, 164 +
// 98 = 262, 262 + 15 * 2 = 292. A wrong length in one handler entry therefore damages the next
// field. KQ_TAGS is two fields of 162 bytes that fill its 324.
const FIELD_CASE FieldCases[] = {
    {QUESTION_ID_BUILD_ID, &gMainFormSetGuid, u"BuildId", &gFactoryVariableGuid, 112, 0, 55, "Build ID", true},
    {QUESTION_ID_SERIAL_NUMBER, &gMainFormSetGuid, u"KQ_MUD", &gFactoryVariableGuid, 390, 0, 33, "Serial Number", true},
    {QUESTION_ID_SKU_NUMBER, &gMainFormSetGuid, u"KQ_MUD", &gFactoryVariableGuid, 390, 66, 49, "SKU Number", true},
    {QUESTION_ID_PRODUCT_FAMILY, &gMainFormSetGuid, u"KQ_MUD", &gFactoryVariableGuid, 390, 164, 49, "Product Family",
     true},
    {QUESTION_ID_BOARD_CT_NUMBER, &gMainFormSetGuid, u"KQ_MUD", &gFactoryVariableGuid, 390, 262, 15,
     "System Board CT Number", true},
    {QUESTION_ID_PRODUCT_NAME, &gMainFormSetGuid, u"KQ_MUD", &gFactoryVariableGuid, 390, 292, 41, "Product Name", true},
    {QUESTION_ID_ASSET_TRACKING_NUMBER, &gSecurityFormSetGuid, u"KQ_TAGS", &gSetupVariableGuid, 324, 0, 81,
     "Asset Tracking Number", true},
    {QUESTION_ID_OWNERSHIP_TAG, &gSecurityFormSetGuid, u"KQ_TAGS", &gSetupVariableGuid, 324, 162, 81,
     "Ownership Tag", true},
};

class IdentityRecordsTest : public ActionsTest {};

// Each question edits its own field and no byte beside it; the dialog
// shows the field's prompt and value, asks for FieldChars - 1 characters
// and tells how to clear the field.
TEST_F(IdentityRecordsTest, EachQuestionEditsOnlyItsOwnField) {
  for (const FIELD_CASE &Case : FieldCases) {
    SCOPED_TRACE(Case.Prompt);
    BYTES Record = Patterned(Case.Size);
    PutField(Record, Case.Offset, Case.FieldChars * 2, u"OLD1");
    BootAndOpen(*Case.FormSet);
    SeedBrowserCopy(*Case.Guid, Case.Record, Record);
    Answer({DialogAnswer::Typed(u"NEW-42")});
    EXPECT_EQ(EFI_SUCCESS, Press(Case.QuestionId));

    // Starts from the seeded record, so the comparison covers the bytes outside the field as well
    // as the field.
    BYTES Expected = Record;
    PutField(Expected, Case.Offset, Case.FieldChars * 2, u"NEW-42");
    EXPECT_EQ(Expected, BrowserCopy(*Case.Guid, Case.Record));
    ASSERT_EQ(1u, Dialogs().Shown().size());
    const emu::Dialog &Shown = Dialogs().Shown()[0].Shown;
    EXPECT_EQ(Case.FieldChars - 1, Shown.MaxChars);
    EXPECT_EQ("TextEntry '' [" + std::string(Case.Prompt) + "||Current Setting: OLD1||" + kHint + "]",
              Describe(Shown));
    // Nothing is written to the store before the browser saves.
    const emu::Variable *Stored = Machine->Variables().Find(Case.Record, *Case.Guid);
    // The variable may be absent or hold its old content; either shows that the edit went only to
    // the browser's copy.
    EXPECT_TRUE(Stored == nullptr || Stored->Data != Expected);
    // The next row needs a fresh machine: the dialog count of 1 and the browser's copy belong to
    // one boot.
    Machine.reset();
  }
}

TEST_F(IdentityRecordsTest, NothingTypedHandsTheRecordBackUnchangedAndEscapeLeavesIt) {
  BYTES Record = Patterned(390);
  PutField(Record, 0, 66, u"5CG9384K2W");
  BootAndOpen(gMainFormSetGuid);
  SeedBrowserCopy(gFactoryVariableGuid, u"KQ_MUD", Record);
  // The answers are used up in this order, one for each press below: Enter without text succeeds,
  // Esc gives EFI_ABORTED, and a failing dialog passes its own status through.
  Answer({DialogAnswer::Enter(), DialogAnswer::Esc(), DialogAnswer::Fail(EFI_DEVICE_ERROR)});
  EXPECT_EQ(EFI_SUCCESS, Press(QUESTION_ID_SERIAL_NUMBER));
  EXPECT_EQ(Record, BrowserCopy(gFactoryVariableGuid, u"KQ_MUD"));
  EXPECT_EQ(EFI_ABORTED, Press(QUESTION_ID_PRODUCT_NAME));
  EXPECT_EQ(EFI_DEVICE_ERROR, Press(QUESTION_ID_SKU_NUMBER));
  EXPECT_EQ(Record, BrowserCopy(gFactoryVariableGuid, u"KQ_MUD"));
}

TEST_F(IdentityRecordsTest, ASingleSpaceClearsTheOwnershipTagAndKeepsTheAssetNumber) {
  BYTES Tags(324, 0);
  PutField(Tags, 0, 162, u"ASSET-0001");
  PutField(Tags, 162, 162, u"Contoso IT");
  BootAndOpen(gSecurityFormSetGuid);
  SeedBrowserCopy(gSetupVariableGuid, u"KQ_TAGS", Tags);
  Answer({DialogAnswer::Typed(u" ")});
  EXPECT_EQ(EFI_SUCCESS, Press(QUESTION_ID_OWNERSHIP_TAG));
  // The cleared field is all zeros: the typed space is a command and must not be stored as the
  // tag.
  BYTES Expected(324, 0);
  PutField(Expected, 0, 162, u"ASSET-0001");
  EXPECT_EQ(Expected, BrowserCopy(gSetupVariableGuid, u"KQ_TAGS"));
}

// A popup service that reports more characters than it was asked for.
struct OVERLONG_POPUP {
  // Static because ReadString is a plain function in a protocol table and has no object to write
  // to.
  static inline UINT16 AskedFor = 0;
  static EFI_STATUS EFIAPI ReadString(const CHAR16 *, UINT64, SETUP_POPUP_LINE **, UINT64, UINT16 MaxChars,
                                      UINT16 *Count, CHAR16 **Text) {
    AskedFor = MaxChars;
    // More than the 80 characters that an 81-character field asks for, so the handler cannot rely
    // on the service to keep to MaxChars.
    const UINTN Characters = 90;
    VOID *Buffer = nullptr;
    // The text comes from pool because the handler has to free it. Its size, (90 + 1) * 2 = 182
    // bytes, is what the test looks for among the live blocks afterwards.
    gBS->AllocatePool(EfiBootServicesData, (Characters + 1) * sizeof(CHAR16), &Buffer);
    CHAR16 *Typed = static_cast<CHAR16 *>(Buffer);
    for (UINTN Index = 0; Index < Characters; Index++) {
      Typed[Index] = (CHAR16)(u'A' + Index % 26);
    }
    Typed[Characters] = 0;
    *Count = (UINT16)Characters;
    *Text = Typed;
    return EFI_SUCCESS;
  }
  SETUP_POPUP_PROTOCOL Table = [] {
    SETUP_POPUP_PROTOCOL T = {};
    T.ReadString = ReadString;
    return T;
  }();
};

TEST_F(IdentityRecordsTest, AnAnswerLongerThanTheFieldIsCutToItsCapacity) {
  // The emulator's own popup service is left out so that the one installed during BootAndOpen is
  // the one the handler finds.
  Notebook.Protocols.Set("setup-popup", false);
  OVERLONG_POPUP Popup;
  BYTES Tags = Patterned(324);
  BootAndOpen(gSecurityFormSetGuid, [&](emu::Machine &M) { M.InstallProtocol(gSetupPopupProtocolGuid, &Popup.Table); });
  SeedBrowserCopy(gSetupVariableGuid, u"KQ_TAGS", Tags);
  EXPECT_EQ(EFI_SUCCESS, Press(QUESTION_ID_ASSET_TRACKING_NUMBER));
  EXPECT_EQ(80, OVERLONG_POPUP::AskedFor);
  std::u16string First80;
  for (int Index = 0; Index < 80; Index++) {
    First80 += (char16_t)(u'A' + Index % 26);
  }
  BYTES Expected = Tags;
  PutField(Expected, 0, 162, First80);  // 80 characters and the terminator in the 81st
  EXPECT_EQ(Expected, BrowserCopy(gSetupVariableGuid, u"KQ_TAGS"));
  // Finds the leak by size alone, so the 182 must follow any change of the character count in
  // OVERLONG_POPUP.
  for (const emu::PoolBlock &Block : Machine->Pool().Live()) {
    EXPECT_NE(182u, Block.Size) << "the typed text was not freed";
  }
}

TEST_F(IdentityRecordsTest, TheFeatureByteGoesToTheBrowserOnlyWhenSmmAcceptsIt) {
  struct {
    const char16_t *Typed;
    EFI_STATUS Status;
    bool Handed;
  } Cases[] = {
      {u"3X.8B", EFI_SUCCESS, true},
      {u"3X 47.F6", EFI_SUCCESS, true},
      {u"3X.00", EFI_CRC_ERROR, false},
      {u"not a feature byte", EFI_CRC_ERROR, false},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(emu::Utf8FromUcs2(Case.Typed));
    BootAndOpen(gMainFormSetGuid);
    // The record is padded to 500 bytes, which is 250 characters; less the terminator, that gives
    // the 249 that the dialog asks for.
    const BYTES Before = Ucs2Bytes(u"3K3Q.00", 500);
    SeedBrowserCopy(gFactoryVariableGuid, u"FactoryConfig", Before);
    Answer({DialogAnswer::Typed(Case.Typed)});
    EXPECT_EQ(Case.Status, Press(QUESTION_ID_FEATURE_BYTE));
    const BYTES After = BrowserCopy(gFactoryVariableGuid, u"FactoryConfig");
    if (Case.Handed) {
      // The whole record is compared, so zeros must follow the new text; it is not laid over the
      // old one.
      EXPECT_EQ(Ucs2Bytes(Case.Typed, 500), After);
      EXPECT_EQ(1u, Dialogs().Shown().size());
    } else {
      EXPECT_EQ(Before, After);
      // A refusal opens a second dialog after the edit, the message about the failed check, and
      // the browser keeps its old record.
      ASSERT_EQ(2u, Dialogs().Shown().size());
      EXPECT_EQ("Message 'Feature Byte' [Invalid Feature Byte - CRC failed] (OK)",
                Describe(Dialogs().Shown()[1].Shown));
    }
    // The feature byte dialog gives no clear hint: its last line is blank.
    const emu::Dialog &Edit = Dialogs().Shown()[0].Shown;
    EXPECT_EQ((emu::DialogLine{u"", 0}), Edit.Lines.back());
    EXPECT_EQ(249, Edit.MaxChars);
    Machine.reset();
  }
}

TEST_F(IdentityRecordsTest, TheFeatureByteIsNotSentWhenTheDialogIsLeft) {
  BootAndOpen(gMainFormSetGuid);
  Answer({DialogAnswer::Esc()});
  EXPECT_EQ(EFI_ABORTED, Press(QUESTION_ID_FEATURE_BYTE));
  // Only the edit dialog: leaving it is no failed check, so the message about the CRC must not
  // follow.
  EXPECT_EQ(1u, Dialogs().Shown().size());
}

TEST_F(IdentityRecordsTest, WithoutMemoryForTheRecordNoDialogOpens) {
  BootAndOpen(gMainFormSetGuid);
  const BYTES Before = BrowserCopy(gFactoryVariableGuid, u"KQ_MUD");
  Answer({DialogAnswer::Typed(u"x")});
  // Armed after booting and opening the form set, so the allocation that fails is the first one
  // made by the handler's press and not one of the boot.
  Machine->Pool().FailNthAllocation(1);
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, Press(QUESTION_ID_SERIAL_NUMBER));
  // Lifted before the copy is read back, so that the checks do not run under the failure meant for
  // the handler.
  Machine->Pool().ClearFailures();
  EXPECT_TRUE(Dialogs().Shown().empty());
  EXPECT_EQ(Before, BrowserCopy(gFactoryVariableGuid, u"KQ_MUD"));
}

TEST_F(IdentityRecordsTest, WithoutTheBrowsersCopyNoDialogOpens) {
  BootAndOpen(gMainFormSetGuid);  // Main does not declare KQ_TAGS
  // The answer is there in case a dialog does open: the test then fails on the status and the
  // dialog list.
  Answer({DialogAnswer::Typed(u"x")});
  EXPECT_EQ(EFI_NOT_FOUND, Press(QUESTION_ID_ASSET_TRACKING_NUMBER));
  EXPECT_EQ(EFI_NOT_FOUND, Press(QUESTION_ID_OWNERSHIP_TAG));
  EXPECT_TRUE(Dialogs().Shown().empty());
}

TEST_F(IdentityRecordsTest, AHandlerRefusesAQuestionThatIsNotItsOwn) {
  BootAndOpen(gMainFormSetGuid);
  SETUP_CALLBACK_CONTEXT Context = {};
  // The foreign ids include questions that other handlers here do serve, so a handler must check
  // the id before it reads a record or opens a dialog.
  const struct {
    EFI_STATUS(EFIAPI *Handler)(SETUP_CALLBACK_CONTEXT *);
    UINT16 Foreign;
  } Cases[] = {
      {EditIdentityField, 0x100F},
      {EditIdentityField, QUESTION_ID_FEATURE_BYTE},
      {EditFeatureByte, QUESTION_ID_BUILD_ID},
      {EditSystemIdField, QUESTION_ID_SERIAL_NUMBER},
  };
  for (const auto &Case : Cases) {
    Context.QuestionId = Case.Foreign;
    EXPECT_EQ(EFI_INVALID_PARAMETER, Case.Handler(&Context)) << Case.Foreign;
    EXPECT_EQ(EFI_INVALID_PARAMETER, Case.Handler(nullptr));
  }
  EXPECT_TRUE(Dialogs().Shown().empty());
}

}  // namespace
}  // namespace actions_test
