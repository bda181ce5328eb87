// The browser engine and the Form Browser2 protocol over the fixture form
// set: loading the stores through Config Routing, BrowserCallback, the
// driver's Callback around a change and the action requests it answers
// with, saving only what changed, discarding, and the conditions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/browser/BrowserEngine.h"
#include "emulator/browser/FormBrowser.h"
#include "emulator/support/Status.h"
#include "tests/emulator/HiiFormFixture.h"

namespace emu_test {
namespace {

// Runs a browser engine against a fixture driver that records what reaches it. A test opens the
// form set, edits the engine's copy of a store through SetValue or Put, and then compares three
// places: the engine's values, the driver's recorded extracts, callbacks and routes, and the bytes
// the driver itself holds. Open has to come first, because the values and the stores exist while a
// form set is open. The protocol tests at the end reach the same engine through a presenter that
// SendForm runs.
std::u16string StatusText(EFI_STATUS Status) {
  std::string Name = emu::StatusName(Status);
  return std::u16string(Name.begin(), Name.end());
}

// Keeps the engine's side (Put, Retrieve, Store) apart from the driver's side (RoutedStores), so
// that a test can tell an edit that is pending from one that was saved.
class BrowserEngineTest : public HiiFormTest {
 protected:
  // Writes blocks into a store's edit copy as a driver would, past the
  // checks a user's change goes through.
  void Put(std::u16string Blocks, const EFI_GUID &Guid = kStoreGuid, const CHAR16 *Name = u"Alpha") {
    // The size plays no part when blocks are stored: 0 is passed and the text is still taken in
    // full.
    UINTN Size = 0;
    // A failed ASSERT returns from Put alone; the calling test goes on and fails at its own
    // checks.
    ASSERT_EQ(EFI_SUCCESS, Engine.BrowserCallback(&Size, Blocks.data(), FALSE, &Guid, Name));
  }

  // The text BrowserCallback retrieves, or the status it failed with.
  std::u16string Retrieve(const EFI_GUID *Guid, const CHAR16 *Name) {
    CHAR16 Buffer[256] = {};
    // In bytes, not characters: 256 CHAR16 are 512.
    UINTN Size = sizeof(Buffer);
    EFI_STATUS Status = Engine.BrowserCallback(&Size, Buffer, TRUE, Guid, Name);
    // Failures come back as text so that a table of cases needs one expected column for both block
    // text and refusals.
    return EFI_ERROR(Status) ? StatusText(Status) : std::u16string(Buffer);
  }

  const emu::StoreCopy &Store(const EFI_GUID &Guid, std::u16string_view Name) {
    const emu::StoreCopy *Found = Engine.FindStore(Guid, Name);
    EXPECT_NE(Found, nullptr);
    return *Found;
  }

  // The stores that RouteConfig reached, by the header each string began with.
  std::vector<std::u16string> RoutedStores() {
    std::vector<std::u16string> Names;
    for (const std::u16string &Config : Driver.Routes) {
      // A string with neither header becomes "?", so an unexpected route shows up in the
      // comparison instead of vanishing from it.
      Names.push_back(Config.starts_with(AlphaHeader) ? u"Alpha" : Config.starts_with(BetaHeader) ? u"Beta" : u"?");
    }
    return Names;
  }

  // Built on the base fixture's machine, which is constructed before this member. Each test gets
  // its own engine, with no form set open yet.
  emu::BrowserEngine Engine{Machine};
};

// Has the same form as Retrieve's result for a failure, so the two can be compared directly.
const std::u16string kNotFound = StatusText(EFI_NOT_FOUND);

// ---------------------------------------------------------------------------
// Loading

TEST_F(BrowserEngineTest, OpenLoadsEachStoreWithOneRequestCoveringItsQuestions) {
  ASSERT_EQ(EFI_SUCCESS, Engine.Open(HiiHandle));
  // Level is at byte 0 of Alpha, Enabled at 2, Timeout at 3 and 4, Mode at 5. The neighbours 2 to
  // 5 merge into one block of width 4, while the gap at byte 1 keeps Level in a block of its own.
  EXPECT_EQ(Driver.Extracts, (std::vector<std::u16string>{AlphaHeader + u"&OFFSET=0&WIDTH=0001&OFFSET=2&WIDTH=0004",
                                                           BetaHeader + u"&OFFSET=0&WIDTH=0002"}));
  EXPECT_EQ(Engine.Value(kLevel), 2u);
  EXPECT_EQ(Engine.Value(kEnabled), 0u);
  EXPECT_EQ(Engine.Value(kTimeout), 0x012Cu);
  EXPECT_EQ(Engine.Value(kMode), 1u);
  EXPECT_EQ(Engine.Value(kMirrorLow), 7u);
  EXPECT_EQ(Engine.Value(kMirrorHigh), 8u);
  EXPECT_EQ(Engine.Value(kMirrorLevel), 2u);
  // An action has no stored value, which is told apart from a value of 0.
  EXPECT_EQ(Engine.Value(kRun), std::nullopt);
  // The driver holds 0x99 in this byte, so a 0 here proves that it was not fetched.
  EXPECT_EQ(Store(kStoreGuid, u"Alpha").Edit[1], 0) << "a byte no question covers is not asked for";
  EXPECT_EQ(Store(kStoreGuid, u"Alpha").LoadStatus, EFI_SUCCESS);
  // No question is bound to Gamma, so no request is made for it and its status stays at "not
  // started" rather than success.
  EXPECT_EQ(Store(kStoreGuid, u"Gamma").LoadStatus, EFI_NOT_STARTED);
  EXPECT_EQ(Engine.CurrentForm(), 1);
  // The strings passed to and from Config Routing are pool allocations; one left alive here would
  // be a leak in the load path.
  EXPECT_TRUE(Machine.Pool().Live().empty()) << Machine.Pool().LeakReport();
}

TEST_F(BrowserEngineTest, StoreThatCannotBeReadStartsFromTheStandardDefaults) {
  // The driver loses the store while the form set still declares it, so the request for Alpha
  // fails but Open as a whole must not.
  Driver.Stores.erase(Driver.Stores.begin());  // Alpha
  ASSERT_EQ(EFI_SUCCESS, Engine.Open(HiiHandle));
  EXPECT_EQ(Store(kStoreGuid, u"Alpha").LoadStatus, EFI_NOT_FOUND);
  EXPECT_EQ(Engine.Value(kLevel), 1u);
  EXPECT_EQ(Engine.Value(kEnabled), 1u);
  EXPECT_EQ(Engine.Value(kTimeout), 30u);
  EXPECT_EQ(Engine.Value(kMode), 0u);
  // Beta is still read from the driver: the fallback to defaults is made store by store.
  EXPECT_EQ(Engine.Value(kMirrorLow), 7u);
  // The defaults count as the starting point, not as an edit, so they are not waiting to be saved.
  EXPECT_FALSE(Store(kStoreGuid, u"Alpha").Changed());
}

TEST_F(BrowserEngineTest, OpenRefusesWhatItCannotFind) {
  // Three different misses: a handle that is not registered, a GUID that belongs to a store and
  // not to a form set, and a form id the form set lacks.
  EXPECT_EQ(EFI_NOT_FOUND, Engine.Open(reinterpret_cast<EFI_HII_HANDLE>(0x1234)));
  EXPECT_EQ(EFI_NOT_FOUND, Engine.Open(HiiHandle, &kStoreGuid));
  EXPECT_EQ(EFI_NOT_FOUND, Engine.Open(HiiHandle, &kFormSetGuid, 7));
  EXPECT_FALSE(Engine.IsOpen());
  EXPECT_EQ(EFI_SUCCESS, Engine.Open(HiiHandle, &kFormSetGuid, 2));
  EXPECT_EQ(Engine.CurrentForm(), 2);
}

// ---------------------------------------------------------------------------
// BrowserCallback

TEST_F(BrowserEngineTest, BrowserCallbackAsksForTheSizeTheResultsNeed) {
  ASSERT_EQ(EFI_SUCCESS, Engine.Open(HiiHandle));
  // The value is one number with the highest offset first: the bytes 02 00 00 2C 01 01 read
  // backwards give 01012c000002.
  const std::u16string Body = u"OFFSET=0&WIDTH=0006&VALUE=01012c000002";
  // The size includes the terminating NUL: 38 characters and the NUL make 39, times 2 bytes is 78.
  const UINTN Needed = (Body.size() + 1) * sizeof(CHAR16);
  CHAR16 Scratch[1] = {};
  UINTN Size = 0;
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, Engine.BrowserCallback(&Size, Scratch, TRUE, nullptr, nullptr));
  EXPECT_EQ(Size, Needed);

  std::vector<CHAR16> Buffer(Body.size() + 1, u'#');
  // One character short, 76 bytes, to pin the exact limit. The '#' filling then shows that a
  // refused call leaves the buffer untouched.
  Size = Needed - sizeof(CHAR16);
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, Engine.BrowserCallback(&Size, Buffer.data(), TRUE, nullptr, nullptr));
  EXPECT_EQ(Buffer[0], u'#');
  Size = Needed;
  ASSERT_EQ(EFI_SUCCESS, Engine.BrowserCallback(&Size, Buffer.data(), TRUE, nullptr, nullptr));
  EXPECT_EQ(emu::Ucs2View(Buffer.data()), Body);
  EXPECT_EQ(Size, Needed);
}

TEST_F(BrowserEngineTest, BrowserCallbackFindsTheStoreByGuidAndName) {
  EXPECT_EQ(Retrieve(nullptr, nullptr), kNotFound) << "no form set open";
  ASSERT_EQ(EFI_SUCCESS, Engine.Open(HiiHandle));
  const std::u16string Alpha = u"OFFSET=0&WIDTH=0006&VALUE=01012c000002";
  // Without a GUID the name is ignored, which is why "Beta" alone still gives Alpha. With a GUID,
  // both must match: Beta is registered under the other GUID, and "alpha" fails because case
  // counts. Gamma can be retrieved although it was never loaded, as four zero bytes.
  struct {
    const EFI_GUID *Guid;
    const CHAR16 *Name;
    std::u16string Expected;
  } const Cases[] = {
      {nullptr, nullptr, Alpha},
      {&kStoreGuid, nullptr, Alpha},
      {nullptr, u"Beta", Alpha},
      {&kStoreGuid, u"Alpha", Alpha},
      {&kOtherStoreGuid, u"Beta", u"OFFSET=0&WIDTH=0002&VALUE=0807"},
      {&kStoreGuid, u"Gamma", u"OFFSET=0&WIDTH=0004&VALUE=00000000"},
      {&kStoreGuid, u"Beta", kNotFound},
      {&kStoreGuid, u"Delta", kNotFound},
      {&kStoreGuid, u"alpha", kNotFound},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(emu::Utf8FromUcs2(Case.Name != nullptr ? Case.Name : u"(null)"));
    EXPECT_EQ(Retrieve(Case.Guid, Case.Name), Case.Expected);
  }
  Engine.Close();
  EXPECT_EQ(Retrieve(nullptr, nullptr), kNotFound) << "form set closed";
}

TEST_F(BrowserEngineTest, BrowserCallbackTakesBlocksIntoTheEditCopyAllOrNothing) {
  ASSERT_EQ(EFI_SUCCESS, Engine.Open(HiiHandle));
  // The value is written as a number, so 0064 puts 64 00 into bytes 3 and 4, and Timeout reads
  // 100.
  Put(u"OFFSET=3&WIDTH=2&VALUE=0064");
  EXPECT_EQ(Engine.Value(kTimeout), 100u);
  // Blocks may also follow a full config header; the outcome is the same as for bare blocks.
  Put(AlphaHeader + u"&OFFSET=0&WIDTH=1&VALUE=00");
  EXPECT_EQ(Engine.Value(kLevel), 0u);
  EXPECT_TRUE(Store(kStoreGuid, u"Alpha").Changed());
  EXPECT_EQ(StoreBytes(u"Alpha")[3], 0x2C) << "the driver's store is not written";

  // The first block is well formed and would set Level to 2, but the second has no VALUE. Level
  // still being 0 afterwards shows that nothing is applied before the whole string has been
  // parsed.
  std::u16string Bad = u"OFFSET=0&WIDTH=1&VALUE=02&OFFSET=3&WIDTH=2";
  UINTN Size = 0;
  EXPECT_EQ(EFI_INVALID_PARAMETER, Engine.BrowserCallback(&Size, Bad.data(), FALSE, nullptr, nullptr));
  EXPECT_EQ(Engine.Value(kLevel), 0u);
  EXPECT_EQ(EFI_INVALID_PARAMETER, Engine.BrowserCallback(&Size, nullptr, FALSE, nullptr, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Engine.BrowserCallback(nullptr, Bad.data(), TRUE, nullptr, nullptr));
}

// A form package the decoder refuses is not dropped without a word: Open
// says the list is corrupted and keeps the decoder's offset and reason.
TEST_F(BrowserEngineTest, AFormPackageTheDecoderRefusesIsReportedWithItsOffset) {
  std::vector<UINT8> Package = setupcc::EncodeFormPackage(FixtureFormSet());
  // The package header takes 4 bytes, so the form set's opcode is byte 4, the offset that the
  // fault must name below.
  Package[sizeof(EFI_HII_PACKAGE_HEADER)] = EFI_IFR_FORM_OP;  // the form set's opcode replaced
  std::vector<UINT8> List = PackageList(kOtherStoreGuid, {Package});  // a GUID of its own
  EFI_HII_HANDLE Broken = nullptr;
  ASSERT_EQ(EFI_SUCCESS, Machine.Hii().NewPackageList(reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(List.data()),
                                                      DriverHandle, &Broken));
  EXPECT_EQ(EFI_VOLUME_CORRUPTED, Engine.Open(Broken));
  ASSERT_EQ(Engine.Faults().size(), 1u);
  // The broken package is the list's first, hence index 0; the offset counts from the start of
  // that package, header included.
  EXPECT_EQ(Engine.Faults()[0].PackageIndex, 0u);
  EXPECT_EQ(Engine.Faults()[0].Offset, sizeof(EFI_HII_PACKAGE_HEADER));
  EXPECT_FALSE(Engine.Faults()[0].Reason.empty());
  EXPECT_NE(Engine.Faults()[0].Text().find("offset 0x0004: "), std::string::npos) << Engine.Faults()[0].Text();

  ASSERT_EQ(EFI_SUCCESS, Engine.Open(HiiHandle));
  // Faults belong to the latest Open, so a successful one leaves none behind.
  EXPECT_TRUE(Engine.Faults().empty());
  // Loading the good form set's stores goes through the routing, which
  // meets the same driver's broken package and records it.
  EXPECT_EQ(1u, Machine.Faults().Count(emu::FaultArea::Hii)) << Machine.Faults().Describe();
  Machine.Faults().Clear();
}

// ---------------------------------------------------------------------------
// Changes and the driver's Callback

// One call per change, CHANGED, made once the copy holds the new value: the
// driver's handlers run for whatever action they are handed.
TEST_F(BrowserEngineTest, ChangeSendsOneChangedCallbackWithTheNewValueInTheCopy) {
  ASSERT_EQ(EFI_SUCCESS, Engine.Open(HiiHandle));
  // The callback reads the engine while SetValue is still running; this is what proves that the
  // copy is updated before the driver is called.
  std::vector<std::optional<UINT64>> Seen;
  Driver.OnCallback = [&](const CallbackCall &, EFI_BROWSER_ACTION_REQUEST *) {
    Seen.push_back(Engine.Value(kLevel));
    return EFI_SUCCESS;
  };
  // Level has to change first: it loads as 2, which grays Enabled, and the second SetValue would
  // be refused.
  ASSERT_EQ(EFI_SUCCESS, Engine.SetValue(kLevel, 1));
  ASSERT_EQ(EFI_SUCCESS, Engine.SetValue(kEnabled, 1));
  EXPECT_EQ(Driver.Callbacks, (std::vector<CallbackCall>{
                                  {EFI_BROWSER_ACTION_CHANGED, kLevel, EFI_IFR_TYPE_NUM_SIZE_8, 1},
                                  {EFI_BROWSER_ACTION_CHANGED, kEnabled, EFI_IFR_TYPE_BOOLEAN, 1},
                              }));
  // Both entries are Level's value, since the handler reads kLevel for either question; the second
  // call still sees the 1 set before.
  EXPECT_EQ(Seen, (std::vector<std::optional<UINT64>>{1u, 1u}));
  EXPECT_EQ(Engine.Value(kEnabled), 1u);
}

TEST_F(BrowserEngineTest, ACallbackThatFailsPutsTheValueBackUnlessItIsUnsupported) {
  ASSERT_EQ(EFI_SUCCESS, Engine.Open(HiiHandle));
  // Captured by reference, so assigning to it later changes what the installed handler returns.
  EFI_STATUS Answer = EFI_DEVICE_ERROR;
  Driver.OnCallback = [&](const CallbackCall &, EFI_BROWSER_ACTION_REQUEST *Request) {
    *Request = EFI_BROWSER_ACTION_REQUEST_SUBMIT;
    return Answer;
  };
  EXPECT_EQ(EFI_DEVICE_ERROR, Engine.SetValue(kLevel, 0));
  // Putting the old value back does not raise a second callback.
  EXPECT_EQ(Driver.Callbacks.size(), 1u);
  EXPECT_EQ(Engine.Value(kLevel), 2u);
  EXPECT_FALSE(Store(kStoreGuid, u"Alpha").Changed());
  EXPECT_TRUE(Engine.IsOpen());  // the request of a failed call is not honoured
  EXPECT_TRUE(Driver.Routes.empty());

  // EFI_UNSUPPORTED counts as the driver having nothing to say about the change: the new value
  // stays, and unlike after a real failure the SUBMIT request is carried out.
  Answer = EFI_UNSUPPORTED;
  EXPECT_EQ(EFI_SUCCESS, Engine.SetValue(kLevel, 0));
  EXPECT_EQ(Driver.Callbacks.size(), 2u);
  EXPECT_FALSE(Engine.IsOpen());  // SUBMIT saved and left
  EXPECT_EQ(Driver.Routes.size(), 1u);
}

TEST_F(BrowserEngineTest, QuestionWithoutTheCallbackFlagRaisesNoCallback) {
  ASSERT_EQ(EFI_SUCCESS, Engine.Open(HiiHandle));
  // 500 is within the question's range, and Timeout is shown because Level is 2, so the missing
  // callback cannot be put down to a refusal.
  ASSERT_EQ(EFI_SUCCESS, Engine.SetValue(kTimeout, 500));
  EXPECT_TRUE(Driver.Callbacks.empty());
  EXPECT_EQ(Engine.Value(kTimeout), 500u);
}

TEST_F(BrowserEngineTest, ChangesTheUserCouldNotMakeAreRefused) {
  // State brings each question into the condition under test. The checkbox case sets Level to 1 so
  // that Enabled is not grayed and the value itself is what gets refused; the suppressed case
  // clears Level and Enabled, which hides Timeout.
  struct {
    const char *Name;
    std::u16string State;  // Alpha blocks put first, or empty
    UINT16 Question;
    UINT64 Value;
    EFI_STATUS Status;
  } const Cases[] = {
      {"unknown question", u"", 0x4444, 0, EFI_NOT_FOUND},
      {"action", u"", kRun, 0, EFI_UNSUPPORTED},
      {"not an option", u"", kLevel, 3, EFI_INVALID_PARAMETER},
      {"below the minimum", u"", kTimeout, 0, EFI_INVALID_PARAMETER},
      {"above the maximum", u"", kTimeout, 1001, EFI_INVALID_PARAMETER},
      {"checkbox beyond 1", u"OFFSET=0&WIDTH=1&VALUE=01", kEnabled, 2, EFI_INVALID_PARAMETER},
      {"grayed", u"OFFSET=0&WIDTH=1&VALUE=02", kEnabled, 1, EFI_ACCESS_DENIED},
      {"suppressed", u"OFFSET=0&WIDTH=3&VALUE=000000", kTimeout, 5, EFI_ACCESS_DENIED},
      {"disabled", u"", kMirrorLow, 1, EFI_ACCESS_DENIED},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ASSERT_EQ(EFI_SUCCESS, Engine.Open(HiiHandle));
    if (!Case.State.empty()) {
      Put(Case.State);
    }
    // Empty for the unknown question and for the action, so for those the comparison checks that
    // they still have no value.
    std::optional<UINT64> Before = Engine.Value(Case.Question);
    EXPECT_EQ(Case.Status, Engine.SetValue(Case.Question, Case.Value));
    EXPECT_EQ(Engine.Value(Case.Question), Before);
    // The checks come before the driver is involved, so a refused change never reaches its
    // handler.
    EXPECT_TRUE(Driver.Callbacks.empty());
  }
}

TEST_F(BrowserEngineTest, SelectingAnActionOrARefCallsBackAndTheRefMovesOn) {
  ASSERT_EQ(EFI_SUCCESS, Engine.Open(HiiHandle));
  ASSERT_EQ(EFI_SUCCESS, Engine.Select(kRun));
  EXPECT_EQ(Engine.CurrentForm(), 1);
  // A ref calls the driver before it moves, which the refusal further down relies on:
  // EFI_ACCESS_DENIED there keeps form 1 on display.
  ASSERT_EQ(EFI_SUCCESS, Engine.Select(kMore));
  EXPECT_EQ(Engine.CurrentForm(), 2);
  ASSERT_EQ(Driver.Callbacks.size(), 2u);
  const std::pair<UINT16, UINT8> Expected[] = {{kRun, EFI_IFR_TYPE_ACTION}, {kMore, EFI_IFR_TYPE_REF}};
  for (std::size_t Index = 0; Index < 2; Index++) {
    EXPECT_EQ(Driver.Callbacks[Index].Action, EFI_BROWSER_ACTION_CHANGED) << Index;
    EXPECT_EQ(Driver.Callbacks[Index].QuestionId, Expected[Index].first) << Index;
    EXPECT_EQ(Driver.Callbacks[Index].Type, Expected[Index].second) << Index;
  }
  Engine.Back();
  EXPECT_EQ(Engine.CurrentForm(), 1);

  Driver.OnCallback = [](const CallbackCall &, EFI_BROWSER_ACTION_REQUEST *) { return EFI_ACCESS_DENIED; };
  EXPECT_EQ(EFI_ACCESS_DENIED, Engine.Select(kMore));
  EXPECT_EQ(Engine.CurrentForm(), 1);
  // Level holds a value, so it is changed through SetValue; Select takes actions and refs.
  EXPECT_EQ(EFI_UNSUPPORTED, Engine.Select(kLevel));
}

// ---------------------------------------------------------------------------
// Action requests

struct RequestCase {
  // Doubles as the suffix of the test's name, so it must be unique and made of letters and digits.
  const char *Name;
  EFI_BROWSER_ACTION_REQUEST Request;
  // The stores in the order they reach the driver; empty when the request saves nothing.
  std::vector<std::u16string> Routed;
  bool Open;
  bool Reset;
  bool Reconnect;
  // Compared only in rows where Open is true; in the others the false is a filler.
  bool AlphaPending;  // while open
  bool BetaPending;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RequestCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const RequestCase &Case, std::ostream *Out) { *Out << Case.Name; }

// The form requests act on the form on display, form 1, so they touch Alpha and leave Beta
// pending. The two form exits close the form set here because no form was visited before form 1,
// and Beta's edit is then dropped. Reconnect only sets a flag: nothing is saved or discarded.
const RequestCase kRequestCases[] = {
    {"None", EFI_BROWSER_ACTION_REQUEST_NONE, {}, true, false, false, true, true},
    {"Submit", EFI_BROWSER_ACTION_REQUEST_SUBMIT, {u"Alpha", u"Beta"}, false, false, false, false, false},
    {"Exit", EFI_BROWSER_ACTION_REQUEST_EXIT, {}, false, false, false, false, false},
    {"Reset", EFI_BROWSER_ACTION_REQUEST_RESET, {}, false, true, false, false, false},
    {"FormApply", EFI_BROWSER_ACTION_REQUEST_FORM_APPLY, {u"Alpha"}, true, false, false, false, true},
    {"FormDiscard", EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD, {}, true, false, false, false, true},
    {"FormSubmitExit", EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT, {u"Alpha"}, false, false, false, false, false},
    {"FormDiscardExit", EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT, {}, false, false, false, false, false},
    {"QuestionApply", EFI_BROWSER_ACTION_REQUEST_QUESTION_APPLY, {u"Alpha"}, true, false, false, false, true},
    {"Reconnect", EFI_BROWSER_ACTION_REQUEST_RECONNECT, {}, true, false, true, true, true},
};

class ActionRequests : public BrowserEngineTest, public ::testing::WithParamInterface<RequestCase> {};

// Alpha and Beta both have changes when the one-of's CHANGED callback
// answers with the request; Beta is bound to questions of form 2 only.
TEST_P(ActionRequests, AreCarriedOutAfterTheCallbacks) {
  const RequestCase &Case = GetParam();
  ASSERT_EQ(EFI_SUCCESS, Engine.Open(HiiHandle));
  // Gives Alpha a change that is older than the one that raises the request, so the table shows
  // whether a request covers the whole store or just the question that triggered it.
  ASSERT_EQ(EFI_SUCCESS, Engine.SetValue(kTimeout, 500));
  // Written with Put because the question on this byte sits under a disable-if and SetValue would
  // refuse it.
  Put(u"OFFSET=0&WIDTH=1&VALUE=55", kOtherStoreGuid, u"Beta");
  Driver.OnCallback = [&](const CallbackCall &Call, EFI_BROWSER_ACTION_REQUEST *Request) {
    if (Call.Action == EFI_BROWSER_ACTION_CHANGED) {
      *Request = Case.Request;
    }
    return EFI_SUCCESS;
  };
  ASSERT_EQ(EFI_SUCCESS, Engine.SetValue(kLevel, 1));

  EXPECT_EQ(RoutedStores(), Case.Routed);
  EXPECT_EQ(Engine.IsOpen(), Case.Open);
  EXPECT_EQ(Engine.ResetRequired(), Case.Reset);
  EXPECT_EQ(Engine.ReconnectRequired(), Case.Reconnect);
  // For None the list of requests is left unchecked.
  if (Case.Request != EFI_BROWSER_ACTION_REQUEST_NONE) {
    EXPECT_EQ(Engine.Requests(), std::vector<EFI_BROWSER_ACTION_REQUEST>{Case.Request});
  }
  if (Case.Open) {
    EXPECT_EQ(Store(kStoreGuid, u"Alpha").Changed(), Case.AlphaPending);
    EXPECT_EQ(Store(kOtherStoreGuid, u"Beta").Changed(), Case.BetaPending);
  }
  if (!Case.Routed.empty()) {
    // Every row that routes anything includes Alpha. Level is now 01 and Timeout 500, or 0x01F4,
    // stored as F4 01. That holds for QuestionApply as well, so the earlier edit goes along with
    // the question that was applied. The 0x99 survives because no block covers it.
    EXPECT_EQ(StoreBytes(u"Alpha"), (std::vector<UINT8>{0x01, 0x99, 0x00, 0xF4, 0x01, 0x01}));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ActionRequests, ::testing::ValuesIn(kRequestCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(BrowserEngineTest, FormDiscardExitGoesBackToTheFormBefore) {
  ASSERT_EQ(EFI_SUCCESS, Engine.Open(HiiHandle));
  // Visiting form 2 from form 1 leaves a form to go back to; with none, the same request closes
  // the form set, as in the table above.
  ASSERT_EQ(EFI_SUCCESS, Engine.GoToForm(2));
  Driver.OnCallback = [](const CallbackCall &Call, EFI_BROWSER_ACTION_REQUEST *Request) {
    if (Call.Action == EFI_BROWSER_ACTION_CHANGED) {
      *Request = EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT;
    }
    return EFI_SUCCESS;
  };
  ASSERT_EQ(EFI_SUCCESS, Engine.SetValue(kMode, 0));
  EXPECT_TRUE(Engine.IsOpen());
  EXPECT_EQ(Engine.CurrentForm(), 1);
  // The 0 just set is gone again, so the discard took place before the step back.
  EXPECT_EQ(Engine.Value(kMode), 1u);
  EXPECT_TRUE(Driver.Routes.empty());
}

// ---------------------------------------------------------------------------
// Saving and discarding

TEST_F(BrowserEngineTest, SubmitRoutesTheQuestionBlocksOfChangedStoresOnly) {
  ASSERT_EQ(EFI_SUCCESS, Engine.Open(HiiHandle));
  ASSERT_EQ(EFI_SUCCESS, Engine.SetValue(kTimeout, 500));
  ASSERT_EQ(EFI_SUCCESS, Engine.Submit());
  // Blocks are limited to bytes that questions cover. In 0101f400 the highest offset comes first:
  // Mode 01, Timeout 01f4, Enabled 00.
  EXPECT_EQ(Driver.Routes, std::vector<std::u16string>{AlphaHeader +
                                                        u"&OFFSET=0&WIDTH=0001&VALUE=02&OFFSET=2&WIDTH=0004&VALUE=0101f400"});
  EXPECT_EQ(StoreBytes(u"Alpha"), (std::vector<UINT8>{0x02, 0x99, 0x00, 0xF4, 0x01, 0x01}));
  EXPECT_FALSE(Store(kStoreGuid, u"Alpha").Changed());
  // A successful save makes the edited values the new starting point, so a second Submit finds no
  // difference and sends nothing.
  ASSERT_EQ(EFI_SUCCESS, Engine.Submit());
  EXPECT_EQ(Driver.Routes.size(), 1u);
  EXPECT_TRUE(Machine.Pool().Live().empty()) << Machine.Pool().LeakReport();
}

// The Setup program's save: every store that was read goes to the driver,
// changed or not, so that it can finish what an action left pending.
TEST_F(BrowserEngineTest, SubmitAllRoutesEveryStoreThatWasRead) {
  ASSERT_EQ(EFI_SUCCESS, Engine.Open(HiiHandle));
  ASSERT_EQ(EFI_SUCCESS, Engine.SubmitAll());
  EXPECT_EQ(RoutedStores(), (std::vector<std::u16string>{u"Alpha", u"Beta"}));  // Gamma has no question to read
  // Nothing was edited, so the driver gets back the values it supplied and its bytes stay as they
  // were.
  EXPECT_EQ(StoreBytes(u"Alpha"), (std::vector<UINT8>{0x02, 0x99, 0x00, 0x2C, 0x01, 0x01}));
  Engine.Close();
  // With the form set closed there are no stores to send, and this is reported as an error rather
  // than as an empty success.
  EXPECT_EQ(EFI_NOT_READY, Engine.SubmitAll());
}

TEST_F(BrowserEngineTest, NothingIsRoutedWhenNoQuestionByteChanged) {
  ASSERT_EQ(EFI_SUCCESS, Engine.Open(HiiHandle));
  ASSERT_EQ(EFI_SUCCESS, Engine.SetValue(kTimeout, 500));
  // Back to the value that was loaded, 0x12C or 300: a change is a difference in bytes, not a
  // record that SetValue was called.
  ASSERT_EQ(EFI_SUCCESS, Engine.SetValue(kTimeout, 0x12C));
  // Byte 1 does differ now, but no question covers it, so it cannot cause a route.
  Put(u"OFFSET=1&WIDTH=1&VALUE=55");
  ASSERT_EQ(EFI_SUCCESS, Engine.Submit());
  EXPECT_TRUE(Driver.Routes.empty());
}

TEST_F(BrowserEngineTest, SubmitReturnsTheDriversFailure) {
  ASSERT_EQ(EFI_SUCCESS, Engine.Open(HiiHandle));
  ASSERT_EQ(EFI_SUCCESS, Engine.SetValue(kTimeout, 500));
  // Removed after loading, so that Open works on real data and the save is what fails.
  Driver.Stores.erase(Driver.Stores.begin());  // Alpha
  EXPECT_EQ(EFI_NOT_FOUND, Engine.Submit());
  // The edit stays pending after a failed save, so it is not lost and can be submitted again.
  EXPECT_TRUE(Store(kStoreGuid, u"Alpha").Changed());
}

TEST_F(BrowserEngineTest, DiscardPutsTheLoadedCopyBack) {
  ASSERT_EQ(EFI_SUCCESS, Engine.Open(HiiHandle));
  ASSERT_EQ(EFI_SUCCESS, Engine.SetValue(kTimeout, 500));
  // A second store is edited too, because Discard has to restore all of them and not just the one
  // bound to the form on display.
  Put(u"OFFSET=1&WIDTH=1&VALUE=55", kOtherStoreGuid, u"Beta");
  Engine.Discard();
  EXPECT_EQ(Engine.Value(kTimeout), 0x12Cu);
  EXPECT_EQ(Engine.Value(kMirrorHigh), 8u);
  // Submitting afterwards confirms that no trace of the edits is left to be saved.
  ASSERT_EQ(EFI_SUCCESS, Engine.Submit());
  EXPECT_TRUE(Driver.Routes.empty());
}

// ---------------------------------------------------------------------------
// Conditions

TEST_F(BrowserEngineTest, ConditionsFollowTheCurrentValues) {
  ASSERT_EQ(EFI_SUCCESS, Engine.Open(HiiHandle));
  // The rows show the two conditions: Timeout is hidden when Level and Enabled are both 0, and
  // Enabled is grayed when Level is 2.
  struct {
    UINT8 Level;
    UINT8 Enabled;
    bool TimeoutShown;
    bool EnabledGrayed;
  } const Cases[] = {
      {0, 0, false, false}, {0, 1, true, false}, {1, 0, true, false}, {2, 0, true, true}, {2, 1, true, true},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(testing::Message() << "level " << (int)Case.Level << ", enabled " << (int)Case.Enabled);
    // Put is used since SetValue would refuse Enabled while it is grayed. Each number becomes one
    // digit after a fixed 0, so Level 2 gives "02"; this works for values up to 9.
    Put(u"OFFSET=0&WIDTH=1&VALUE=0" + std::u16string(1, (char16_t)(u'0' + Case.Level)) +
        u"&OFFSET=2&WIDTH=1&VALUE=0" + std::u16string(1, (char16_t)(u'0' + Case.Enabled)));
    EXPECT_EQ(Engine.IsVisible(kTimeout), Case.TimeoutShown);
    EXPECT_EQ(Engine.IsGrayed(kEnabled), Case.EnabledGrayed);
    EXPECT_TRUE(Engine.IsVisible(kEnabled));
    EXPECT_FALSE(Engine.IsGrayed(kTimeout));

    // Hidden items stay in the list with Visible false, so the count is 6 in every case and the
    // indexes below are stable.
    std::vector<emu::DisplayItem> Items = Engine.Items(1);
    ASSERT_EQ(Items.size(), 6u);
    EXPECT_EQ(Items[1].QuestionId, kEnabled);
    EXPECT_EQ(Items[1].Grayed, Case.EnabledGrayed);
    // The text in front of Timeout is under the same condition and has to appear and vanish
    // together with it.
    EXPECT_EQ(Items[2].Type, emu::ifr::Item::Kind::Text);
    EXPECT_EQ(Items[2].Visible, Case.TimeoutShown);
    EXPECT_EQ(Items[3].QuestionId, kTimeout);
    EXPECT_EQ(Items[3].Visible, Case.TimeoutShown);
  }
  EXPECT_FALSE(Engine.IsVisible(kMirrorLow)) << "disable-if TRUE";
  EXPECT_TRUE(Engine.IsVisible(kRun));
  EXPECT_FALSE(Engine.IsGrayed(kRun)) << "a test of a question that does not exist is FALSE";
  // An unknown question id counts as not visible instead of being an error.
  EXPECT_FALSE(Engine.IsVisible(0x4444));
}

// ---------------------------------------------------------------------------
// Form Browser2

class FormBrowserTest : public HiiFormTest {
 protected:
  static EFI_FORM_BROWSER2_PROTOCOL *Located() {
    VOID *Interface = nullptr;
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void; on failure the
    // null pointer is returned.
    EXPECT_EQ(EFI_SUCCESS, emu::Machine::Current().BootServices()->LocateProtocol(&gEfiFormBrowser2ProtocolGuid,
                                                                                 nullptr, &Interface));
    return static_cast<EFI_FORM_BROWSER2_PROTOCOL *>(Interface);
  }

  // The one the machine installs at power-on.
  emu::FormBrowser &Browser = Machine.Browser();
};

TEST_F(FormBrowserTest, BrowserCallbackServesTheFormSetOnDisplayOnly) {
  EFI_FORM_BROWSER2_PROTOCOL *Protocol = Located();
  std::u16string Seen;
  // SendForm runs the presenter while the form set is open, which makes it the place to play the
  // user or to call the protocol from within.
  Browser.SetPresenter([&](emu::BrowserEngine &) {
    CHAR16 Buffer[64] = {};
    UINTN Size = sizeof(Buffer);
    EXPECT_EQ(EFI_SUCCESS, Protocol->BrowserCallback(Protocol, &Size, Buffer, TRUE, &kOtherStoreGuid, u"Beta"));
    Seen = Buffer;
  });
  EFI_HII_HANDLE Handles[] = {HiiHandle};
  // Starts as SUBMIT so that the NONE checked below must have been written by SendForm.
  EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_SUBMIT;
  ASSERT_EQ(EFI_SUCCESS, Protocol->SendForm(Protocol, Handles, 1, nullptr, 0, nullptr, &Request));
  EXPECT_EQ(Seen, u"OFFSET=0&WIDTH=0002&VALUE=0807");
  EXPECT_EQ(Request, EFI_BROWSER_ACTION_REQUEST_NONE);

  CHAR16 Buffer[64] = {};
  UINTN Size = sizeof(Buffer);
  // Once SendForm has returned, the form set is closed, and the same protocol call finds no store.
  EXPECT_EQ(EFI_NOT_FOUND, Protocol->BrowserCallback(Protocol, &Size, Buffer, TRUE, nullptr, nullptr));
}

TEST_F(FormBrowserTest, SendFormReportsAResetRequestAndDropsWhatWasNotSaved) {
  EFI_FORM_BROWSER2_PROTOCOL *Protocol = Located();
  Driver.OnCallback = [](const CallbackCall &Call, EFI_BROWSER_ACTION_REQUEST *Request) {
    *Request = Call.QuestionId == kEnabled ? EFI_BROWSER_ACTION_REQUEST_RESET : EFI_BROWSER_ACTION_REQUEST_NONE;
    return EFI_SUCCESS;
  };
  Browser.SetPresenter([](emu::BrowserEngine &Engine) {
    // Level moves off 2 first so that Enabled is no longer grayed. Its callback answers NONE,
    // which keeps the form set open for the second change, and that one asks for the reset.
    EXPECT_EQ(EFI_SUCCESS, Engine.SetValue(kLevel, 0));
    EXPECT_EQ(EFI_SUCCESS, Engine.SetValue(kEnabled, 1));
  });
  EFI_HII_HANDLE Handles[] = {HiiHandle};
  EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
  ASSERT_EQ(EFI_SUCCESS, Protocol->SendForm(Protocol, Handles, 1, const_cast<EFI_GUID *>(&kFormSetGuid), 0,
                                            nullptr, &Request));
  EXPECT_EQ(Request, EFI_BROWSER_ACTION_REQUEST_RESET);
  // Both edits were pending when the reset was requested: neither was routed, and the driver's
  // Level is still 2.
  EXPECT_TRUE(Driver.Routes.empty());
  EXPECT_EQ(StoreBytes(u"Alpha")[0], 0x02);
}

TEST_F(FormBrowserTest, SendFormRefusals) {
  EFI_FORM_BROWSER2_PROTOCOL *Protocol = Located();
  EFI_HII_HANDLE Handles[] = {HiiHandle};
  // Has to run before a presenter is set: the arguments are the same as in a valid call, so the
  // missing presenter is the reason for the refusal.
  EXPECT_EQ(EFI_UNSUPPORTED, Protocol->SendForm(Protocol, Handles, 1, nullptr, 0, nullptr, nullptr));
  // An empty presenter is enough to get past that check, so the refusals that follow come from the
  // arguments.
  Browser.SetPresenter([](emu::BrowserEngine &) {});
  EXPECT_EQ(EFI_INVALID_PARAMETER, Protocol->SendForm(Protocol, nullptr, 1, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Protocol->SendForm(Protocol, Handles, 0, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(EFI_NOT_FOUND, Protocol->SendForm(Protocol, Handles, 1, const_cast<EFI_GUID *>(&kStoreGuid), 0,
                                              nullptr, nullptr));
  // Loading a store would have left an extract request with the driver; an empty list shows that
  // each call was turned down before that.
  EXPECT_TRUE(Driver.Extracts.empty()) << "nothing was opened";
}

}  // namespace
}  // namespace emu_test
