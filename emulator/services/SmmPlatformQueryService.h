// The notebook's platform-query SMM handler. Its message is
// SMM_PLATFORM_QUERY (platform/SmmMessages.h), {Query, Answer}:
//   SMM_QUERY_PLATFORM_SUPPORT  Answer 1 when the notebook has a
//                               clear-password jumper, else 0
//   SMM_QUERY_PASSWORD_JUMPER   Answer 1 when the jumper has been removed,
//                               else 0 (also when there is no jumper)
// A MessageLength other than 2 gives EFI_BAD_BUFFER_SIZE and an unknown
// Query EFI_UNSUPPORTED; in both cases the message stays as it was sent.
#pragma once

#include "platform/SmmMessages.h"

struct SMM_PLATFORM_ANSWERS {
  BOOLEAN HasClearPasswordJumper;
  BOOLEAN JumperRemoved;  // counts only when there is a jumper
};

// Serves the MessageLength bytes at Message (the bytes after the
// communication header).
EFI_STATUS SmmPlatformQueryHandle(const SMM_PLATFORM_ANSWERS *Answers, VOID *Message, UINTN MessageLength);
