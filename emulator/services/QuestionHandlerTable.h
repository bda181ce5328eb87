// The question-handler registry's table: every handler registered for a
// question id, in registration order, and a position per id, in fixed
// storage.
//
// QuestionHandlerTableLookup gives the handler at the id's position:
// EFI_VOLUME_FULL while more follow (the position moves on), EFI_SUCCESS
// with the last one (the position goes back to the first), so a caller
// that asks again after each EFI_VOLUME_FULL meets every handler once. Ids
// are registered as UINT64 and looked up as UINT16 (as the protocol has
// them), so an id above 0xFFFF is kept but never found.
//   Register  null Handler: EFI_INVALID_PARAMETER; the table full:
//             EFI_OUT_OF_RESOURCES, nothing kept
//   Lookup    null out pointer: EFI_INVALID_PARAMETER; an id with no
//             handler: EFI_NOT_FOUND and a null *Handler
#pragma once

#include "platform/VendorProtocols.h"

// Room for the driver's 25 question handlers several times over.
#define QUESTION_HANDLER_TABLE_CAPACITY 128

struct QUESTION_HANDLER_ENTRY {
  UINT64 QuestionId;
  SETUP_QUESTION_HANDLER Handler;
};

struct QUESTION_ID_POSITION {
  UINT64 QuestionId;
  UINTN Next;  // among the id's handlers, in registration order
};

// Zero-filled: empty.
struct QUESTION_HANDLER_TABLE {
  QUESTION_HANDLER_ENTRY Entries[QUESTION_HANDLER_TABLE_CAPACITY];
  UINTN EntryCount;
  QUESTION_ID_POSITION Positions[QUESTION_HANDLER_TABLE_CAPACITY];
  UINTN PositionCount;
};

EFI_STATUS QuestionHandlerTableRegister(QUESTION_HANDLER_TABLE *Table, UINT64 QuestionId,
                                        SETUP_QUESTION_HANDLER Handler);
EFI_STATUS QuestionHandlerTableLookup(QUESTION_HANDLER_TABLE *Table, UINT16 QuestionId,
                                      SETUP_QUESTION_HANDLER *Handler);

// The handlers of QuestionId in registration order, at most Capacity of
// them into Handlers; the result is how many the id has.
UINTN QuestionHandlerTableHandlersOf(const QUESTION_HANDLER_TABLE *Table, UINT64 QuestionId,
                                     SETUP_QUESTION_HANDLER *Handlers, UINTN Capacity);
