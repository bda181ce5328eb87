// What setupsim prints about one boot.
#pragma once

#include <ostream>

#include "emulator/machine/Machine.h"

namespace setupsim {

void PrintPackageLists(emu::Machine &Machine, std::ostream &Out);
void PrintHandles(emu::Machine &Machine, std::ostream &Out);
void PrintVariablesWritten(emu::Machine &Machine, std::ostream &Out);
// Every variable, one a line: NAME GUID 0xATTRIBUTES SIZE HEXBYTES.
void PrintVariableDump(emu::Machine &Machine, std::ostream &Out);
void PrintPool(emu::Machine &Machine, std::ostream &Out);
void PrintFaults(emu::Machine &Machine, std::ostream &Out);
// What the boot wrote to the console, when it wrote anything.
void PrintConsole(emu::Machine &Machine, std::ostream &Out);

}  // namespace setupsim
