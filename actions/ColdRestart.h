// The restart that ends most exit choices: a cold reset with no data.
// In firmware it does not return; when it does (a platform that refuses,
// or the hosted build, which records the request), the caller returns its
// status as though nothing had happened.
#pragma once

#include "lib/DriverBindings.h"

inline VOID ColdRestart(VOID) { gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, NULL); }
