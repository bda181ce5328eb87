// The driver's dialogs (the password dialog and the popup service, through
// the notebook's dialog service) drawn as boxes over the Setup form: the
// user answers them with the session's keys, passwords masked, text entry
// held to the caller's maximum length.
#pragma once

#include "emulator/screen/SetupSession.h"
#include "emulator/vendor/DialogService.h"

namespace setupscreen {

class SessionDialogs : public emu::DialogPresenter {
 public:
  explicit SessionDialogs(SetupSession &Session) : Session_(Session) {}
  emu::DialogAnswer Present(const emu::Dialog &Shown) override;

 private:
  SetupSession &Session_;
};

}  // namespace setupscreen
