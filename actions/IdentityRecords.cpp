// Identity records: the handlers that edit the feature byte string, the
// build id, the machine-unique data and the system ids in the form
// browser's copy of their records.
//
// The text-entry dialog that these edits open is not built yet, so each
// handler, once it has checked its context, answers EFI_UNSUPPORTED.
#include "actions/QuestionHandlers.h"

namespace {

constexpr EFI_QUESTION_ID SystemIdQuestions[] = {QUESTION_ID_ASSET_TRACKING_NUMBER, QUESTION_ID_OWNERSHIP_TAG};
constexpr EFI_QUESTION_ID FeatureByteQuestions[] = {QUESTION_ID_FEATURE_BYTE};
constexpr EFI_QUESTION_ID IdentityFieldQuestions[] = {
    QUESTION_ID_BUILD_ID,       QUESTION_ID_SERIAL_NUMBER,   QUESTION_ID_SKU_NUMBER,
    QUESTION_ID_PRODUCT_FAMILY, QUESTION_ID_BOARD_CT_NUMBER, QUESTION_ID_PRODUCT_NAME,
};

}  // namespace

EFI_STATUS EFIAPI EditSystemIdField(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, SystemIdQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI EditFeatureByte(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, FeatureByteQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI EditIdentityField(SETUP_CALLBACK_CONTEXT *Context) {
  if (!HandlerServes(Context, IdentityFieldQuestions)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_UNSUPPORTED;
}
