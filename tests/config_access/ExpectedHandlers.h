// The question handler table as the forms expect it: one row per question
// id, in registration order.
#pragma once

#include "actions/QuestionHandlers.h"

namespace config_test {

// A handler that serves several questions has a row for each, as EditIdentityField has for 0x1009
// to 0x100E. RefuseNoContextAndIdsOfOtherHandlers treats the ids of all other rows as ones the
// handler must refuse, and casts QuestionId down to EFI_QUESTION_ID.
struct EXPECTED_ROW {
  UINT64 QuestionId;
  SETUP_QUESTION_HANDLER Handler;
};

inline const EXPECTED_ROW ExpectedHandlerRows[] = {
    {0x1001, SystemDiagnosticsAction},   {0x1002, LocalMediaUpdateAction},
    {0x1003, SaveCustomDefaultsAction},  {0x1004, ApplyCustomDefaultsAction},
    {0x1005, ApplyFactoryDefaultsAction}, {0x201C, RestoreSecurityDefaultsAction},
    {0x201D, RestoreSecurityDefaultsAction}, {0x1006, IgnoreChangesAction},
    {0x1007, SaveChangesAction},         {0x2000, EditSystemIdField},
    {0x2005, EditSystemIdField},         {0x2027, CreatePasswordAction},
    {0x2028, CreatePasswordAction},      {0x2015, ChangePasswordAction},
    {0x2014, ChangePasswordAction},      {0x3001, OptionRomPolicyAction},
    {0xF001, OptionRomManagementAction}, {0x3002, FastBootAction},
    {0x1008, EditFeatureByte},           {0x1009, EditIdentityField},
    {0x100A, EditIdentityField},         {0x100B, EditIdentityField},
    {0x100C, EditIdentityField},         {0x100D, EditIdentityField},
    {0x100E, EditIdentityField},
};
// Pins the number of rows, so a new question needs a change here too. A row with a new handler
// also raises the 16 distinct handlers that the test asserts.
static_assert(sizeof(ExpectedHandlerRows) / sizeof(ExpectedHandlerRows[0]) == 25);

}  // namespace config_test
