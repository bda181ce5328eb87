// PasswordServiceProtocol of the emulated notebook, reached as the driver
// reaches it: LookupPassword's record and handle, the policy refusal, the
// old password's check, pending changes until CompletePasswordChanges, the
// read-only store, and what lands in the variable store.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "emulator/machine/Machine.h"
#include "emulator/profile/Profile.h"
#include "emulator/vendor/VendorServices.h"
#include "platform/SetupProtocols.h"

namespace {

// Boots an emulated machine from the notebook profile, calls its password service through the
// located protocol, and compares the answers with what the variable store holds. A test calls Boot
// first, which lets Change edit the profile, builds the machine and fills Service; Lookup and
// Verify then wrap the raw calls. A set, change or clear shows at once in lookups and
// verification, but it reaches the store only with CompletePasswordChanges(TRUE), while FALSE
// brings the earlier password back.
const CHAR16 *Text(const std::u16string &S) { return reinterpret_cast<const CHAR16 *>(S.c_str()); }

class PasswordServiceTest : public ::testing::Test {
 protected:
  // Called from the test body and not from a constructor, so that a test can replace Change first;
  // the ASSERT macros also need a function that returns void. Change has to run before the machine
  // is built, because the options take the profile at that point.
  void Boot() {
    std::string Error;
    ASSERT_TRUE(emu::LoadProfile(SETUP_SOURCE_DIR "/emulator/profiles/notebook.profile", Notebook, Error)) << Error;
    Change(Notebook);
    Machine = std::make_unique<emu::Machine>(emu::MachineOptions{.Platform = Notebook});
    ASSERT_EQ(EFI_SUCCESS, Machine->Boot());
    ASSERT_EQ(EFI_SUCCESS, Machine->BootServices()->LocateProtocol((EFI_GUID *)&gPasswordServiceProtocolGuid, nullptr, (VOID **)&Service));
  }

  // The handle is the first eight bytes of the 188-byte record. The record is filled with 0xEE
  // beforehand, so a handle of 0 shows that the service wrote it, and Value must come back as it
  // went in.
  EFI_STATUS Lookup(const std::u16string &Name, UINT64 *Handle, UINTN *Count) {
    UINT8 Record[188];
    std::memset(Record, 0xEE, sizeof(Record));
    UINT32 Value = 0x1234;
    UINTN Size = sizeof(Record);
    const EFI_STATUS Status = Service->LookupPassword(Text(Name), &Value, &Size, Record, Count);
    std::memcpy(Handle, Record, sizeof(*Handle));
    EXPECT_EQ(0x1234u, Value);
    return Status;
  }

  // The length is in bytes and leaves out the terminator: "Secret#123" has 10 characters, so 20 is
  // passed.
  BOOLEAN Verify(UINT64 Handle, const std::u16string &Password) {
    return Service->VerifyPassword((UINTN)Handle, 1, 0, Text(Password), Password.size() * 2);
  }

  // Leaves the profile as loaded by default. A replacement takes effect only if it is set before
  // Boot.
  std::function<void(emu::Profile &)> Change = [](emu::Profile &) {};
  emu::Profile Notebook;
  std::unique_ptr<emu::Machine> Machine;
  PASSWORD_SERVICE_PROTOCOL *Service = nullptr;
};

TEST_F(PasswordServiceTest, ANewPasswordIsPendingUntilCompletedThenStoredAsAHash) {
  Boot();
  UINT64 Handle = 0;
  // Starts at 9 so that the 0 expected below must come from the service.
  UINTN Count = 9;
  EXPECT_EQ(EFI_NOT_FOUND, Lookup(u"AdminPW", &Handle, &Count));
  EXPECT_EQ(0u, Count);
  EXPECT_EQ(0u, Handle) << "the record is zeroed";

  UINT64 Given = 0xFFFFFFFF;
  ASSERT_EQ(EFI_SUCCESS, Service->SetPassword(u"AdminPW", u"Secret#123", &Given));
  EXPECT_EQ(EFI_SUCCESS, Lookup(u"AdminPW", &Handle, &Count));
  EXPECT_EQ(1u, Count);
  EXPECT_EQ(Given, Handle);
  EXPECT_TRUE(Verify(Handle, u"Secret#123"));
  EXPECT_FALSE(Verify(Handle, u"Secret#124"));
  // A correct prefix must fail too, so comparing just the characters given would not be enough.
  EXPECT_FALSE(Verify(Handle, u"Secret#12"));
  // A password that is still pending already blocks a second set; replacing it takes
  // ChangePassword and the old text.
  EXPECT_EQ(EFI_ALREADY_STARTED, Service->SetPassword(u"AdminPW", u"Other#4567", &Given));
  EXPECT_EQ(nullptr, Machine->Variables().Find(u"AdminPW", emu::kPasswordStoreGuid));

  Service->CompletePasswordChanges(TRUE);
  const emu::Variable *Stored = Machine->Variables().Find(u"AdminPW", emu::kPasswordStoreGuid);
  ASSERT_NE(nullptr, Stored);
  // The last stored byte is left out of the string, so the stored data must not be empty here.
  const std::string Hash(Stored->Data.begin(), Stored->Data.end() - 1);
  EXPECT_EQ(0u, Hash.find("$argon2id$")) << Hash;
  EXPECT_EQ(std::string::npos, Hash.find("Secret"));
  // Storing AdminPW sets byte 1 and leaves byte 2 at 0; the next test sees byte 1 return to 0
  // after a clear.
  EXPECT_EQ(1, Machine->Variables().Find(u"SetupMiscMemFlags", gSetupVariableGuid)->Data[1]);
  EXPECT_EQ(0, Machine->Variables().Find(u"SetupMiscMemFlags", gSetupVariableGuid)->Data[2]);

  // Two passwords of the same text have hashes of different salts (the
  // first hash is copied: the store may move its records as it grows).
  const std::vector<UINT8> AdminHash = Stored->Data;
  ASSERT_EQ(EFI_SUCCESS, Service->SetPassword(u"PowerOnPW", u"Secret#123", &Given));
  Service->CompletePasswordChanges(TRUE);
  EXPECT_NE(AdminHash, Machine->Variables().Find(u"PowerOnPW", emu::kPasswordStoreGuid)->Data);

  ASSERT_EQ(EFI_SUCCESS, Machine->Reboot());
  // The interface is located again after the reboot, and the handle is looked up anew, so neither
  // is carried over from the earlier boot.
  ASSERT_EQ(EFI_SUCCESS, Machine->BootServices()->LocateProtocol((EFI_GUID *)&gPasswordServiceProtocolGuid, nullptr, (VOID **)&Service));
  ASSERT_EQ(EFI_SUCCESS, Lookup(u"AdminPW", &Handle, &Count));
  EXPECT_TRUE(Verify(Handle, u"Secret#123"));
  EXPECT_EQ(1, Machine->Variables().Find(u"SetupMiscMemFlags", gSetupVariableGuid)->Data[1]);
}

TEST_F(PasswordServiceTest, ChangeAndClearAreDroppedOrKeptByTheCompletion) {
  Boot();
  UINT64 Handle = 0;
  UINTN Count = 0;
  ASSERT_EQ(EFI_SUCCESS, Service->SetPassword(u"AdminPW", u"Secret#123", &Handle));
  Service->CompletePasswordChanges(TRUE);

  // Each refused call has one thing wrong: first the old password, then the new one. Neither may
  // alter the password, or the third call would fail with the same old text.
  EXPECT_EQ(EFI_ACCESS_DENIED, Service->ChangePassword((UINTN)Handle, 1, u"Wrong#1234", u"Other#4567"));
  EXPECT_EQ(EFI_SECURITY_VIOLATION, Service->ChangePassword((UINTN)Handle, 1, u"Secret#123", u"short"));
  EXPECT_EQ(EFI_SUCCESS, Service->ChangePassword((UINTN)Handle, 1, u"Secret#123", u"Other#4567"));
  EXPECT_TRUE(Verify(Handle, u"Other#4567"));
  Service->CompletePasswordChanges(FALSE);
  EXPECT_TRUE(Verify(Handle, u"Secret#123")) << "the change was dropped";

  EXPECT_TRUE(Service->ClearPassword((UINTN)Handle));
  EXPECT_EQ(EFI_NOT_FOUND, Lookup(u"AdminPW", &Handle, &Count));
  EXPECT_FALSE(Service->ClearPassword((UINTN)Handle)) << "nothing left to clear";
  Service->CompletePasswordChanges(TRUE);
  // A completed clear removes the variable itself rather than leaving an empty one.
  EXPECT_EQ(nullptr, Machine->Variables().Find(u"AdminPW", emu::kPasswordStoreGuid));
  EXPECT_EQ(0, Machine->Variables().Find(u"SetupMiscMemFlags", gSetupVariableGuid)->Data[1]);
}

TEST_F(PasswordServiceTest, RefusesBadArgumentsAndAPolicyBreach) {
  Boot();
  UINT64 Handle = 0;
  EXPECT_EQ(EFI_SECURITY_VIOLATION, Service->SetPassword(u"AdminPW", u"short", &Handle));
  EXPECT_EQ(EFI_SECURITY_VIOLATION, Service->SetPassword(u"AdminPW", u"has a space", &Handle));
  EXPECT_EQ(EFI_SECURITY_VIOLATION, Service->SetPassword(u"AdminPW", u"", &Handle));
  // The text meets the policy here, so the refusal is for the name.
  EXPECT_EQ(EFI_INVALID_PARAMETER, Service->SetPassword(u"UserPW", u"Secret#123", &Handle));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Service->SetPassword(u"AdminPW", nullptr, &Handle));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Service->ChangePassword(12345, 1, u"a", u"b"));
  EXPECT_FALSE(Service->VerifyPassword(12345, 1, 0, u"Secret#123", 20));
  // Size 19 is odd and so cannot be a whole number of two-byte characters; the call above passes
  // the right 20 with an unknown handle.
  EXPECT_FALSE(Service->VerifyPassword(emu::kPasswordHandleBase + 1, 1, 0, u"Secret#123", 19));

  UINT8 Small[16];
  UINT32 Value = 0;
  UINTN Size = sizeof(Small);
  UINTN Count = 0;
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, Service->LookupPassword(u"AdminPW", &Value, &Size, Small, &Count));
  // The refused call reports the size it needs, in place of the 16 passed in.
  EXPECT_EQ(188u, Size);
  EXPECT_EQ(EFI_SUCCESS, Service->CheckWritable());
}

TEST_F(PasswordServiceTest, AReadOnlyStoreTakesNoChange) {
  Change = [](emu::Profile &P) { P.Passwords.Writable = false; };
  Boot();
  UINT64 Handle = 0;
  EXPECT_EQ(EFI_WRITE_PROTECTED, Service->CheckWritable());
  EXPECT_EQ(EFI_WRITE_PROTECTED, Service->SetPassword(u"AdminPW", u"Secret#123", &Handle));
  // Completing with TRUE must not bring the refused password into the store.
  Service->CompletePasswordChanges(TRUE);
  EXPECT_EQ(nullptr, Machine->Variables().Find(u"AdminPW", emu::kPasswordStoreGuid));
}

}  // namespace
