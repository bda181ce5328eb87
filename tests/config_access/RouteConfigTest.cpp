// RouteConfig over the fake variable store, routing conversions, browser
// and SMM channel: what is stored where, with which size and attributes,
// what is never written, and when the pending security update is taken.
#include <functional>

#include "ConfigAccessFixture.h"
#include "config_access/ConfigAccess.h"
#include "config_access/SecurityOptionsPending.h"

namespace {

using namespace config_test;
using driver_test::Smm;

// Stored under gSetupVariableGuid by StartCase; the tests use the same name under
// gFactoryVariableGuid as a variable that is absent.
const std::u16string BootOptions = u"KQ_BootOptions";
const BYTES BootBytes = {1, 2, 3, 4, 5, 6};

// A UCS-2 text as the bytes of a record of Size bytes, zero-filled after it.
BYTES TextRecord(const std::u16string &Text, size_t Size) {
  // With "OLD" and 500 this gives 6 bytes of text and 494 zeros. A text longer than Size is cut
  // off there and then has no terminator.
  BYTES Record(Size, 0);
  std::memcpy(Record.data(), Text.data(), std::min(Size, Text.size() * sizeof(char16_t)));
  return Record;
}

// The bytes of the text without a terminator, so writing "NEW" over the start of a longer text
// replaces three characters and keeps the rest.
BYTES TextBytes(const std::u16string &Text) {
  return TextRecord(Text, Text.size() * sizeof(char16_t));
}

class RouteConfigTest : public ConfigAccessFixture {
 protected:
  void SetUp() override {
    ConfigAccessFixture::SetUp();
    StartCase();
  }

  // A freshly loaded driver with KQ_BootOptions stored and an update
  // pending, for each row of a table.
  void StartCase() {
    // Reloading also empties the fake store and the recorded writes, SMM calls and handovers, so
    // it has to come before Put. Tests that loop over rows rely on this when they expect exactly
    // one write or call per row.
    ReloadConfigAccess();
    Store.Put(BootOptions, gSetupVariableGuid, BootBytes, NvBsRt);
    // RouteConfig sets this back to 0 when it takes the pending update, so each test can tell from
    // the value whether that happened.
    SecurityOptionsPending = 1;
  }

  // Configuration is a modifiable string because RouteConfig takes a non-const pointer. *Progress
  // points into that string, so it is valid only as long as the caller keeps it unchanged.
  EFI_STATUS Route(std::u16string &Configuration, EFI_STRING *Progress) {
    return RouteConfig(nullptr, Configuration.data(), Progress);
  }

  // An absent variable and an empty one both come back as no bytes.
  BYTES Stored(const std::u16string &Name, const EFI_GUID &Guid) {
    const FAKE_VARIABLE *Variable = Store.Find(Name, Guid);
    return Variable == nullptr ? BYTES{} : Variable->Data;
  }
};

TEST_F(RouteConfigTest, RefusesMissingArgumentsWithoutTouchingProgress) {
  std::u16string Configuration = Header(gSetupVariableGuid, BootOptions) + Give(0, {9});
  CHAR16 Mark[] = u"mark";
  EFI_STRING Progress = Mark;
  // A missing configuration is EFI_INVALID_PARAMETER here, where ExtractConfig answers a missing
  // request with EFI_NOT_FOUND.
  EXPECT_EQ(EFI_INVALID_PARAMETER, RouteConfig(nullptr, nullptr, &Progress));
  EXPECT_EQ(Mark, Progress);
  EXPECT_EQ(EFI_INVALID_PARAMETER, RouteConfig(nullptr, Configuration.data(), nullptr));
  EXPECT_TRUE(Store.Reads.empty());
}

// Every failure leaves the stored values and the pending update as they
// were, and frees whatever it took.
TEST_F(RouteConfigTest, FailuresStoreNothingAndKeepThePendingUpdate) {
  const std::u16string Boot = Header(gSetupVariableGuid, BootOptions);
  const std::u16string Factory = Header(gFactoryVariableGuid, u"FactoryConfig");
  // The first element fits, the second covers offsets 5 and 6 of a six-byte variable. By then the
  // 9 is already in the block, so this row also shows that a half-converted block is not stored.
  const std::u16string BeyondEnd = Boot + Give(0, {9}) + Give(5, {7, 7});
  const auto None = [] {};
  const auto WithFactoryConfig = [] {
    Store.Put(u"FactoryConfig", gFactoryVariableGuid, TextRecord(u"OLD", 500), NvBsRt);
  };
  struct CASE {
    const char *Name;
    std::u16string Configuration;
    UINTN FailAllocation;  // counted from the call; 0 fails none
    std::function<void()> Prepare;
    EFI_STATUS Expected;
    size_t Progress;  // position in the configuration
  };
  // *Progress tells how far a call got: at the start when the header, the name, the block or the
  // variable fails, on the offending element when the conversion fails, and at the end of the
  // string when the conversion worked but SetVariable or SMM did not.
  const CASE Cases[] = {
      {"header not parseable", u"GUID=12&NAME=0041&OFFSET=0", 0, None, EFI_INVALID_PARAMETER, 0},
      {"no memory for the name", Boot + Give(0, {9}), 1, None, EFI_INVALID_PARAMETER, 0},
      {"no memory for the block", Boot + Give(0, {9}), 2, None, EFI_OUT_OF_RESOURCES, 0},
      {"variable absent", Header(gSetupVariableGuid, u"KQ_Absent") + Give(0, {9}), 0, None, EFI_NOT_FOUND, 0},
      {"variable under another GUID", Header(gFactoryVariableGuid, BootOptions) + Give(0, {9}), 0, None,
       EFI_NOT_FOUND, 0},
      {"element beyond the variable", BeyondEnd, 0, None, EFI_BUFFER_TOO_SMALL, BeyondEnd.rfind(u"&OFFSET=")},
      {"SetVariable refused", Boot + Give(0, {9}), 0,
       [] { Store.SetResult = EFI_WRITE_PROTECTED; }, EFI_WRITE_PROTECTED,
       (Boot + Give(0, {9})).size()},
      {"SMM handler refuses FactoryConfig", Factory + Give(0, TextBytes(u"NEW")), 0,
       [this, WithFactoryConfig] {
         WithFactoryConfig();
         InstallSmm(EFI_ACCESS_DENIED);
       },
       EFI_ACCESS_DENIED, (Factory + Give(0, TextBytes(u"NEW"))).size()},
      {"no SMM Communication for FactoryConfig", Factory + Give(0, TextBytes(u"NEW")), 0,
       [this, WithFactoryConfig] {
         WithFactoryConfig();
         // Regions without SMM Communication give EFI_INVALID_PARAMETER. The next row installs
         // neither and gets EFI_OUT_OF_RESOURCES, so the lack of a region is what gets reported
         // when both are missing.
         InstallSmmRegions();
       },
       EFI_INVALID_PARAMETER, (Factory + Give(0, TextBytes(u"NEW"))).size()},
      {"no SMM region for FactoryConfig", Factory + Give(0, TextBytes(u"NEW")), 0, WithFactoryConfig,
       EFI_OUT_OF_RESOURCES, (Factory + Give(0, TextBytes(u"NEW"))).size()},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    StartCase();
    Case.Prepare();
    // Taken after Prepare, so that a FactoryConfig stored for the row counts among the values that
    // must survive.
    const auto Before = Store.Variables;
    std::u16string Configuration = Case.Configuration;
    // Turns the row's number into the pool's absolute count. It is set just before the call, after
    // StartCase and Prepare, so that it counts from the allocations of RouteConfig itself.
    lib_test::Pool.FailAllocation = Case.FailAllocation == 0 ? 0 : lib_test::Pool.Allocations + Case.FailAllocation;
    EFI_STRING Progress = nullptr;

    EXPECT_EQ(Case.Expected, Route(Configuration, &Progress));
    EXPECT_EQ(Configuration.data() + Case.Progress, Progress);
    EXPECT_EQ(1, SecurityOptionsPending);
    // The loop below visits only the variables that were there before, so a newly created one
    // would show up only in this count. The count also has to come first, since operator[] adds an
    // entry for a key that has gone.
    EXPECT_EQ(Before.size(), Store.Variables.size()) << "a variable was created or deleted";
    for (const auto &[Key, Variable] : Before) {
      EXPECT_EQ(Variable.Data, Store.Variables[Key].Data);
    }
    EXPECT_TRUE(lib_test::Pool.Live.empty());
  }
}

// A volatile flag variable stays volatile: the attributes and the size
// written are the variable's own, not what ConfigToBlock reports.
TEST_F(RouteConfigTest, StoresChangedValuesWithTheVariablesOwnSizeAndAttributes) {
  // The same change is stored once over a non-volatile and once over a volatile variable, and each
  // write has to carry the attributes of its own row.
  for (UINT32 Attributes : {NvBsRt, BsRt}) {
    SCOPED_TRACE(Attributes);
    StartCase();
    Store.Put(BootOptions, gSetupVariableGuid, BootBytes, Attributes);
    std::u16string Configuration = Header(gSetupVariableGuid, BootOptions) + Give(2, {0x20, 0x30});
    EFI_STRING Progress = nullptr;

    ASSERT_EQ(EFI_SUCCESS, Route(Configuration, &Progress));
    ASSERT_EQ(1u, Store.Writes.size());
    EXPECT_EQ(BootOptions, Store.Writes[0].Name);
    EXPECT_TRUE(GuidEquals(gSetupVariableGuid, Store.Writes[0].Guid));
    EXPECT_EQ(Attributes, Store.Writes[0].Attributes);
    // Offsets 2 and 3 are replaced and the other four bytes come from the stored value. A write
    // that ended with the last changed byte would stop at offset 3 and lose the 5 and the 6.
    EXPECT_EQ(BYTES({1, 2, 0x20, 0x30, 5, 6}), Store.Writes[0].Data);
    EXPECT_EQ(6u, Routing.ConfigToBlockCalls[0].BlockSize);
    EXPECT_EQ(Configuration.data() + Configuration.size(), Progress);
    EXPECT_EQ(0, SecurityOptionsPending);
  }
}

TEST_F(RouteConfigTest, UnchangedValuesWriteNothingYetTakeThePendingUpdate) {
  // Offsets 2 and 3 already hold 3 and 4, so the block after conversion equals the stored value
  // and SetVariable is skipped. The call still counts as a success, which is why the pending
  // update is taken.
  std::u16string Configuration = Header(gSetupVariableGuid, BootOptions) + Give(2, {3, 4});
  EFI_STRING Progress = nullptr;

  EXPECT_EQ(EFI_SUCCESS, Route(Configuration, &Progress));
  EXPECT_TRUE(Store.Writes.empty());
  EXPECT_EQ(0, SecurityOptionsPending);
}

// Without a copy to compare with, the block counts as changed.
TEST_F(RouteConfigTest, WithoutACopyTheBlockIsStored) {
  std::u16string Configuration = Header(gSetupVariableGuid, BootOptions) + Give(2, {3, 4});
  // Only the third allocation fails. Unlike the name and the block, the copy is not essential, so
  // the call goes on and writes the same six bytes back.
  lib_test::Pool.FailAllocation = lib_test::Pool.Allocations + 3;  // name, block, copy
  EFI_STRING Progress = nullptr;

  EXPECT_EQ(EFI_SUCCESS, Route(Configuration, &Progress));
  ASSERT_EQ(1u, Store.Writes.size());
  EXPECT_EQ(BootBytes, Store.Writes[0].Data);
}

TEST_F(RouteConfigTest, FactoryConfigFlagsIsAcceptedAndLeftAlone) {
  const BYTES Flags(26, 0);
  Store.Put(u"FactoryConfigFlags", gFactoryVariableGuid, Flags, NvBsRt);
  std::u16string Configuration = Header(gFactoryVariableGuid, u"FactoryConfigFlags") + Give(14, {1}) + Give(4, {1});
  EFI_STRING Progress = nullptr;

  EXPECT_EQ(EFI_SUCCESS, Route(Configuration, &Progress));
  // Success without any conversion: *Progress stays at the start of the string, not at its end as
  // after an ordinary store.
  EXPECT_EQ(Configuration.data(), Progress);
  EXPECT_TRUE(Store.Reads.empty());
  EXPECT_TRUE(Store.Writes.empty());
  EXPECT_TRUE(Routing.ConfigToBlockCalls.empty());
  EXPECT_EQ(Flags, Stored(u"FactoryConfigFlags", gFactoryVariableGuid));
  // This success does not take the pending update, unlike one that finds the values unchanged.
  EXPECT_EQ(1, SecurityOptionsPending);
}

// Names are compared exactly: near misses of the special names are
// ordinary stores.
TEST_F(RouteConfigTest, OnlyTheExactSpecialNamesAreSpecial) {
  // One character short, one too many, and a different case. A comparison by prefix or without
  // regard to case would send some of these down a special path.
  for (const char16_t *Name : {u"FactoryConfigFlag", u"FactoryConfigFlagsX", u"factoryconfig", u"FactoryConfigX",
                               u"BuildI", u"BuildIdX"}) {
    SCOPED_TRACE(std::string(Name, Name + std::char_traits<char16_t>::length(Name)));
    StartCase();
    // With a working SMM channel, a name wrongly taken for an identity record would leave a call
    // behind, so the empty Smm.Calls below means something.
    InstallSmm(EFI_SUCCESS);
    Store.Put(Name, gFactoryVariableGuid, {0, 0}, NvBsRt);
    std::u16string Configuration = Header(gFactoryVariableGuid, Name) + Give(0, {7});
    EFI_STRING Progress = nullptr;

    EXPECT_EQ(EFI_SUCCESS, Route(Configuration, &Progress));
    EXPECT_EQ(BYTES({7, 0}), Stored(Name, gFactoryVariableGuid));
    EXPECT_TRUE(Smm.Calls.empty());
  }
}

// The identity records go to SMM and never to SetVariable. After a
// FactoryConfig, whatever SMM answered, the browser gets TpmOptions and
// KqCpr as they are stored after the write.
TEST_F(RouteConfigTest, IdentityRecordsGoToSmm) {
  struct CASE {
    const char16_t *Name;
    size_t Size;
    EFI_STATUS Answer;
    UINT8 Command;
    bool Refreshes;
  };
  // FactoryConfig is sent as command 1 and BuildId as command 2. Each is tried with a success and
  // with an error, because the handler's status is returned to the caller and decides whether the
  // pending update is taken, but not whether the browser is refreshed.
  const CASE Cases[] = {
      {u"FactoryConfig", 500, EFI_SUCCESS, 1, true},
      {u"FactoryConfig", 500, EFI_CRC_ERROR, 1, true},
      {u"BuildId", 112, EFI_SUCCESS, 2, false},
      {u"BuildId", 112, EFI_CRC_ERROR, 2, false},
  };
  const BYTES FreshTpm = {9, 8, 7, 6};
  const BYTES FreshCpr = {0x11, 0x22, 0x33, 0x44, 0x55};
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(std::string(Case.Name, Case.Name + std::char_traits<char16_t>::length(Case.Name)));
    StartCase();
    InstallSmm(Case.Answer);
    // Only the first three characters are changed by the configuration, so SMM has to receive "NEW
    // TEXT": the stored record with the change merged in, not just the new bytes.
    const BYTES Old = TextRecord(u"OLD TEXT", Case.Size);
    Store.Put(Case.Name, gFactoryVariableGuid, Old, NvBsRt);
    Store.Put(u"TpmOptions", gSetupVariableGuid, {1, 1, 0, 0}, NvBsRt);
    Store.Put(u"KqCpr", gSetupVariableGuid, {0, 0, 0, 0, 0}, NvBsRt);
    auto Answer = Smm.Handler;
    // Wraps the handler from InstallSmm, which was copied first because this assignment replaces
    // it. The fresh values appear in the store only while SMM handles the message, so a refresh
    // that read the variables before the call would hand over the old ones.
    Smm.Handler = [Answer, FreshTpm, FreshCpr](UINT8 *Message) {
      Store.Put(u"TpmOptions", gSetupVariableGuid, FreshTpm, NvBsRt);
      Store.Put(u"KqCpr", gSetupVariableGuid, FreshCpr, NvBsRt);
      Answer(Message);
    };
    std::u16string Configuration = Header(gFactoryVariableGuid, Case.Name) + Give(0, TextBytes(u"NEW"));
    EFI_STRING Progress = nullptr;

    EXPECT_EQ(Case.Answer, Route(Configuration, &Progress));
    EXPECT_EQ(Case.Answer == EFI_SUCCESS ? 0 : 1, SecurityOptionsPending);
    // Store.Put does not count as a write, so what the handler stored above does not show here; an
    // entry would come from RouteConfig calling SetVariable.
    EXPECT_TRUE(Store.Writes.empty());
    // The fake SMM handler does not store the record, so the old text still stands even after a
    // success.
    EXPECT_EQ(Old, Stored(Case.Name, gFactoryVariableGuid));
    ASSERT_EQ(1u, Smm.Calls.size());
    EXPECT_TRUE(GuidEquals(gSmmIdentityHandlerGuid, Smm.Calls[0].HeaderGuid));
    EXPECT_EQ(Case.Command, Smm.Calls[0].Message[OFFSET_OF(SMM_IDENTITY_REQUEST, Command)]);
    EXPECT_EQ(u"NEW TEXT", Smm.Calls[0].Text);

    const BROWSER_HANDOVER *Tpm = Browser.Find(u"TpmOptions");
    const BROWSER_HANDOVER *Cpr = Browser.Find(u"KqCpr");
    // The count rules out handovers beyond the two variables, and after a BuildId any handover at
    // all.
    EXPECT_EQ(Case.Refreshes ? 2u : 0u, Browser.Handovers.size());
    if (Case.Refreshes) {
      ASSERT_NE(nullptr, Tpm);
      ASSERT_NE(nullptr, Cpr);
      EXPECT_TRUE(GuidEquals(gSetupVariableGuid, Tpm->Guid));
      EXPECT_EQ(FreshTpm, DecodeResults(Tpm->Results));
      EXPECT_TRUE(GuidEquals(gSetupVariableGuid, Cpr->Guid));
      EXPECT_EQ(FreshCpr, DecodeResults(Cpr->Results));
    }
  }
}

// A record whose text fills the whole variable has no terminator of its
// own; SMM gets the text up to the variable's end and no byte beyond,
// whatever the variable's size.
TEST_F(RouteConfigTest, IdentityTextEndsWithTheVariable) {
  struct CASE {
    const char16_t *Name;
    BYTES Record;
    BYTES Change;
    std::u16string Expected;
  };
  // 250 characters fill all 500 bytes, so no zero follows the text. The five-byte BuildId ends in
  // half a character: with X written at offset 0 it holds X, 0, B, 0, C, and the last C still
  // arrives as a whole character, its missing high byte taken as zero.
  const CASE Cases[] = {
      {u"FactoryConfig", TextBytes(std::u16string(250, u'A')), TextBytes(u"B"), u"B" + std::u16string(249, u'A')},
      {u"BuildId", {'A', 0, 'B', 0, 'C'}, {'X'}, u"XBC"},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(std::string(Case.Name, Case.Name + std::char_traits<char16_t>::length(Case.Name)));
    StartCase();
    InstallSmm(EFI_SUCCESS);
    Store.Put(Case.Name, gFactoryVariableGuid, Case.Record, NvBsRt);
    std::u16string Configuration = Header(gFactoryVariableGuid, Case.Name) + Give(0, Case.Change);
    EFI_STRING Progress = nullptr;

    EXPECT_EQ(EFI_SUCCESS, Route(Configuration, &Progress));
    ASSERT_EQ(1u, Smm.Calls.size());
    EXPECT_EQ(Case.Expected, Smm.Calls[0].Text);
  }
}

// TpmOptions goes to the browser with at most its four bytes, and never
// with more bytes than the variable holds; an unreadable store is not
// handed over and does not keep the other from being refreshed.
TEST_F(RouteConfigTest, TpmOptionsRefreshHandsAtMostFourStoredBytes) {
  struct CASE {
    const char *Name;
    BYTES Tpm;  // empty: absent
    BYTES Expected;
  };
  // Six stored bytes are cut to the first four, two are handed over as two without padding, and an
  // absent variable gives no handover at all.
  const CASE Cases[] = {
      {"six bytes stored", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4}},
      {"two bytes stored", {1, 2}, {1, 2}},
      {"absent", {}, {}},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    StartCase();
    InstallSmm(EFI_SUCCESS);
    Store.Put(u"FactoryConfig", gFactoryVariableGuid, TextRecord(u"OLD", 500), NvBsRt);
    // An empty row stores nothing, and StartCase has emptied the store, so TpmOptions from the row
    // before cannot be found.
    if (!Case.Tpm.empty()) {
      Store.Put(u"TpmOptions", gSetupVariableGuid, Case.Tpm, NvBsRt);
    }
    Store.Put(u"KqCpr", gSetupVariableGuid, {0xC0, 0xC1}, NvBsRt);
    std::u16string Configuration = Header(gFactoryVariableGuid, u"FactoryConfig") + Give(0, TextBytes(u"NEW"));
    EFI_STRING Progress = nullptr;

    EXPECT_EQ(EFI_SUCCESS, Route(Configuration, &Progress));
    const BROWSER_HANDOVER *Tpm = Browser.Find(u"TpmOptions");
    if (Case.Expected.empty()) {
      EXPECT_EQ(nullptr, Tpm);
    } else {
      ASSERT_NE(nullptr, Tpm);
      EXPECT_EQ(Case.Expected, DecodeResults(Tpm->Results));
    }
    const BROWSER_HANDOVER *Cpr = Browser.Find(u"KqCpr");
    // Checked in every row, the one without TpmOptions included: KqCpr is refreshed on its own,
    // with the two bytes it holds here.
    ASSERT_NE(nullptr, Cpr);
    EXPECT_EQ(BYTES({0xC0, 0xC1}), DecodeResults(Cpr->Results));
  }
}

}  // namespace
