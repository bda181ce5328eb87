/*
 * Keeps handlers in one flat array and, apart from them, a cursor per question id; both arrays are
 * searched from the front. Registering appends a handler and gives a new id a cursor at 0. A
 * successful lookup moves the id's cursor, so the table carries a walk's state from one call to
 * the next.
 */
#include "emulator/services/QuestionHandlerTable.h"

namespace {

QUESTION_ID_POSITION *FindPosition(QUESTION_HANDLER_TABLE *Table, UINT64 QuestionId) {
  for (UINTN Index = 0; Index < Table->PositionCount; Index++) {
    if (Table->Positions[Index].QuestionId == QuestionId) {
      return &Table->Positions[Index];
    }
  }
  return NULL;
}

// The Ordinal-th handler of QuestionId, or null.
SETUP_QUESTION_HANDLER NthHandler(const QUESTION_HANDLER_TABLE *Table, UINT64 QuestionId, UINTN Ordinal) {
  for (UINTN Index = 0; Index < Table->EntryCount; Index++) {
    // The && lets the ordinal count down only on entries of this id: ordinal 1 passes over the
    // first match and returns the second.
    if (Table->Entries[Index].QuestionId == QuestionId && Ordinal-- == 0) {
      return Table->Entries[Index].Handler;
    }
  }
  return NULL;
}

}  // namespace

EFI_STATUS QuestionHandlerTableRegister(QUESTION_HANDLER_TABLE *Table, UINT64 QuestionId,
                                        SETUP_QUESTION_HANDLER Handler) {
  if (Table == NULL || Handler == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // Every entry's id has a position, so both arrays fill together.
  if (Table->EntryCount == QUESTION_HANDLER_TABLE_CAPACITY) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (FindPosition(Table, QuestionId) == NULL) {
    Table->Positions[Table->PositionCount++] = {QuestionId, 0};
  }
  Table->Entries[Table->EntryCount++] = {QuestionId, Handler};
  return EFI_SUCCESS;
}

EFI_STATUS QuestionHandlerTableLookup(QUESTION_HANDLER_TABLE *Table, UINT16 QuestionId,
                                      SETUP_QUESTION_HANDLER *Handler) {
  if (Table == NULL || Handler == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  QUESTION_ID_POSITION *Position = FindPosition(Table, QuestionId);
  if (Position == NULL) {
    *Handler = NULL;
    return EFI_NOT_FOUND;
  }
  // Capacity 0 makes this call only count, so the null array is never written.
  const UINTN Count = QuestionHandlerTableHandlersOf(Table, QuestionId, NULL, 0);
  *Handler = NthHandler(Table, QuestionId, Position->Next);
  // With two handlers, the first call moves Next from 0 to 1 and reports more; the second reaches
  // 2 and falls through to the reset. A walk left halfway resumes there at the next lookup.
  if (++Position->Next < Count) {
    return EFI_VOLUME_FULL;
  }
  Position->Next = 0;
  return EFI_SUCCESS;
}

UINTN QuestionHandlerTableHandlersOf(const QUESTION_HANDLER_TABLE *Table, UINT64 QuestionId,
                                     SETUP_QUESTION_HANDLER *Handlers, UINTN Capacity) {
  UINTN Count = 0;
  for (UINTN Index = 0; Index < Table->EntryCount; Index++) {
    if (Table->Entries[Index].QuestionId == QuestionId) {
      if (Count < Capacity) {
        Handlers[Count] = Table->Entries[Index].Handler;
      }
      Count++;
    }
  }
  return Count;
}
