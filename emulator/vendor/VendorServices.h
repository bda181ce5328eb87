// The notebook's vendor services of one boot: one slot per vendor protocol,
// each the state record of that protocol, built at every power-on and gone
// with the boot.
//
// The vendor protocols' members take no interface pointer, so each member
// reaches its state through CurrentVendorServices(), the table of the
// current machine's boot (Machine::Current().Vendor()). Which of them a
// machine installs, and with what state, follows its profile:
// VendorProtocols() lists, for each protocol that a profile may omit, its
// [protocols] key, its GUID, where its interface sits in the table and
// how the profile sets its state. InfoStringProtocol and
// SystemInfoTriggerProtocol are the machine's own and not in that list:
// every machine, bare or not, installs them.
//
// README.md of this folder tells how to add a protocol.
#pragma once

#include <span>

#include "emulator/vendor/DialogProtocols.h"
#include "emulator/vendor/InfoString.h"
#include "emulator/vendor/PasswordService.h"
#include "emulator/vendor/PasswordSignals.h"
#include "emulator/vendor/DiagnosticsApplication.h"
#include "emulator/vendor/ExitAction.h"
#include "emulator/vendor/LocalMediaUpdate.h"
#include "emulator/vendor/PlatformInfoBlock.h"
#include "emulator/vendor/QuestionHandlerRegistry.h"
#include "emulator/vendor/SecurityState.h"
#include "emulator/vendor/SetupDefaults.h"
#include "emulator/vendor/SystemInfoTrigger.h"

namespace emu {

struct Profile;

struct VendorServices {
  VendorServices() = default;
  VendorServices(const VendorServices &) = delete;  // the interfaces are installed where they sit
  VendorServices &operator=(const VendorServices &) = delete;

  InfoStringService InfoString;
  SystemInfoTriggerService SystemInfoTrigger;
  PlatformInfoBlockService PlatformInfoBlock;
  SecurityStateService SecurityState;
  QuestionHandlerRegistry QuestionHandlers;
  PasswordService Passwords;
  DialogProtocols Dialogs;
  PasswordSignals Signals;
  ExitActionService ExitAction;
  LocalMediaUpdateService LocalMediaUpdate;
  SetupDefaultsService SetupDefaults;
  DiagnosticsRuns Diagnostics;  // the diagnostics application's runs (an image, not a protocol)
};

// The vendor services of the current machine's boot; aborts when there is
// no machine or it is not powered on.
VendorServices &CurrentVendorServices();

// A vendor protocol that a profile installs or omits.
struct VendorProtocol {
  const char *ProfileKey;  // its field in [protocols]: yes (the default) or no
  const EFI_GUID *Guid;
  VOID *(*Interface)(VendorServices &Services);
  // Sets the protocol's state from the profile at every power-on; null
  // when the protocol has nothing to set.
  void (*Configure)(const Profile &Description, VendorServices &Services);
};

// In the order the machine installs them, each on a handle of its own.
std::span<const VendorProtocol> VendorProtocols();

}  // namespace emu
