// What the firmware's Config Routing refuses, and where its Progress
// stops: a few malformed or misdirected strings made from one store's
// request and its values, in lines that setup_emulator_answers answers
// with the emulated routing (firmware/expected/EmulatorAnswers.cpp):
//
//   REFUSAL-REQ <n> <part>                   the string of case n, in parts
//                                            of at most 64 characters (none
//                                            for the empty string)
//   REFUSAL <n> EXTRACT|ROUTE <status> <progress>
//                                            the call and its answer, the
//                                            progress as an offset in the
//                                            string
//   REFUSAL-RESTORE <status>                 the RouteConfig of the values
//                                            as they were, after the cases
//                                            (a firmware may have saved one)
#pragma once

#include "platform/HiiConfigRouting.h"
#include "platform/UefiSpec.h"

// Request: a store's whole-store request; Values: the current values that
// ExtractConfig gave for it, without default sections.
void ProbeRoutingRefusals(EFI_HII_CONFIG_ROUTING_PROTOCOL *Routing, EFI_BOOT_SERVICES *BootServices,
                          const CHAR16 *Request, const CHAR16 *Values);
