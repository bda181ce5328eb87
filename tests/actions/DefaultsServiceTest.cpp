// The notebook's defaults service, reached as the driver reaches it: the
// forms' defaults written over the settings and nothing else, the custom
// defaults kept across a reset, the security restore behind the
// administrator password, and the requests it refuses.
#include <gtest/gtest.h>

#include <map>

#include "actions/NotebookFixture.h"
#include "emulator/hardware/IoPorts.h"

namespace {

using actions_test::kNvBsRt;
using actions_test::NotebookTest;
using Bytes = std::vector<UINT8>;

// Calls the members of the notebook's defaults service directly and judges them by the variables
// they leave. Request() builds a well-formed request in the fixture's own fields, Preset() puts a
// variable in place with chosen attributes, and Find() reads the result. Settings are
// non-volatile, and the tests set them against volatile stores and factory records, which the
// service must not touch. The last test replaces the password service with a fake over a map, so
// that it can see which passwords are verified and cleared.
constexpr UINT32 kVolatile = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

class DefaultsServiceTest : public NotebookTest {
 protected:
  void SetUp() override { Boot(); }

  // Located anew on each call, since a boot or a reset between two calls sets up the protocols
  // again.
  SETUP_DEFAULTS_PROTOCOL *Service() {
    VOID *Interface = nullptr;
    EXPECT_EQ(EFI_SUCCESS, Machine->BootServices()->LocateProtocol(const_cast<EFI_GUID *>(&gSetupDefaultsProtocolGuid),
                                                                    nullptr, &Interface));
    return static_cast<SETUP_DEFAULTS_PROTOCOL *>(Interface);
  }

  // The result points into the fixture, so a second call overwrites the first request. The
  // password is passed by address and has to stay alive until the service returns.
  DEFAULTS_REQUEST *Request(const CHAR16 *Password = nullptr) {
    Credential = {4, 0, (UINT64)(UINTN)Password};
    Req = {1, {}, (UINT64)(UINTN)&Credential};
    return &Req;
  }

  void Preset(const char16_t *Name, UINT32 Attributes, const Bytes &Data, const EFI_GUID &Guid = gSetupVariableGuid) {
    ASSERT_EQ(EFI_SUCCESS, Machine->Variables().Preset(Name, Guid, Attributes, Data));
  }
  // Gives null for a missing variable, and otherwise points into the store, so look it up again
  // after anything that writes.
  const emu::Variable *Find(const char16_t *Name, const EFI_GUID &Guid = gSetupVariableGuid) {
    return Machine->Variables().Find(Name, Guid);
  }

  DEFAULTS_CREDENTIAL Credential{};
  DEFAULTS_REQUEST Req{};
};

TEST_F(DefaultsServiceTest, FactoryDefaultsGoOverTheBytesTheFormsSetAndNothingElse) {
  struct Case {
    const char16_t *Name;
    UINT32 Attributes;
    Bytes Before;
    Bytes After;
  };
  // The timeout is a 16-bit number with its low byte first: {5, 1} is 261 and {30, 0} is 30. Each
  // Before differs from the defaults, so an untouched setting cannot pass for a restored one.
  const Case Cases[] = {
      {u"KqNetUpdateBiosViaNetwork", kNvBsRt, {0}, {1}},
      {u"KqNetworkTransferOptDataTransferTimeout", kNvBsRt, {5, 1}, {30, 0}},
      // Bytes 1 and 3 have no default and keep their values.
      {u"KQ_BootOptions", kNvBsRt, {0, 7, 1, 9, 0, 0}, {1, 7, 0, 9, 1, 1}},
      // A volatile store is the driver's and stays as it is.
      {u"BiosRollback", kVolatile, {1}, {1}},
  };
  // All stores are set before the single call below, which has to get every one of them right in
  // one go.
  for (const Case &Store : Cases) {
    Preset(Store.Name, Store.Attributes, Store.Before);
  }
  Preset(u"KQ_MUD", kNvBsRt, Bytes(390, 0x41), gFactoryVariableGuid);
  // The notebook made every store's variable at its first boot; this one
  // is taken away again to see that the defaults service makes none.
  ASSERT_EQ(EFI_SUCCESS, Machine->Variables().SetVariable(u"KqNetBiosUpdateFrequencyType", &gSetupVariableGuid, 0, 0,
                                                          nullptr));

  EXPECT_EQ(EFI_SUCCESS, Service()->ApplyFactoryDefaults(Request()));
  for (const Case &Store : Cases) {
    SCOPED_TRACE(std::string(Store.Name, Store.Name + std::char_traits<char16_t>::length(Store.Name)));
    ASSERT_NE(Find(Store.Name), nullptr);
    EXPECT_EQ(Find(Store.Name)->Data, Store.After);
    // The values are replaced but the attributes stay, so a volatile store does not become a
    // permanent one.
    EXPECT_EQ(Find(Store.Name)->Attributes, Store.Attributes);
  }
  EXPECT_EQ(Find(u"KQ_MUD", gFactoryVariableGuid)->Data, Bytes(390, 0x41)) << "the factory records stay";
  EXPECT_EQ(Find(u"KqNetBiosUpdateFrequencyType"), nullptr) << "a missing store shows its defaults already";
}

TEST_F(DefaultsServiceTest, SavedCustomDefaultsOutliveTheResetAndGoBackToTheirStores) {
  // Zeros, so that the bytes 1 to 6 found after the reset can only come from the saved copy.
  Preset(u"KQ_BootOptions", kNvBsRt, {0, 0, 0, 0, 0, 0});
  Preset(u"BiosRollback", kVolatile, {0});
  // The copies as the driver writes them.
  const std::map<std::u16string, Bytes> Copies = {
      {u"KQ_BootOptions", {1, 2, 3, 4, 5, 6}}, {u"KqNetUpdateBiosViaNetwork", {1}}, {u"BiosRollback", {1}}};
  for (const auto &[Name, Data] : Copies) {
    const std::u16string Copy = Name + u"_CUSTOM_BS";
    ASSERT_EQ(EFI_SUCCESS, Machine->Variables().SetVariable(Copy.c_str(), &gSetupVariableGuid,
                                                            EFI_VARIABLE_BOOTSERVICE_ACCESS, Data.size(), Data.data()));
  }
  // Three copies exist and two are kept, because BiosRollback itself is volatile.
  EXPECT_EQ(EFI_SUCCESS, Service()->SaveCustomDefaults(Request()));
  EXPECT_EQ(Vendor().SetupDefaults.Calls.back().StoresWritten, 2u) << "not the copy of a volatile store";

  // The reset removes the copies, so what is applied next has to come from the set the service
  // saved for itself.
  ASSERT_EQ(EFI_SUCCESS, Machine->Reboot());
  EXPECT_EQ(Find(u"KQ_BootOptions_CUSTOM_BS"), nullptr) << "the copies are volatile";
  EXPECT_EQ(EFI_SUCCESS, Service()->ApplyCustomDefaults(Request()));
  EXPECT_EQ(Find(u"KQ_BootOptions")->Data, (Bytes{1, 2, 3, 4, 5, 6}));
  ASSERT_NE(Find(u"KqNetUpdateBiosViaNetwork"), nullptr) << "a missing store is created";
  EXPECT_EQ(Find(u"KqNetUpdateBiosViaNetwork")->Attributes, kNvBsRt);
  EXPECT_EQ(Find(u"KqNetUpdateBiosViaNetwork")->Data, Bytes{1});
  // The volatile store went with the reset; the notebook made it anew with
  // the forms' default, and its copy was not kept to be applied.
  ASSERT_NE(Find(u"BiosRollback"), nullptr);
  // Its copy held 1, so a 0 here shows that the copy was not applied.
  EXPECT_EQ(Find(u"BiosRollback")->Data, Bytes{0});
  EXPECT_TRUE(Find(u"KQ_BootOptions")->Attributes == kNvBsRt);
}

TEST_F(DefaultsServiceTest, WithoutCopiesOrWithADamagedSetNothingIsSavedOrApplied) {
  EXPECT_EQ(EFI_NOT_FOUND, Service()->ApplyCustomDefaults(Request()));
  EXPECT_EQ(EFI_NOT_FOUND, Service()->SaveCustomDefaults(Request()));
  // A save without copies must not leave an empty set behind, which a later restore would take for
  // a saved one.
  EXPECT_EQ(Find(emu::kCustomDefaultsVariableName, emu::kEmulatedPlatformVariableGuid), nullptr);

  Bytes Set = emu::EncodeCustomDefaults({{gSetupVariableGuid, u"KQ_BootOptions", {9, 9, 9, 9, 9, 9}}});
  // One byte short: the set is found but cannot be decoded whole.
  Set.pop_back();
  Preset(emu::kCustomDefaultsVariableName, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, Set,
         emu::kEmulatedPlatformVariableGuid);
  ASSERT_NE(Find(u"KQ_BootOptions"), nullptr);
  // Taken by value, since the variable is read again after the call.
  const Bytes Before = Find(u"KQ_BootOptions")->Data;
  // A status of its own for a damaged set; EFI_NOT_FOUND is for one that was never saved. The
  // nines in the set would show up below if any part had been applied.
  EXPECT_EQ(EFI_VOLUME_CORRUPTED, Service()->ApplyCustomDefaults(Request()));
  EXPECT_EQ(Find(u"KQ_BootOptions")->Data, Before);
}

TEST(CustomDefaultsSetTest, TheSavedSetDecodesWholeOrNotAtAll) {
  // The second entry has no data, so a length of 0 has to survive the round trip too.
  const std::vector<emu::CustomDefault> Set = {{gSetupVariableGuid, u"A", {1, 2}}, {gFactoryVariableGuid, u"BC", {}}};
  const Bytes Encoded = emu::EncodeCustomDefaults(Set);
  std::vector<emu::CustomDefault> Decoded;
  ASSERT_TRUE(emu::DecodeCustomDefaults(Encoded, &Decoded));
  ASSERT_EQ(Decoded.size(), 2u);
  EXPECT_EQ(Decoded[1].Name, u"BC");
  EXPECT_EQ(Decoded[0].Data, (Bytes{1, 2}));
  // Tries each shorter prefix, from no bytes at all to one byte less than the whole.
  for (std::size_t Cut = 0; Cut < Encoded.size(); Cut++) {
    // Begins with one entry, so that a failed decode which cleared or extended the list would be
    // noticed.
    std::vector<emu::CustomDefault> Partial = {{}};
    EXPECT_FALSE(emu::DecodeCustomDefaults(std::span(Encoded).first(Cut), &Partial)) << Cut;
    EXPECT_EQ(Partial.size(), 1u) << "left as it was";
  }
  Bytes Longer = Encoded;
  // A byte too many is refused as well: the entries have to use up the data exactly.
  Longer.push_back(0);
  EXPECT_FALSE(emu::DecodeCustomDefaults(Longer, &Decoded));
}

TEST_F(DefaultsServiceTest, EveryMemberRefusesAMalformedRequest) {
  DEFAULTS_CREDENTIAL WrongKind{3, 0, 0};
  DEFAULTS_REQUEST NoCredential{1, {}, 0};
  // Its credential is valid once the line below fills it in, so kind 2 is the only thing wrong
  // with this request.
  DEFAULTS_REQUEST BadKind{2, {}, (UINT64)(UINTN)&Credential};
  DEFAULTS_REQUEST BadCredential{1, {}, (UINT64)(UINTN)&WrongKind};
  Credential = {4, 0, 0};
  DEFAULTS_REQUEST *Requests[] = {nullptr, &NoCredential, &BadKind, &BadCredential};
  // The forms' default for this store is 1, so a 0 at the end shows that none of the refused calls
  // applied it.
  Preset(u"KqNetUpdateBiosViaNetwork", kNvBsRt, {0});
  SETUP_DEFAULTS_PROTOCOL *Defaults = Service();
  for (DEFAULTS_REQUEST *Bad : Requests) {
    EXPECT_EQ(EFI_INVALID_PARAMETER, Defaults->ApplyFactoryDefaults(Bad));
    EXPECT_EQ(EFI_INVALID_PARAMETER, Defaults->ApplyCustomDefaults(Bad));
    EXPECT_EQ(EFI_INVALID_PARAMETER, Defaults->SaveCustomDefaults(Bad));
    EXPECT_EQ(EFI_INVALID_PARAMETER, Defaults->RestoreSecurityDefaults(Bad));
  }
  EXPECT_EQ(Find(u"KqNetUpdateBiosViaNetwork")->Data, Bytes{0});
}

// ---------------------------------------------------------------------------
// The security restore, against a password service of the test's own.

struct FakePasswords {
  std::map<std::u16string, std::u16string> Set;  // name -> password
  std::vector<std::u16string> Cleared;
};
// Global, because the protocol's functions receive no object through which they could reach it.
FakePasswords Passwords;

// The reverse of the numbering in FakeLookup: 1 for the administrator password, 2 for the other.
std::u16string NameOfHandle(UINTN Handle) { return Handle == 1 ? u"AdminPW" : u"PowerOnPW"; }

EFI_STATUS EFIAPI FakeLookup(const CHAR16 *Name, UINT32 *, UINTN *, VOID *Record, UINTN *Count) {
  *Count = Passwords.Set.count(Name);
  if (*Count == 0) {
    return EFI_NOT_FOUND;
  }
  const UINT64 Handle = std::u16string(Name) == u"AdminPW" ? 1 : 2;
  // The handle is handed over in the first eight bytes of the record, which is the part the fake
  // fills in.
  std::memcpy(Record, &Handle, sizeof(Handle));
  return EFI_SUCCESS;
}

BOOLEAN EFIAPI FakeVerify(UINTN Handle, UINTN One, UINTN Zero, const CHAR16 *Password, UINTN Bytes) {
  const std::u16string &Expected = Passwords.Set[NameOfHandle(Handle)];
  // Bytes excludes the terminator: "right" needs 10. The length is compared before the text is
  // read, so a null password of length 0 is refused without being followed.
  return One == 1 && Zero == 0 && Bytes == Expected.size() * 2 && std::u16string(Password) == Expected;
}

BOOLEAN EFIAPI FakeClear(UINTN Handle) {
  // Noted before the erase, so an attempt to clear a password that is not set is recorded too.
  Passwords.Cleared.push_back(NameOfHandle(Handle));
  return Passwords.Set.erase(NameOfHandle(Handle)) == 1;
}

TEST_F(DefaultsServiceTest, TheSecurityRestoreNeedsTheAdministratorPasswordThenRestoresAndClears) {
  // Static, because the machine keeps its address and the fixture's machine outlives the test's
  // body.
  static PASSWORD_SERVICE_PROTOCOL Fake{};
  Fake.LookupPassword = FakeLookup;
  Fake.VerifyPassword = FakeVerify;
  Fake.ClearPassword = FakeClear;
  struct Case {
    const char *What;
    std::map<std::u16string, std::u16string> Set;
    const CHAR16 *Typed;
    EFI_STATUS Status;
  };
  // The typed password matters only while an administrator password is set: without one a null
  // address is enough for the restore.
  const Case Cases[] = {
      {"no password typed", {{u"AdminPW", u"right"}, {u"PowerOnPW", u"boot"}}, nullptr, EFI_SECURITY_VIOLATION},
      {"a wrong password", {{u"AdminPW", u"right"}, {u"PowerOnPW", u"boot"}}, u"wrong", EFI_SECURITY_VIOLATION},
      {"the right password", {{u"AdminPW", u"right"}, {u"PowerOnPW", u"boot"}}, u"right", EFI_SUCCESS},
      {"no administrator password", {{u"PowerOnPW", u"boot"}}, nullptr, EFI_SUCCESS},
  };
  for (const Case &Restore : Cases) {
    SCOPED_TRACE(Restore.What);
    // The fake stands in for the notebook's own password service.
    Boot([](emu::Profile &Notebook) { Notebook.Protocols.Set("password-service", false); });
    Machine->InstallProtocol(gPasswordServiceProtocolGuid, &Fake);
    // Starts each case with its own passwords and an empty list of cleared ones, as the global
    // keeps what the last case left.
    Passwords = {Restore.Set, {}};
    // All 16 bytes are 0x14, which is neither of the defaults checked below, 8 for byte 0 and 0
    // for byte 1.
    Preset(u"KQ_SecurityOptions", kNvBsRt, Bytes(16, 0x14));
    EXPECT_EQ(Service()->RestoreSecurityDefaults(Request(Restore.Typed)), Restore.Status);
    const Bytes &Options = Find(u"KQ_SecurityOptions")->Data;
    if (Restore.Status == EFI_SUCCESS) {
      EXPECT_EQ(Options[0], 8) << "the minimum length's default";
      EXPECT_EQ(Options[1], 0);
      // Success clears the power-on password along with the administrator's.
      EXPECT_TRUE(Passwords.Set.empty());
    } else {
      // A refusal has to come before any change, so neither the options nor the passwords may have
      // been touched.
      EXPECT_EQ(Options, Bytes(16, 0x14));
      EXPECT_TRUE(Passwords.Cleared.empty());
    }
    EXPECT_EQ(Vendor().SetupDefaults.Calls.back().Result, Restore.Status);
  }
}

}  // namespace
