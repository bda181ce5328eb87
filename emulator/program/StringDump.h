// setupsim --dump-strings: the Setup strings as the forms show them once
// the boot has filled the information lines.
#pragma once

#include <ostream>
#include <string>

#include "emulator/machine/Machine.h"

namespace setupsim {

// What --dump-strings takes: "info" (the information items, the default),
// or a form set by name: Main, Security, Advanced, "UEFI Drivers", or
// strings (the strings-only list); names are matched without regard to
// case.
bool IsStringDumpTarget(const std::string &Name);

// Prints, for "info", every information item that the driver's
// LookupSetupString resolves (item ids from 0 up to the first it does not
// know): the item id, the form set, the string id and the text; for a form
// set, every string id of its package list and the text. Texts are in
// Language; an id that the language lacks shows the en-US text, marked so.
// Nothing is printed, and Error says why, when the driver published no
// lookup protocol or no package list for the target, or when the list
// lacks Language.
enum class StringDumpResult { Printed, NothingPublished, UnknownLanguage };
StringDumpResult PrintStringDump(emu::Machine &Machine, const std::string &Target, const std::string &Language,
                                 std::ostream &Out, std::string &Error);

}  // namespace setupsim
