// The "Password Policies" box, shown after the password service has
// refused a password: the policy as the variable store holds it.
#pragma once

#include "platform/VendorProtocols.h"

// Shows, through Dialog's ShowLines, the lines of the stored
// KQ_SecurityOptions' policy: the two heading lines, the minimum length,
// then one line per requirement that is set and the spaces line when
// spaces are not allowed. A line whose text is missing is left out.
// Nothing is shown without the strings-only package list or the stored
// options.
VOID ShowPasswordPolicy(PASSWORD_DIALOG_PROTOCOL *Dialog);
