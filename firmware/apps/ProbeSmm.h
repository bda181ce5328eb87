// What the probe reports of the Setup driver's SMM channel: the
// communication-region table and, in each region, the last message that
// was sent through it (a region keeps the buffer after Communicate).
//   SMM-COMMUNICATION <LocateProtocol status>
//   SMM-TABLE <phase> NONE | SMM-TABLE <phase> <entries>
//   SMM-REGION <phase> <i> <type> <pages> <address> <header GUID> <message length> <first two message bytes>
//   PLATFORM-SUPPORT <byte 27> | PLATFORM-SUPPORT NONE
// <phase> is START (after the driver's start-up) or AFTER (after the
// probe's own requests).
//
// Between SmmLogBegin and SmmLogEnd the SMM Communication protocol's
// Communicate member is a shim that prints each call and passes it on to
// the firmware's own:
//   SMM-COMMUNICATE <buffer> <entry i | NONE> <entry type at the call> <header GUID> <message length> <size> <status>
//   SMM-IDENTITY <command> <text entry i | NONE | NULL> <text units> <Status field after the call>
// (SMM-IDENTITY follows a message to the identity handler.)
#pragma once

#include "platform/UefiSpec.h"

void ProbeSmmChannel(EFI_SYSTEM_TABLE *SystemTable);

// Without SMM Communication nothing is wrapped; SmmLogEnd restores the
// firmware's member and prints the table again (phase AFTER).
void SmmLogBegin(EFI_SYSTEM_TABLE *SystemTable);
void SmmLogEnd(EFI_SYSTEM_TABLE *SystemTable);
