// The Form Browser2 protocol of the emulated platform, over a browser
// engine (emulator/browser/BrowserEngine.h).
//
//   FormBrowser Browser(Machine);      // one per boot
//   Browser.Install();                 // EFI_FORM_BROWSER2_PROTOCOL on a new handle
//   Browser.SetPresenter([](BrowserEngine &Engine) { ... });
//
// SendForm opens the form set (the first with FormSetGuid among the
// handles, or the first handle's first one) on FormId (0: its first form),
// hands the engine to the presenter, which plays the user (a screen, or a
// test), and closes the form set when the presenter returns, dropping
// what was not saved. *ActionRequest, when given, receives
// EFI_BROWSER_ACTION_REQUEST_RESET when a callback asked for a reset,
// EFI_BROWSER_ACTION_REQUEST_NONE otherwise. A null or empty handle list:
// EFI_INVALID_PARAMETER; no presenter: EFI_UNSUPPORTED, nothing opened;
// a form set or form not found: EFI_NOT_FOUND.
//
// BrowserCallback is the engine's, for the form set on display (see
// BrowserEngine::BrowserCallback); a test may also open a form set on the
// engine directly and have the driver call it.
//
// The protocol members find their browser through their This argument: the
// table is the first member of a record that points back at it.
#pragma once

#include <functional>
#include <memory>

#include "emulator/browser/BrowserEngine.h"
#include "platform/FormBrowser2.h"

namespace emu {

class FormBrowser {
 public:
  using Presenter = std::function<void(BrowserEngine &)>;

  explicit FormBrowser(Machine &Owner);
  ~FormBrowser();
  FormBrowser(const FormBrowser &) = delete;
  FormBrowser &operator=(const FormBrowser &) = delete;

  EFI_FORM_BROWSER2_PROTOCOL *Protocol();
  static FormBrowser *FromProtocol(const EFI_FORM_BROWSER2_PROTOCOL *This);
  // Installs the protocol on a new handle of the machine; gives the handle.
  EFI_HANDLE Install();

  BrowserEngine &Engine() { return Engine_; }
  void SetPresenter(Presenter Show) { Presenter_ = std::move(Show); }

  EFI_STATUS SendForm(EFI_HII_HANDLE *Handles, UINTN HandleCount, const EFI_GUID *FormSetGuid, EFI_FORM_ID FormId,
                      EFI_BROWSER_ACTION_REQUEST *ActionRequest);

 private:
  struct ProtocolRecord;

  Machine &M_;
  BrowserEngine Engine_;
  Presenter Presenter_;
  std::unique_ptr<ProtocolRecord> Record_;
};

}  // namespace emu
