// The notebook's own browser, as far as the action probes need it. OVMF's
// Form Browser2 serves BrowserCallback only while SendForm shows a form;
// outside it the Setup driver's reads of the browser's copy of a store
// fail, and the actions that need that copy (the clear-password jumper
// check before a password is created, the custom-defaults copies) cannot
// run. For the duration of its calls the probe therefore puts a stand-in
// in place of OVMF's protocol (uninstalled from its handle and put back
// when the probe is done): its BrowserCallback gives, for a store of the
// four Setup form sets, the values that the form set's ExtractConfig
// gives through the Config Routing (what a browser that has just opened
// the form holds), EFI_NOT_FOUND for any other store, and takes a write
// of the copy without keeping it (the probe saves through RouteConfig).
// Its SendForm answers EFI_UNSUPPORTED.
//   ACTIONS BROWSER OVMF <status of OVMF's BrowserCallback outside SendForm>
//   ACTIONS BROWSER STAND-IN <status>
#pragma once

#include "platform/UefiSpec.h"

EFI_STATUS ProbeBrowserStandInInstall(EFI_SYSTEM_TABLE *SystemTable);
VOID ProbeBrowserStandInRemove();
