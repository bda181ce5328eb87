// What the probe reports of the Setup driver's Config Access members, in
// lines that a host program answers with the emulated notebook's view of
// the same calls (firmware/expected/EmulatorAnswers.cpp):
//
// For every store of Main, Security, Advanced and UEFI Drivers, numbered
// from 0 in that order:
//   REQ <n> <part>                      the request, in parts of at most 64
//                                       characters: the store's header
//                                       (GUID, NAME, PATH of its form set's
//                                       handle) and &OFFSET=0&WIDTH=<size>
//   VAR <n> <attributes> <size> | VAR <n> NONE
//   VARDATA <n> <part>                  the variable's bytes in hex
//   EXTRACT <n> <status> <progress>     Config Routing ExtractConfig; the
//                                       progress as an offset in the request
//   RESULT <n> <part>                   its results
//   ROUTE <n> <status> <progress>       Config Routing RouteConfig of those
//                                       results
//   ROUTE-VALUES <n> <status> <progress>  the same of their first
//                                       configuration alone (without the
//                                       ALTCFG defaults a routing appends)
//   REFUSAL-REQ ..., REFUSAL ...        after the first store that
//                                       ExtractConfig answers, the routing's
//                                       refusals (ProbeRoutingRefusals.h)
//   EXTRACT-HEADER <n> <status> <progress>  ExtractConfig of the request's
//   RESULT-HEADER <n> <part>            header alone (GUID, NAME, PATH),
//                                       and its results
// and for the Main form set's Callback (EFI_BROWSER_ACTION_CHANGED, a
// one-byte value of 1), with KQ_IsTextModeUefiDriver set to the given
// value first and set back to 1 at the end:
//   CALLBACK <text mode> <question id> <status>
#pragma once

#include "platform/UefiSpec.h"

void ProbeConfigAccess(EFI_SYSTEM_TABLE *SystemTable);
void ProbeCallbacks(EFI_SYSTEM_TABLE *SystemTable);

// The identity records BuildId and FactoryConfig, each saved with its
// first byte changed, through the Config Routing (the driver sends them to
// the SMM identity handler):
//   IDENTITY-SAVE BuildId|FactoryConfig <RouteConfig status> UNCHANGED|CHANGED
// (whether the variable is as it was before).
void ProbeIdentitySave(EFI_SYSTEM_TABLE *SystemTable);
