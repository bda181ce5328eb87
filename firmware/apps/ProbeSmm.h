// What the probe reports of the Setup driver's SMM channel: the
// communication-region table and, in each region, the last message that
// was sent through it (a region keeps the buffer after Communicate).
//   SMM-COMMUNICATION <LocateProtocol status>
//   SMM-TABLE NONE | SMM-TABLE <entries>
//   SMM-REGION <i> <type> <pages> <header GUID> <message length> <first two message bytes>
//   PLATFORM-SUPPORT <byte 27> | PLATFORM-SUPPORT NONE
#pragma once

#include "platform/UefiSpec.h"

void ProbeSmmChannel(EFI_SYSTEM_TABLE *SystemTable);
