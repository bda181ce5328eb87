#include "emulator/smm/SmmServices.h"

namespace emu {

SmmServices::SmmServices(const std::vector<UINT32> &RegionPages, const SmmPlatformAnswers &PlatformAnswers,
                         VariableStore &Variables)
    : Regions(RegionPages), Answers(PlatformAnswers), Identity(Regions, Variables), Communication(Regions) {
  Communication.AddHandler(kSmmPlatformQueryGuid,
                           [this](std::span<UINT8> Message) { return HandlePlatformQuery(Answers, Message); });
  Communication.AddHandler(kSmmIdentityGuid, [this](std::span<UINT8> Message) { return Identity.Handle(Message); });
}

}  // namespace emu
