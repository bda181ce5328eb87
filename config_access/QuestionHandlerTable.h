// The question handlers of the driver, by question id, in the order in
// which the callback dispatcher registers them with the platform's handler
// registry. One row per question id; some handlers serve several ids.
#pragma once

#include "platform/VendorProtocols.h"

struct QUESTION_HANDLER_ROW {
  UINT64 QuestionId;
  SETUP_QUESTION_HANDLER Handler;
};
static_assert(OFFSET_OF(QUESTION_HANDLER_ROW, Handler) == 8);
static_assert(sizeof(QUESTION_HANDLER_ROW) == 16);

#define QUESTION_HANDLER_ROW_COUNT 25

extern const QUESTION_HANDLER_ROW QuestionHandlerTable[QUESTION_HANDLER_ROW_COUNT];
