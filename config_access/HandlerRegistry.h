// The platform's question-handler registry as the callback dispatcher uses
// it: the driver's handler table is registered once, at the first callback
// that finds the registry, and the handlers of a question are looked up
// through an interface bound on first success.
#pragma once

#include "platform/VendorProtocols.h"

static_assert(OFFSET_OF(QUESTION_HANDLER_REGISTRY_PROTOCOL, RegisterHandler) == 0);
static_assert(OFFSET_OF(QUESTION_HANDLER_REGISTRY_PROTOCOL, LookupHandler) == 16);

// While the table has not been registered: locates the registry and, when
// it is there, registers every row of QuestionHandlerTable in table order.
// Without the registry nothing is registered and the next call tries
// again.
VOID RegisterQuestionHandlers();

// The registry interface for lookups, located on first success and kept;
// the LocateProtocol status when it is absent (and *Registry null).
EFI_STATUS BindHandlerRegistry(QUESTION_HANDLER_REGISTRY_PROTOCOL **Registry);
