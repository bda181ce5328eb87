// The callback dispatcher over a fake handler registry: registration of the
// handler table, the text-mode switch, the context handed to the handlers,
// and the runs of several handlers for one question.
#include <functional>

#include "ConfigAccessFixture.h"
#include "ExpectedHandlers.h"
#include "config_access/ConfigAccess.h"

namespace {

using namespace config_test;
using driver_test::Protocols;

// A registry that keeps its handlers in registration order and gives those
// of an id one by one, EFI_VOLUME_FULL while more follow. A test can
// instead script the answers of the lookups.
struct LOOKUP_ANSWER {
  EFI_STATUS Status;
  SETUP_QUESTION_HANDLER Handler;
};

struct FAKE_REGISTRY {
  QUESTION_HANDLER_REGISTRY_PROTOCOL Protocol{};
  std::vector<EXPECTED_ROW> Registered;
  std::vector<UINT16> Lookups;
  std::vector<LOOKUP_ANSWER> Script;  // used when not empty
  size_t ScriptAt = 0;
  UINT16 RunId = 0;  // the id whose run is under way
  size_t RunAt = 0;
  std::function<void(UINT64 QuestionId)> OnRegister;

  std::vector<SETUP_QUESTION_HANDLER> HandlersOf(UINT64 QuestionId) const {
    std::vector<SETUP_QUESTION_HANDLER> Handlers;
    for (const EXPECTED_ROW &Row : Registered) {
      if (Row.QuestionId == QuestionId) {
        Handlers.push_back(Row.Handler);
      }
    }
    return Handlers;
  }
};

FAKE_REGISTRY Registry;

EFI_STATUS EFIAPI FakeRegisterHandler(UINT64 QuestionId, SETUP_QUESTION_HANDLER Handler) {
  Registry.Registered.push_back({QuestionId, Handler});
  if (Registry.OnRegister) {
    Registry.OnRegister(QuestionId);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeLookupHandler(UINT16 QuestionId, SETUP_QUESTION_HANDLER *Handler) {
  Registry.Lookups.push_back(QuestionId);
  if (!Registry.Script.empty()) {
    if (Registry.ScriptAt == Registry.Script.size()) {
      ADD_FAILURE() << "lookup after the end of the script";
      return EFI_NOT_FOUND;
    }
    const LOOKUP_ANSWER &Answer = Registry.Script[Registry.ScriptAt++];
    *Handler = Answer.Handler;
    return Answer.Status;
  }
  const std::vector<SETUP_QUESTION_HANDLER> Handlers = Registry.HandlersOf(QuestionId);
  if (Handlers.empty()) {
    return EFI_NOT_FOUND;
  }
  if (Registry.RunId != QuestionId) {
    Registry.RunId = QuestionId;
    Registry.RunAt = 0;
  }
  *Handler = Handlers[Registry.RunAt++];
  if (Registry.RunAt < Handlers.size()) {
    return EFI_VOLUME_FULL;
  }
  Registry.RunId = 0;
  return EFI_SUCCESS;
}

// Handlers that record their runs and the context they were given.
struct HANDLER_RUN {
  int Which;
  SETUP_CALLBACK_CONTEXT Context;
};

std::vector<HANDLER_RUN> Runs;

template <int Which, EFI_STATUS Result>
EFI_STATUS EFIAPI Recorder(SETUP_CALLBACK_CONTEXT *Context) {
  Runs.push_back({Which, *Context});
  return Result;
}

std::vector<int> RunOrder() {
  std::vector<int> Order;
  for (const HANDLER_RUN &Run : Runs) {
    Order.push_back(Run.Which);
  }
  return Order;
}

// An id that the driver's table does not use, served by the tests' own
// handlers as another driver's would be.
constexpr EFI_QUESTION_ID ForeignId = 0x7777;

class CallbackTest : public ConfigAccessFixture {
 protected:
  void SetUp() override {
    ConfigAccessFixture::SetUp();
    ResetRegistry();
  }

  static void ResetRegistry() {
    Registry = FAKE_REGISTRY{};
    Registry.Protocol.RegisterHandler = FakeRegisterHandler;
    Registry.Protocol.LookupHandler = FakeLookupHandler;
    Runs.clear();
  }

  void InstallRegistry() { Protocols.Install(gQuestionHandlerRegistryProtocolGuid, &Registry.Protocol); }

  // A freshly loaded driver and a fresh registry, for each row of a table.
  void StartCase() {
    ReloadConfigAccess();
    ResetRegistry();
  }

  static EFI_STATUS Dispatch(EFI_QUESTION_ID QuestionId) {
    EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
    return Callback(nullptr, EFI_BROWSER_ACTION_CHANGED, QuestionId, 0, nullptr, &Request);
  }

  static bool RegisteredAsExpected(const std::vector<EXPECTED_ROW> &Rows) {
    if (Rows.size() != ARRAY_COUNT(ExpectedHandlerRows)) {
      return false;
    }
    for (size_t Index = 0; Index < Rows.size(); Index++) {
      if (Rows[Index].QuestionId != ExpectedHandlerRows[Index].QuestionId ||
          Rows[Index].Handler != ExpectedHandlerRows[Index].Handler) {
        return false;
      }
    }
    return true;
  }
};

TEST_F(CallbackTest, WithoutTheRegistryNothingIsRegisteredOrRun) {
  EXPECT_EQ(EFI_NOT_FOUND, Dispatch(ForeignId));
  EXPECT_EQ(2u, Protocols.LookupsOf(gQuestionHandlerRegistryProtocolGuid));  // register, then look up
  EXPECT_TRUE(Runs.empty());
}

// A registry installed without an interface counts as absent.
TEST_F(CallbackTest, ARegistryWithoutInterfaceIsNotCalled) {
  Protocols.Install(gQuestionHandlerRegistryProtocolGuid, nullptr);
  EXPECT_EQ(EFI_NOT_FOUND, Dispatch(ForeignId));
  InstallRegistry();
  FakeRegisterHandler(ForeignId, Recorder<1, EFI_SUCCESS>);
  EXPECT_EQ(EFI_SUCCESS, Dispatch(ForeignId));
  EXPECT_EQ(26u, Registry.Registered.size());
}

// The first callback that finds the registry registers the 25 rows in
// table order and then dispatches; later callbacks only dispatch.
TEST_F(CallbackTest, RegistersTheTableOnceTheRegistryIsThere) {
  EXPECT_EQ(EFI_NOT_FOUND, Dispatch(ForeignId));
  InstallRegistry();
  FakeRegisterHandler(ForeignId, Recorder<1, EFI_SUCCESS>);  // another driver's, registered first

  EXPECT_EQ(EFI_SUCCESS, Dispatch(ForeignId));
  ASSERT_EQ(26u, Registry.Registered.size());
  EXPECT_TRUE(RegisteredAsExpected({Registry.Registered.begin() + 1, Registry.Registered.end()}));
  EXPECT_EQ(std::vector<int>({1}), RunOrder());

  EXPECT_EQ(EFI_SUCCESS, Dispatch(ForeignId));
  EXPECT_EQ(26u, Registry.Registered.size());
  EXPECT_EQ(std::vector<int>({1, 1}), RunOrder());
}

TEST_F(CallbackTest, SharedHandlersServeSeveralIds) {
  InstallRegistry();
  Dispatch(ForeignId);
  const std::pair<UINT64, UINT64> Pairs[] = {{0x201D, 0x201C}, {0x100C, 0x100A}, {0x2028, 0x2027},
                                             {0x2014, 0x2015}, {0x2005, 0x2000}, {0x1009, 0x100E}};
  for (const auto &[First, Second] : Pairs) {
    SCOPED_TRACE(First);
    ASSERT_EQ(1u, Registry.HandlersOf(First).size());
    ASSERT_EQ(1u, Registry.HandlersOf(Second).size());
    EXPECT_EQ(Registry.HandlersOf(First)[0], Registry.HandlersOf(Second)[0]);
  }
}

// The flag goes up before the first registration call: a callback entered
// from inside the registry does not register the table a second time.
TEST_F(CallbackTest, ReenteringDuringRegistrationRegistersOnce) {
  InstallRegistry();
  bool Reentered = false;
  Registry.OnRegister = [&Reentered](UINT64) {
    if (!Reentered) {
      Reentered = true;
      Dispatch(ForeignId);
    }
  };
  Dispatch(ForeignId);
  EXPECT_TRUE(Reentered);
  EXPECT_TRUE(RegisteredAsExpected(Registry.Registered));
}

TEST_F(CallbackTest, KeepsTheRegistryOnceBound) {
  InstallRegistry();
  FakeRegisterHandler(ForeignId, Recorder<1, EFI_SUCCESS>);
  EXPECT_EQ(EFI_SUCCESS, Dispatch(ForeignId));
  Protocols.Remove(gQuestionHandlerRegistryProtocolGuid);
  EXPECT_EQ(EFI_SUCCESS, Dispatch(ForeignId));
  EXPECT_EQ(std::vector<int>({1, 1}), RunOrder());
}

// A non-zero one-byte KQ_IsTextModeUefiDriver switches the dispatch off
// after the registration; absent, zero or longer than a byte it does not.
TEST_F(CallbackTest, TextModeSwitchesTheDispatchOff) {
  struct CASE {
    const char *Name;
    BYTES Variable;  // empty: absent
    bool Dispatches;
  };
  const CASE Cases[] = {
      {"absent", {}, true},        {"zero", {0}, true},       {"one", {1}, false},
      {"0xFF", {0xFF}, false},     {"two bytes", {1, 1}, true},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    StartCase();
    if (!Case.Variable.empty()) {
      Store.Put(u"KQ_IsTextModeUefiDriver", gSetupVariableGuid, Case.Variable, BsRt);
    }
    InstallRegistry();
    FakeRegisterHandler(ForeignId, Recorder<1, EFI_ACCESS_DENIED>);

    EXPECT_EQ(Case.Dispatches ? EFI_ACCESS_DENIED : EFI_UNSUPPORTED, Dispatch(ForeignId));
    EXPECT_EQ(Case.Dispatches ? 1u : 0u, Runs.size());
    EXPECT_EQ(26u, Registry.Registered.size());
  }
}

// Every browser action takes the same path; the handler sees the six
// arguments as they came, and the browser's action request is left alone.
TEST_F(CallbackTest, HandsTheHandlerTheCallbackArguments) {
  InstallRegistry();
  FakeRegisterHandler(ForeignId, Recorder<1, EFI_SUCCESS>);
  const EFI_HII_CONFIG_ACCESS_PROTOCOL This{};
  EFI_IFR_TYPE_VALUE Value{};
  const EFI_BROWSER_ACTION Actions[] = {
      EFI_BROWSER_ACTION_CHANGING,         EFI_BROWSER_ACTION_CHANGED,    EFI_BROWSER_ACTION_RETRIEVE,
      EFI_BROWSER_ACTION_FORM_OPEN,        EFI_BROWSER_ACTION_FORM_CLOSE, EFI_BROWSER_ACTION_SUBMITTED,
      EFI_BROWSER_ACTION_DEFAULT_STANDARD, EFI_BROWSER_ACTION_DEFAULT_MANUFACTURING,
  };
  for (EFI_BROWSER_ACTION Action : Actions) {
    SCOPED_TRACE(Action);
    Runs.clear();
    EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_SUBMIT;

    EXPECT_EQ(EFI_SUCCESS, Callback(&This, Action, ForeignId, 4, &Value, &Request));
    ASSERT_EQ(1u, Runs.size());
    const SETUP_CALLBACK_CONTEXT &Context = Runs[0].Context;
    // Each member copied out first: EXPECT_EQ takes references, and a
    // member of the packed record may sit unaligned.
    const EFI_HII_CONFIG_ACCESS_PROTOCOL *SeenThis = Context.This;
    const EFI_BROWSER_ACTION SeenAction = Context.Action;
    const EFI_QUESTION_ID SeenId = Context.QuestionId;
    const UINT8 SeenType = Context.Type;
    const EFI_IFR_TYPE_VALUE *SeenValue = Context.Value;
    const EFI_BROWSER_ACTION_REQUEST *SeenRequest = Context.ActionRequest;
    EXPECT_EQ(&This, SeenThis);
    EXPECT_EQ(Action, SeenAction);
    EXPECT_EQ(ForeignId, SeenId);
    EXPECT_EQ(4, SeenType);
    EXPECT_EQ(&Value, SeenValue);
    EXPECT_EQ(&Request, SeenRequest);
    EXPECT_EQ((EFI_BROWSER_ACTION_REQUEST)EFI_BROWSER_ACTION_REQUEST_SUBMIT, Request);
  }
}

// The registry's answers decide what runs: EFI_VOLUME_FULL asks for the
// next lookup of the same id, and the result is the last handler's.
TEST_F(CallbackTest, RunsEveryHandlerThatTheRegistryGives) {
  struct CASE {
    const char *Name;
    std::vector<LOOKUP_ANSWER> Script;
    std::vector<int> Runs;
    EFI_STATUS Expected;
  };
  const CASE Cases[] = {
      {"three in a row",
       {{EFI_VOLUME_FULL, Recorder<1, EFI_SUCCESS>},
        {EFI_VOLUME_FULL, Recorder<2, EFI_DEVICE_ERROR>},
        {EFI_SUCCESS, Recorder<3, EFI_ACCESS_DENIED>}},
       {1, 2, 3},
       EFI_ACCESS_DENIED},
      {"an earlier failure is not the result",
       {{EFI_VOLUME_FULL, Recorder<1, EFI_DEVICE_ERROR>}, {EFI_SUCCESS, Recorder<2, EFI_SUCCESS>}},
       {1, 2},
       EFI_SUCCESS},
      {"a run ended by an error",
       {{EFI_VOLUME_FULL, Recorder<1, EFI_DEVICE_ERROR>}, {EFI_NOT_FOUND, Recorder<2, EFI_SUCCESS>}},
       {1},
       EFI_DEVICE_ERROR},
      {"an error on the first lookup", {{EFI_NOT_FOUND, Recorder<1, EFI_DEVICE_ERROR>}}, {}, EFI_SUCCESS},
      {"a handler that is not there", {{EFI_SUCCESS, nullptr}}, {}, EFI_SUCCESS},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    StartCase();
    InstallRegistry();
    Registry.Script = Case.Script;

    EXPECT_EQ(Case.Expected, Dispatch(ForeignId));
    EXPECT_EQ(Case.Runs, RunOrder());
    EXPECT_EQ(std::vector<UINT16>(Case.Script.size(), ForeignId), Registry.Lookups);
  }
}

// The registry keeps its place between the lookups of one run and starts
// afresh at the next callback; an id it does not know runs nothing.
TEST_F(CallbackTest, SeveralHandlersOfOneIdRunInTheRegistrysOrder) {
  InstallRegistry();
  FakeRegisterHandler(ForeignId, Recorder<1, EFI_DEVICE_ERROR>);
  FakeRegisterHandler(ForeignId, Recorder<2, EFI_WRITE_PROTECTED>);

  EXPECT_EQ(EFI_WRITE_PROTECTED, Dispatch(ForeignId));
  EXPECT_EQ(EFI_WRITE_PROTECTED, Dispatch(ForeignId));
  EXPECT_EQ(std::vector<int>({1, 2, 1, 2}), RunOrder());

  Runs.clear();
  EXPECT_EQ(EFI_SUCCESS, Dispatch(0x4242));
  EXPECT_TRUE(Runs.empty());
}

}  // namespace
