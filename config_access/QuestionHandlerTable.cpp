// The question handler table.
#include "config_access/QuestionHandlerTable.h"

#include "actions/QuestionHandlers.h"

// RegisterQuestionHandlers walks the rows by index from 0 to QUESTION_HANDLER_ROW_COUNT - 1, so
// the number of rows and that macro must change together. With more rows than the count the
// initializer does not compile; with fewer, the remaining rows are zero-filled and a question id 0
// with a null handler would be registered. constinit makes the compiler refuse a row that is not a
// constant, so the table is complete before any code runs.
constinit const QUESTION_HANDLER_ROW QuestionHandlerTable[QUESTION_HANDLER_ROW_COUNT] = {
    {QUESTION_ID_SYSTEM_DIAGNOSTICS, SystemDiagnosticsAction},
    {QUESTION_ID_LOCAL_MEDIA_UPDATE, LocalMediaUpdateAction},
    {QUESTION_ID_SAVE_CUSTOM_DEFAULTS, SaveCustomDefaultsAction},
    {QUESTION_ID_APPLY_CUSTOM_DEFAULTS, ApplyCustomDefaultsAction},
    {QUESTION_ID_APPLY_FACTORY_DEFAULTS, ApplyFactoryDefaultsAction},
    {QUESTION_ID_RESTORE_SECURITY_DEFAULTS, RestoreSecurityDefaultsAction},
    {QUESTION_ID_RESTORE_SECURITY_DEFAULTS_YES, RestoreSecurityDefaultsAction},
    {QUESTION_ID_IGNORE_CHANGES, IgnoreChangesAction},
    {QUESTION_ID_SAVE_CHANGES, SaveChangesAction},
    {QUESTION_ID_ASSET_TRACKING_NUMBER, EditSystemIdField},
    {QUESTION_ID_OWNERSHIP_TAG, EditSystemIdField},
    {QUESTION_ID_CREATE_ADMIN_PASSWORD, CreatePasswordAction},
    {QUESTION_ID_CREATE_POWER_ON_PASSWORD, CreatePasswordAction},
    {QUESTION_ID_CHANGE_ADMIN_PASSWORD, ChangePasswordAction},
    {QUESTION_ID_CHANGE_POWER_ON_PASSWORD, ChangePasswordAction},
    {QUESTION_ID_OPTION_ROM_POLICY, OptionRomPolicyAction},
    {QUESTION_ID_OPTION_ROM_MANAGEMENT, OptionRomManagementAction},
    {QUESTION_ID_FAST_BOOT, FastBootAction},
    {QUESTION_ID_FEATURE_BYTE, EditFeatureByte},
    {QUESTION_ID_BUILD_ID, EditIdentityField},
    {QUESTION_ID_SERIAL_NUMBER, EditIdentityField},
    {QUESTION_ID_SKU_NUMBER, EditIdentityField},
    {QUESTION_ID_PRODUCT_FAMILY, EditIdentityField},
    {QUESTION_ID_BOARD_CT_NUMBER, EditIdentityField},
    {QUESTION_ID_PRODUCT_NAME, EditIdentityField},
};
