// The password service's shared rules with the companion's hash
// (PBKDF2-HMAC-SHA256) over a small variable map: what is stored, what is
// never stored, and a hash source that fails or a damaged variable.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "emulator/services/PasswordStore.h"
#include "firmware/crypto/PasswordHash.h"
#include "platform/SetupProtocols.h"

namespace {

using Key = std::pair<std::u16string, std::string>;  // name, GUID bytes
// The variable store behind Get and Set, mapping name and GUID to attributes and data. It is
// global because the two are plain functions with no context argument, so SetUp must empty it or
// one test's password would reach the next.
std::map<Key, std::pair<UINT32, std::vector<UINT8>>> Variables;

// The GUID's bytes are taken with an explicit length, so zero bytes inside it do not cut the key
// short, and one name under two GUIDs makes two entries.
Key KeyOf(const CHAR16 *Name, const EFI_GUID *Guid) {
  return {std::u16string(Name), std::string(reinterpret_cast<const char *>(Guid), sizeof(EFI_GUID))};
}

EFI_STATUS EFIAPI Get(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *Size, VOID *Data) {
  auto Found = Variables.find(KeyOf(Name, Guid));
  if (Found == Variables.end()) {
    return EFI_NOT_FOUND;
  }
  const std::vector<UINT8> &Bytes = Found->second.second;
  // A buffer that is too small gets the needed size and no data, so a caller can ask for the size
  // first and read afterwards.
  if (*Size < Bytes.size()) {
    *Size = Bytes.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  *Size = Bytes.size();
  std::copy(Bytes.begin(), Bytes.end(), static_cast<UINT8 *>(Data));
  if (Attributes != nullptr) {
    *Attributes = Found->second.first;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Set(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN Size, const VOID *Data) {
  // Size zero deletes the variable, and deleting one that does not exist still succeeds. No entry
  // made through Set is therefore ever empty.
  if (Size == 0) {
    Variables.erase(KeyOf(Name, Guid));
  } else {
    const UINT8 *Bytes = static_cast<const UINT8 *>(Data);
    Variables[KeyOf(Name, Guid)] = {Attributes, std::vector<UINT8>(Bytes, Bytes + Size)};
  }
  return EFI_SUCCESS;
}

// Cleared by a test to make Hash fail as if no salt could be had.
bool SaltAvailable = true;

EFI_STATUS Hash(const VOID *, const CHAR16 *Password, UINTN Length, CHAR8 *Text, UINTN Capacity) {
  const UINT8 Salt[PASSWORD_HASH_SALT_SIZE] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  // Length counts characters while MakePasswordHash takes bytes, hence the doubling: 11 characters
  // become 22 bytes. The salt is fixed, so a run needs no random source.
  return SaltAvailable ? MakePasswordHash(Password, Length * 2, Salt, 10, Text, Capacity) : EFI_NOT_READY;
}

// The password's length arrives in bytes here and is passed on undoubled, unlike in Hash.
BOOLEAN Verify(const VOID *, const CHAR8 *Text, const CHAR16 *Password, UINTN Bytes) {
  return VerifyPasswordHash(Text, PASSWORD_TEXT_CAPACITY, Password, Bytes);
}

class PasswordStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Variables.clear();
    SaltAvailable = true;
    const PASSWORD_STORE_VARIABLES Access = {Get, Set};
    const PASSWORD_HASHER Hasher = {Hash, Verify, nullptr};
    PasswordStoreInit(&Store, &Access, &Hasher, &gPasswordStoreVariableGuid, TRUE, &SecurityState);
    // The flags start as three zero bytes, so that a test can tell exactly which byte completing a
    // password changes.
    const UINT8 Flags[3] = {0, 0, 0};
    ::Set(u"SetupMiscMemFlags", &gSetupVariableGuid, 3, sizeof(Flags), Flags);
  }

  // An empty result means that the variable does not exist, because Set never keeps an empty one.
  std::vector<UINT8> Stored(const CHAR16 *Name) {
    auto Found = Variables.find(KeyOf(Name, &gPasswordStoreVariableGuid));
    return Found == Variables.end() ? std::vector<UINT8>() : Found->second.second;
  }

  PASSWORD_STORE Store{};
  UINT64 SecurityState = 0;
  const CHAR16 *Password = u"Secret#2024";
  // The 11 characters of the password at two bytes each, without the terminator.
  static constexpr UINTN PasswordBytes = 22;
};

TEST_F(PasswordStoreTest, APasswordIsStoredAsItsHashOnlyOnceCompleted) {
  UINT64 Handle = 0;
  ASSERT_EQ(PasswordStoreSet(&Store, u"AdminPW", Password, &Handle), EFI_SUCCESS);
  // Setting only holds the password in the store. The variable map stays untouched until
  // PasswordStoreComplete, though verification through the handle already works.
  EXPECT_TRUE(Stored(u"AdminPW").empty()) << "pending until completed";
  EXPECT_TRUE(PasswordStoreVerify(&Store, Handle, Password, PasswordBytes)) << "the pending password counts";
  ASSERT_EQ(PasswordStoreComplete(&Store, TRUE), EFI_SUCCESS);

  const std::vector<UINT8> Text = Stored(u"AdminPW");
  ASSERT_FALSE(Text.empty());
  EXPECT_EQ(std::string(Text.begin(), Text.begin() + 14), "pbkdf2-sha256$");
  const std::string AsBytes(Text.begin(), Text.end());
  EXPECT_EQ(AsBytes.find("Secret"), std::string::npos);
  // Looks for the start of the password as UTF-16 bytes, where the search above covers plain
  // ASCII. The length 5 is given because the literal holds zero bytes that would otherwise end the
  // string after the S.
  EXPECT_EQ(AsBytes.find(std::string("S\0e\0c", 5)), std::string::npos);
  EXPECT_TRUE(PasswordStoreVerify(&Store, Handle, Password, PasswordBytes));
  // The wrong password has the same length and differs only in its last digit, so the content has
  // to decide.
  EXPECT_FALSE(PasswordStoreVerify(&Store, Handle, u"Secret#2025", PasswordBytes));
  const std::vector<UINT8> Flags = Variables[KeyOf(u"SetupMiscMemFlags", &gSetupVariableGuid)].second;
  // Completing the administrator password sets the middle flag byte and keeps its two neighbours.
  EXPECT_EQ(Flags, (std::vector<UINT8>{0, 1, 0}));
}

TEST_F(PasswordStoreTest, WithoutASaltThePasswordIsRefusedAndNothingIsPending) {
  SaltAvailable = false;
  UINT64 Handle = 0;
  EXPECT_EQ(PasswordStoreSet(&Store, u"AdminPW", Password, &Handle), EFI_NOT_READY);
  EXPECT_FALSE(PasswordStoreIsSet(&Store, PASSWORD_SLOT_ADMIN));
  EXPECT_FALSE(PasswordStoreIsPending(&Store));
  // Completing after the refused set must find nothing to write, so neither a hash nor the plain
  // text reaches the variable.
  PasswordStoreComplete(&Store, TRUE);
  EXPECT_TRUE(Stored(u"AdminPW").empty());
}

// A stored variable too large for any hash text still counts as a
// password, one that never verifies: damage must not open the machine.
TEST_F(PasswordStoreTest, ADamagedStoredPasswordFailsClosed) {
  // Ten bytes more than the hash text's capacity, written straight into the map so that the
  // store's own rules do not apply to it.
  const std::vector<UINT8> Damaged(PASSWORD_TEXT_CAPACITY + 10, 'x');
  ::Set(u"AdminPW", &gPasswordStoreVariableGuid, 3, Damaged.size(), Damaged.data());
  EXPECT_TRUE(PasswordStoreIsSet(&Store, PASSWORD_SLOT_ADMIN));
  // No set call has handed out a handle here, so the test forms one from the base. The empty
  // password tried next must fail too, or the damage would act like having no password.
  EXPECT_FALSE(PasswordStoreVerify(&Store, PASSWORD_HANDLE_BASE + 1, Password, PasswordBytes));
  EXPECT_FALSE(PasswordStoreVerify(&Store, PASSWORD_HANDLE_BASE + 1, u"", 0));
}

}  // namespace
