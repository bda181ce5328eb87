// The form browser of the emulated platform without a screen: it opens one
// form set at a time, holds the edit copies of its buffer stores, changes
// questions the way a user would, calls back into the driver, evaluates the
// forms' conditions, and saves or discards. A screen (the terminal browser)
// and the Form Browser2 protocol (emulator/browser/FormBrowser.h) sit on top of it.
//
//   BrowserEngine Engine(Machine);
//   Engine.Open(HiiHandle);             // decodes the IFR, loads every store
//   Engine.Value(0x0011);               // a question's value, from its store
//   Engine.SetValue(0x0011, 1);         // write, then one CHANGED callback
//   Engine.Select(0x1001);              // an action or a ref
//   Engine.IsVisible(0x0012); Engine.IsGrayed(0x0012); Engine.Items(FormId);
//   Engine.Submit(); Engine.Discard(); Engine.Close();
//
// Loading: one Config Routing ExtractConfig per store that has questions,
// "GUID=..&NAME=..&PATH=..&OFFSET=0&WIDTH=0003", its blocks the joined byte
// ranges of every question bound to the store, hidden ones included (hex in
// lower case, OFFSET as short as it goes, WIDTH in at least four digits).
// The answer goes into the edit copy; a store whose ExtractConfig fails
// starts from its questions' standard defaults (zeros elsewhere). The
// copy as loaded is kept to tell what changed.
//
// Changing a question: it must exist in the open form set, be shown (no
// suppress-if or disable-if holding), not grayed, not read-only
// (EFI_ACCESS_DENIED otherwise), and take the value (a one-of: one of its
// options; a numeric: within its range; a checkbox: 0 or 1;
// EFI_INVALID_PARAMETER otherwise). The value is written into the edit
// copy; then a question with EFI_IFR_FLAG_CALLBACK gets exactly one
// Callback, EFI_BROWSER_ACTION_CHANGED, with the value as the copy holds
// it. Selecting an action question, or a ref, makes the same single call
// (type EFI_IFR_TYPE_ACTION or EFI_IFR_TYPE_REF) before anything else; a
// ref then moves to its form. No other browser action (CHANGING,
// FORM_OPEN, RETRIEVE, SUBMITTED, ...) is ever sent: the driver's handlers
// do not look at the action, so each extra call would run them again.
// A failure other than EFI_UNSUPPORTED puts the question's previous value
// back, leaves a ref where it is, and is returned. Otherwise the action
// request the call answered with is carried out (see RequestEffect in
// BrowserEngineActions.cpp): SUBMIT saves every store and leaves the form
// set, EXIT and RESET discard and leave it (RESET also marks a reset as
// required), the FORM_ requests save or discard the stores of the current
// form's questions and FORM_..._EXIT goes back to the form before,
// QUESTION_APPLY saves the question's store, RECONNECT is noted.
//
// Saving: for each store whose bytes covered by questions differ from the
// copy as loaded, BlockToConfig of the load request over the edit copy, and
// Config Routing RouteConfig of the result; the first failure stops and is
// returned. Discarding puts the loaded copy back.
//
// Conditions: a question or statement is hidden while one of its enclosing
// suppress-if or disable-if expressions is TRUE, grayed while an enclosing
// gray-out-if is. EQ_ID_VAL compares the current value of the question with
// that id in the open form set; a question that has no value (no storage,
// or none with that id) makes it FALSE.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "emulator/browser/BrowserEngineIfr.h"
#include "emulator/hii/ConfigString.h"
#include "platform/HiiConfigAccess.h"

namespace emu {

class Machine;

// One buffer store of the open form set.
struct StoreCopy {
  ifr::Store Declaration;
  std::u16string Header;              // GUID=..&NAME=..&PATH=..
  std::vector<config::Range> Ranges;  // what loading asks for and saving sends
  std::vector<UINT8> Edit;            // the browser's copy
  std::vector<UINT8> Loaded;          // as loaded or last saved
  EFI_STATUS LoadStatus = EFI_NOT_STARTED;  // EFI_NOT_STARTED: nothing to ask for

  bool Changed() const;
};

// A line of a form as a screen would show it.
struct DisplayItem {
  ifr::Item::Kind Type = ifr::Item::Kind::Subtitle;
  UINT16 Prompt = 0;
  UINT16 TextTwo = 0;
  UINT16 QuestionId = 0;  // 0 for statements
  bool Visible = true;
  bool Grayed = false;
};

class BrowserEngine {
 public:
  explicit BrowserEngine(Machine &Owner);
  BrowserEngine(const BrowserEngine &) = delete;
  BrowserEngine &operator=(const BrowserEngine &) = delete;

  // Opens the form set with FormSetGuid (null: the first) of the package
  // list Handle, on form FormId (0: its first form), closing the one open
  // before. EFI_NOT_FOUND for an unknown handle, form set or form;
  // EFI_VOLUME_CORRUPTED when the form set was not found and a form
  // package of the list was refused by the decoder. Either way Faults()
  // tells which packages were refused, where and why.
  EFI_STATUS Open(EFI_HII_HANDLE Handle, const EFI_GUID *FormSetGuid = nullptr, UINT16 FormId = 0);
  const std::vector<ifr::PackageFault> &Faults() const { return Faults_; }
  // Leaves the form set; changes not saved are lost.
  void Close();
  bool IsOpen() const { return Set_.has_value(); }
  const ifr::FormSet &FormSet() const { return *Set_; }  // only while open
  EFI_HII_HANDLE HiiHandle() const { return HiiHandle_; }

  // Navigation: the form on display, moving to another (which remembers
  // the one left), and going back (from the first form: leaving).
  UINT16 CurrentForm() const { return Forms_.empty() ? 0 : Forms_.back(); }
  std::size_t FormDepth() const { return Forms_.size(); }  // 1 on the form opened first
  EFI_STATUS GoToForm(UINT16 FormId);
  void Back();

  // Stores and values.
  const std::vector<StoreCopy> &Stores() const { return Stores_; }
  bool Changed() const;  // a store holds a change not yet saved
  const StoreCopy *FindStore(const EFI_GUID &Guid, std::u16string_view Name) const;
  std::optional<UINT64> Value(UINT16 QuestionId) const;
  EFI_STATUS SetValue(UINT16 QuestionId, UINT64 NewValue);
  EFI_STATUS Select(UINT16 QuestionId);
  EFI_STATUS Submit();
  // Routes every store that was read, changed or not (the Setup program's
  // save): the driver's RouteConfig writes only what changed, and a save
  // lets it finish what an action left pending, such as a new password.
  // Stores whose load failed are routed only when they changed.
  EFI_STATUS SubmitAll();
  void Discard();
  // The standard defaults of every question that has one, written into
  // the edit copies (a screen's "load defaults"); no callback is made.
  // Bytes that no default covers keep their values.
  void LoadDefaults();
  // Whether a question with EFI_IFR_FLAG_RESET_REQUIRED holds another
  // value in the edit copy than as loaded or last saved.
  bool ResetRequiredChanged() const;

  // Conditions.
  bool Holds(const ifr::Expr &Test) const;
  bool IsVisible(UINT16 QuestionId) const;
  bool IsGrayed(UINT16 QuestionId) const;
  std::vector<DisplayItem> Items(UINT16 FormId) const;

  // BrowserCallback of Form Browser2 for the open form set's stores. A
  // null name or GUID means its first store. RetrieveData TRUE writes
  // "OFFSET=0&WIDTH=<size>&VALUE=.." (the store's <ConfigResp> without its
  // header) with EFI_BUFFER_TOO_SMALL and the size in bytes, terminator
  // included, when *ResultsDataSize is less; FALSE takes the blocks of
  // ResultsData (with or without a header) into the edit copy, all or
  // nothing, *ResultsDataSize unread. EFI_NOT_FOUND for a store it does
  // not hold (or with no form set open).
  EFI_STATUS BrowserCallback(UINTN *ResultsDataSize, EFI_STRING ResultsData, BOOLEAN RetrieveData,
                             const EFI_GUID *VariableGuid, const CHAR16 *VariableName);

  // What the driver's action requests left behind since the last Open.
  bool ResetRequired() const { return ResetRequired_; }
  bool ReconnectRequired() const { return ReconnectRequired_; }
  // Every request carried out, NONE left out, in order.
  const std::vector<EFI_BROWSER_ACTION_REQUEST> &Requests() const { return Requests_; }

 private:
  enum class Scope { Nothing, FormSet, Form, Question };

  // BrowserEngineStores.cpp
  void LoadStores();
  void Load(StoreCopy &Store);
  void ApplyDefaults(StoreCopy &Store) const;
  EFI_STATUS Save(StoreCopy &Store);
  StoreCopy *StoreOf(const ifr::Question &Entry);
  const StoreCopy *StoreOf(const ifr::Question &Entry) const;
  StoreCopy *CallbackStore(const EFI_GUID *Guid, const CHAR16 *Name);
  bool InScope(const StoreCopy &Store, Scope Which, const ifr::Question *Entry) const;
  EFI_STATUS SaveScope(Scope Which, const ifr::Question *Entry);
  void DiscardScope(Scope Which, const ifr::Question *Entry);

  // BrowserEngineConditions.cpp
  bool Hidden(const std::vector<ifr::Condition> &Conditions) const;
  bool Grayed(const std::vector<ifr::Condition> &Conditions) const;
  bool Selectable(const ifr::Question &Entry) const;

  // BrowserEngineActions.cpp
  EFI_STATUS Change(ifr::Question Entry, std::optional<UINT64> NewValue);  // a copy: a request may close the form set
  EFI_STATUS Callback(EFI_BROWSER_ACTION Action, const ifr::Question &Entry,
                      std::optional<UINT64> NewValue, EFI_BROWSER_ACTION_REQUEST *Request);
  EFI_STATUS Honour(EFI_BROWSER_ACTION_REQUEST Request, const ifr::Question &Entry);

  void Write(const ifr::Question &Entry, UINT64 NewValue);
  bool Accepts(const ifr::Question &Entry, UINT64 NewValue) const;

  Machine &M_;
  std::optional<ifr::FormSet> Set_;
  EFI_HII_HANDLE HiiHandle_ = nullptr;
  EFI_HANDLE DriverHandle_ = nullptr;
  EFI_HII_CONFIG_ACCESS_PROTOCOL *Access_ = nullptr;
  std::vector<UINT8> DevicePath_;
  std::vector<StoreCopy> Stores_;
  std::vector<UINT16> Forms_;  // the forms moved through, the current one last
  bool ResetRequired_ = false;
  bool ReconnectRequired_ = false;
  std::vector<EFI_BROWSER_ACTION_REQUEST> Requests_;
  std::vector<ifr::PackageFault> Faults_;  // of the last Open
};

}  // namespace emu
