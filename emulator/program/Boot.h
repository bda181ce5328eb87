// The notebook a run of setupsim works on: the profile loaded, the NVRAM
// attached, and the boots until the driver stops asking for a reset.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "emulator/machine/Machine.h"
#include "emulator/program/Options.h"

namespace setupsim {

// A driver that keeps asking for resets would boot forever.
inline constexpr unsigned kMaxBoots = 4;

// The machine of the profile that Parsed names (or the default notebook),
// with its NVRAM attached; null, with the reason on standard error, when
// the profile or the NVRAM file is refused. Info receives the program's
// own steps.
std::unique_ptr<emu::Machine> MakeMachine(const Options &Parsed, std::ostream &Info);

// Boots (Reboot when Again), then boots again while the driver asks for a
// reset, calling Report after each boot. The last boot's status; none,
// with a message on standard error, after kMaxBoots boots that all asked
// for a reset.
using BootReport = std::function<void(emu::Machine &, EFI_STATUS)>;
std::optional<EFI_STATUS> BootUntilSettled(emu::Machine &Machine, bool Again, std::ostream &Info,
                                           const BootReport &Report);

}  // namespace setupsim
