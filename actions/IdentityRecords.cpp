// Identity records: the handlers that edit the feature byte string, the
// build id, the machine-unique data and the system ids in the form
// browser's copy of their records. Nothing is written to the variable
// store here; the browser saves the records later through RouteConfig.
#include "actions/Popups.h"
#include "actions/QuestionHandlers.h"
#include "config_access/StoreNames.h"
#include "lib/BrowserData.h"
#include "lib/HiiStrings.h"
#include "lib/Pool.h"
#include "lib/SmmChannel.h"
#include "startup/Setup.h"

namespace {

// String ids of the feature byte's refusal box.
#define STRING_ID_FEATURE_BYTE 925
#define STRING_ID_FEATURE_BYTE_CRC_FAILED 741

// An identity record: its store name, the store's GUID and its size in
// bytes.
struct IDENTITY_RECORD {
  const CHAR16 *Name;
  const EFI_GUID *Guid;
  UINT16 Size;
};

// The rows of IdentityRecords, in order.
enum : UINT8 { RECORD_FACTORY_CONFIG, RECORD_BUILD_ID, RECORD_MUD, RECORD_TAGS };

const IDENTITY_RECORD IdentityRecords[] = {
    {FactoryConfigStoreName, &gFactoryVariableGuid, 500},
    {BuildIdStoreName, &gFactoryVariableGuid, 112},
    {u"KQ_MUD", &gFactoryVariableGuid, 390},
    {u"KQ_TAGS", &gSetupVariableGuid, 324},
};

// One text field of an identity record: the record it lies in, where in
// it, its capacity in characters (terminator included), the prompt of its
// dialog and whether the dialog tells how to clear it. The record is
// named by its row in IdentityRecords, so that the nine fields share the
// four records' pointers.
struct IDENTITY_FIELD {
  EFI_QUESTION_ID QuestionId;
  UINT16 Offset;
  UINT16 FieldChars;
  EFI_STRING_ID Prompt;
  UINT8 Record;
  BOOLEAN ShowClearHint;
};

const IDENTITY_FIELD IdentityFields[] = {
    {QUESTION_ID_FEATURE_BYTE, 0, 250, 925, RECORD_FACTORY_CONFIG, FALSE},
    {QUESTION_ID_BUILD_ID, 0, 55, 819, RECORD_BUILD_ID, TRUE},
    {QUESTION_ID_SERIAL_NUMBER, 0, 33, 874, RECORD_MUD, TRUE},
    {QUESTION_ID_SKU_NUMBER, 66, 49, 827, RECORD_MUD, TRUE},
    {QUESTION_ID_PRODUCT_FAMILY, 164, 49, 969, RECORD_MUD, TRUE},
    {QUESTION_ID_BOARD_CT_NUMBER, 262, 15, 825, RECORD_MUD, TRUE},
    {QUESTION_ID_PRODUCT_NAME, 292, 41, 865, RECORD_MUD, TRUE},
    {QUESTION_ID_ASSET_TRACKING_NUMBER, 0, 81, 967, RECORD_TAGS, TRUE},
    {QUESTION_ID_OWNERSHIP_TAG, 162, 81, 968, RECORD_TAGS, TRUE},
};

constexpr EFI_QUESTION_ID SystemIdQuestions[] = {QUESTION_ID_ASSET_TRACKING_NUMBER, QUESTION_ID_OWNERSHIP_TAG};
constexpr EFI_QUESTION_ID FeatureByteQuestions[] = {QUESTION_ID_FEATURE_BYTE};
constexpr EFI_QUESTION_ID IdentityFieldQuestions[] = {
    QUESTION_ID_BUILD_ID,       QUESTION_ID_SERIAL_NUMBER,   QUESTION_ID_SKU_NUMBER,
    QUESTION_ID_PRODUCT_FAMILY, QUESTION_ID_BOARD_CT_NUMBER, QUESTION_ID_PRODUCT_NAME,
};

const IDENTITY_FIELD *FieldOf(EFI_QUESTION_ID QuestionId) {
  for (const IDENTITY_FIELD &Field : IdentityFields) {
    if (Field.QuestionId == QuestionId) {
      return &Field;
    }
  }
  return NULL;
}

// Submits the edited feature byte string to the platform's SMM handler
// for its check; a refusal shows the CRC box.
EFI_STATUS CheckFeatureByte(CHAR16 *Record) {
  SMM_IDENTITY_REQUEST Request = {};
  Request.Command = SMM_IDENTITY_SUBMIT_FEATURE_BYTE;
  Request.Text = (EFI_PHYSICAL_ADDRESS)(UINTN)Record;
  Request.Status = EFI_INVALID_PARAMETER;
  if (SmmIdentityWrite(&Request) == EFI_SUCCESS) {
    return EFI_SUCCESS;
  }
  ShowMessagePopup(STRING_ID_FEATURE_BYTE, FALSE, FALSE, STRING_ID_OK, 1, STRING_ID_FEATURE_BYTE_CRC_FAILED);
  return EFI_CRC_ERROR;
}

// The browser's copy of the record of the question's field, the dialog on
// the field, the feature byte check where it applies, and the whole record
// handed back. The record's buffer has one zero character more than the
// record, so that a field that fills the end of the record stays a
// terminated text for the SMM handler. Each handler serves only questions
// that have a row in IdentityFields, so the question always names one.
EFI_STATUS EditRecordField(EFI_QUESTION_ID QuestionId) {
  const IDENTITY_FIELD &Field = *FieldOf(QuestionId);
  const IDENTITY_RECORD &Store = IdentityRecords[Field.Record];
  CHAR16 *Record = (CHAR16 *)PoolAllocZeroed((UINTN)Store.Size + sizeof(CHAR16));
  if (Record == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  CHAR16 *Prompt = NULL;
  EFI_STATUS Status = EFI_SUCCESS;
  if (!GetBrowserBlock(Store.Guid, Store.Name, Store.Size, Record)) {
    Status = EFI_NOT_FOUND;
  } else {
    Prompt = FetchHiiStringWithFallback(SetupStringsHiiHandle, Field.Prompt);
    Status = EditTextPopup(Record + Field.Offset / sizeof(CHAR16), Field.FieldChars, Prompt, Field.ShowClearHint);
  }
  if (!EFI_ERROR(Status) && Field.QuestionId == QUESTION_ID_FEATURE_BYTE) {
    Status = CheckFeatureByte(Record);
  }
  if (!EFI_ERROR(Status)) {
    Status = SetBrowserBlock(Store.Guid, Store.Name, Store.Size, Record) ? EFI_SUCCESS : EFI_NOT_FOUND;
  }
  PoolFreeAndClear(&Prompt);
  PoolFreeAndClear(&Record);
  return Status;
}

}  // namespace

EFI_STATUS EFIAPI EditSystemIdField(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, SystemIdQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  return EditRecordField(Context->QuestionId);
}

EFI_STATUS EFIAPI EditFeatureByte(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, FeatureByteQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  return EditRecordField(Context->QuestionId);
}

EFI_STATUS EFIAPI EditIdentityField(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, IdentityFieldQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  return EditRecordField(Context->QuestionId);
}
