// The notebook's SMM of one boot: its communication regions, SMM
// Communication, and the two handlers it dispatches to (platform query and
// identity). Built at every power-on of a machine with a profile, and
// reached through Machine::Smm(); SMM Communication's Communicate accepts
// only the interface of the current machine's SMM.
#pragma once

#include <vector>

#include "emulator/smm/SmmCommunication.h"
#include "emulator/smm/SmmIdentity.h"
#include "emulator/smm/SmmPlatformQuery.h"
#include "emulator/smm/SmmRegionTable.h"

namespace emu {

class VariableStore;

struct SmmServices {
  // One region per element of RegionPages; the identity handler keeps its
  // records in Variables; refused buffers are recorded in Faults.
  SmmServices(const std::vector<UINT32> &RegionPages, const SmmPlatformAnswers &Answers, VariableStore &Variables,
              FaultLog &Faults);
  SmmServices(const SmmServices &) = delete;
  SmmServices &operator=(const SmmServices &) = delete;

  SmmRegionTable Regions;
  SmmPlatformAnswers Answers;
  SmmIdentityHandler Identity;
  SmmCommunication Communication;
};

}  // namespace emu
