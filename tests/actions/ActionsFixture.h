// The Setup actions on a booted emulated notebook: the default notebook's
// profile (changed as a test needs), a form set open in the browser
// engine, question callbacks through the driver's dispatch, dialogs
// answered from a script, and what the dialogs showed and the pool kept.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config_access/ConfigAccess.h"
#include "emulator/browser/BrowserEngine.h"
#include "emulator/browser/FormBrowser.h"
#include "emulator/machine/Machine.h"
#include "emulator/profile/ProfilePlatform.h"
#include "emulator/support/Ucs2.h"
#include "emulator/vendor/VendorServices.h"
#include "lib/BrowserData.h"
#include "platform/SetupProtocols.h"
#include "startup/Setup.h"

namespace actions_test {

using BYTES = std::vector<UINT8>;
using emu::DialogAnswer;
using emu::DialogKind;

inline constexpr UINT32 kNonVolatile =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

inline BYTES Ucs2Bytes(std::u16string_view Text, std::size_t Size = 0) {
  BYTES Bytes(std::max(Size, (Text.size() + 1) * 2), 0);
  for (std::size_t Index = 0; Index < Text.size(); Index++) {
    Bytes[2 * Index] = (UINT8)Text[Index];
    Bytes[2 * Index + 1] = (UINT8)(Text[Index] >> 8);
  }
  return Bytes;
}

// "Message 'Title' [line|line*] (Button)": the kind, the title, the lines
// (a '*' after a line whose flag is 1) and the buttons of a dialog.
inline std::string Describe(const emu::Dialog &Shown) {
  static const char *const Kinds[] = {"Message", "TextEntry", "PasswordEntry", "PasswordLines"};
  std::string Text = std::string(Kinds[(int)Shown.Kind]) + " '" + emu::Utf8FromUcs2(Shown.Title) + "' [";
  for (std::size_t Index = 0; Index < Shown.Lines.size(); Index++) {
    Text += (Index ? "|" : "") + emu::Utf8FromUcs2(Shown.Lines[Index].Text) + (Shown.Lines[Index].Flag ? "*" : "");
  }
  Text += "]";
  for (const std::u16string &Button : Shown.Buttons) {
    Text += " (" + emu::Utf8FromUcs2(Button) + ")";
  }
  return Text;
}

class ActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string Error;
    ASSERT_TRUE(emu::LoadProfile(SETUP_SOURCE_DIR "/emulator/profiles/notebook.profile", Notebook, Error)) << Error;
  }

  // A variable the notebook holds before the boot (replacing the
  // profile's own preset of it).
  void Preset(std::u16string Name, const EFI_GUID &Guid, BYTES Data, UINT32 Attributes = kNonVolatile) {
    std::erase_if(Notebook.Variables, [&](const emu::ProfileVariable &V) { return V.Name == Name; });
    Notebook.Variables.push_back({std::move(Name), Guid, Attributes, std::move(Data)});
  }

  // Boots the notebook and opens FormSet in the browser engine.
  void BootAndOpen(const EFI_GUID &FormSet, std::function<void(emu::Machine &)> BeforeDriver = {}) {
    Machine = std::make_unique<emu::Machine>(emu::MachineOptions{.Platform = Notebook});
    if (BeforeDriver) {
      Machine->AddBeforeDriverHook(BeforeDriver);
    }
    ASSERT_EQ(EFI_SUCCESS, Machine->Boot());
    Open(FormSet);
  }

  void Open(const EFI_GUID &FormSet) {
    EFI_HII_HANDLE Handle = GetFormSetHiiHandle(&FormSet);
    ASSERT_NE(nullptr, Handle);
    ASSERT_EQ(EFI_SUCCESS, Engine().Open(Handle));
    Access = &FormSetPrivateArray[0].ConfigAccess;
  }

  emu::BrowserEngine &Engine() { return Machine->Browser().Engine(); }
  emu::ProfilePlatform &Platform() { return *Machine->Platform(); }
  emu::DialogService &Dialogs() { return Platform().Dialogs(); }
  emu::ScriptedPresenter &Answer(std::vector<DialogAnswer> Script) { return Dialogs().Script(std::move(Script)); }

  // The question's callback, as the browser sends it when the user
  // selects an action.
  EFI_STATUS Press(UINT16 QuestionId) {
    EFI_IFR_TYPE_VALUE Value = {};
    EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
    return Callback(Access, EFI_BROWSER_ACTION_CHANGING, QuestionId, EFI_IFR_TYPE_ACTION, &Value, &Request);
  }

  // The browser's copy of a store of the open form set.
  BYTES BrowserCopy(const EFI_GUID &Guid, std::u16string_view Name) {
    const emu::StoreCopy *Store = Engine().FindStore(Guid, Name);
    return Store == nullptr ? BYTES{} : Store->Edit;
  }

  // The browser engine loads a store only over the bytes its questions
  // cover, so a record that no question shows (the identity records)
  // starts as zeros there; a test hands the browser its bytes first, as
  // another page of the browser would.
  void SeedBrowserCopy(const EFI_GUID &Guid, const char16_t *Name, const BYTES &Bytes) {
    ASSERT_TRUE(SetBrowserBlock(&Guid, reinterpret_cast<const CHAR16 *>(Name), Bytes.size(), Bytes.data()));
    ASSERT_EQ(Bytes, BrowserCopy(Guid, Name));
  }

  std::vector<std::string> ShownDialogs() {
    std::vector<std::string> Lines;
    for (const emu::ShownDialog &Shown : Dialogs().Shown()) {
      Lines.push_back(Describe(Shown.Shown));
    }
    return Lines;
  }

  // The text buffers the dialogs handed out: each must have been freed,
  // and a password's must have been zero over all its characters then.
  void ExpectTypedTextsWipedAndFreed(std::size_t Expected) {
    const std::vector<const VOID *> &Buffers = Machine->Vendor().Dialogs.TextBuffers();
    EXPECT_EQ(Expected, Buffers.size());
    for (const VOID *Buffer : Buffers) {
      const emu::FreedBlock *Freed = Machine->Pool().FindFreed(Buffer);
      ASSERT_NE(nullptr, Freed) << "a typed text was not freed";
      const std::size_t TextBytes = Freed->Contents.size() - sizeof(CHAR16);
      EXPECT_EQ(BYTES(TextBytes, 0), BYTES(Freed->Contents.begin(), Freed->Contents.begin() + TextBytes))
          << "a typed text was freed unwiped";
    }
  }

  // The text buffers the dialogs handed out were all freed.
  void ExpectTypedTextsFreed(std::size_t Expected) {
    const std::vector<const VOID *> &Buffers = Machine->Vendor().Dialogs.TextBuffers();
    EXPECT_EQ(Expected, Buffers.size());
    for (const VOID *Buffer : Buffers) {
      EXPECT_NE(nullptr, Machine->Pool().FindFreed(Buffer)) << "a typed text was not freed";
    }
  }

  // An administrator password stored by an earlier boot; the notebook is
  // booted again with Security open and the dialog record empty.
  void BootWithAdminPassword(const std::u16string &Password) {
    BootAndOpen(gSecurityFormSetGuid);
    Answer({DialogAnswer::Typed(Password), DialogAnswer::Typed(Password)});
    ASSERT_EQ(EFI_SUCCESS, Press(0x2027));
    ASSERT_EQ(EFI_SUCCESS, Machine->Vendor().Passwords.Complete(TRUE));
    ASSERT_EQ(EFI_SUCCESS, Machine->Reboot());
    Open(gSecurityFormSetGuid);
    Dialogs().ClearRecord();
    ASSERT_TRUE(Machine->Vendor().Passwords.IsSet(u"AdminPW"));
  }

  // Installs Interface as the only instance of Protocol (a hook's work,
  // before the driver starts).
  static void ReplaceProtocol(emu::Machine &M, const EFI_GUID &Protocol, VOID *Interface) {
    EFI_BOOT_SERVICES *BS = M.BootServices();
    UINTN Count = 0;
    EFI_HANDLE *Handles = nullptr;
    if (BS->LocateHandleBuffer(ByProtocol, (EFI_GUID *)&Protocol, nullptr, &Count, &Handles) == EFI_SUCCESS) {
      for (UINTN Index = 0; Index < Count; Index++) {
        VOID *Old = nullptr;
        BS->HandleProtocol(Handles[Index], (EFI_GUID *)&Protocol, &Old);
        BS->UninstallProtocolInterface(Handles[Index], (EFI_GUID *)&Protocol, Old);
      }
      BS->FreePool(Handles);
    }
    M.InstallProtocol(Protocol, Interface);
  }

  emu::Profile Notebook;
  std::unique_ptr<emu::Machine> Machine;
  const EFI_HII_CONFIG_ACCESS_PROTOCOL *Access = nullptr;
};

}  // namespace actions_test
