/*
 * Wires up the SMM services at construction by registering one message handler per GUID with
 * Communication.
 */
#include "emulator/smm/SmmServices.h"

namespace emu {

SmmServices::SmmServices(const std::vector<UINT32> &RegionPages, const SmmPlatformAnswers &PlatformAnswers,
                         VariableStore &Variables, FaultLog &Faults)
    : Regions(RegionPages), Answers(PlatformAnswers), Identity(Regions, Variables), Communication(Regions, &Faults) {
  // Both handlers capture this and work on the members, so the object has to stay at one address
  // while they are registered.
  Communication.AddHandler(gSmmPlatformQueryHandlerGuid,
                           [this](std::span<UINT8> Message) { return HandlePlatformQuery(Answers, Message); });
  Communication.AddHandler(gSmmIdentityHandlerGuid, [this](std::span<UINT8> Message) { return Identity.Handle(Message); });
}

}  // namespace emu
