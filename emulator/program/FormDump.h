// setupsim --dump-forms: the form sets read back from the HII Database as
// a consumer sees them. Each package list the driver registered is
// exported, its form package decoded with the content library's IFR
// decoder and its strings taken from the list's own en-US string package,
// then written out as FormTree.h lists it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "emulator/hii/HiiDatabase.h"

namespace setupsim {

// What --dump-forms takes: Main, Security, Advanced or "UEFI Drivers",
// matched without regard to case.
bool IsFormDumpTarget(const std::string &Name);

// The names IsFormDumpTarget accepts, for messages: Main, Security, ...
std::string FormDumpTargets();

// Prints the form set named Target, or all four in Setup's order when
// Target is empty, each after a line "# NAME: ..." that gives its package
// list and where the form package sits in the exported list. A form set
// whose list is missing or malformed is left out and Faults receives why;
// a fault in a package names its offset within the package and within
// the exported list. A list without a usable en-US string package is a
// fault too, but its forms are still printed with the string ids alone.
enum class FormDumpResult { Printed, Faulty };
FormDumpResult PrintFormDump(const emu::HiiDatabase &Database, const std::string &Target, std::ostream &Out,
                             std::vector<std::string> &Faults);

}  // namespace setupsim
