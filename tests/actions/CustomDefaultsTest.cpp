// "Save Custom Defaults" over every package list of the HII database: the
// copies the browser's values give, the stores the forms of other
// components declare (well formed or not), and the bounds of the export
// walk over package lists that a fake database hands out.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "actions/CustomDefaults.h"
#include "actions/FormsIfrScan.h"
#include "actions/IfrBuilder.h"
#include "actions/NotebookFixture.h"
#include "actions/QuestionHandlers.h"
#include "actions/VariableStoreList.h"

namespace {

using actions_test::NotebookTest;
using ifr_test::Bytes;
using ifr_test::Ifr;

// Follows "Save Custom Defaults" from the forms to the variables: collecting the stores that
// package lists declare, copying the browser's values of them, and telling the defaults service.
// The fixture records variable writes made after the boot, and tests pick out the copies by their
// suffix. Foreign forms are built opcode by opcode and published in the real HII database, while
// damaged exports come from a fake one swapped in for a single call. Lists, exported buffers and
// names the driver code returns are owned by the caller, so the tests free them.
constexpr EFI_GUID kOtherGuid = {0x0C0FFEE0, 0x1234, 0x5678, {1, 1, 2, 3, 5, 8, 13, 21}};

struct Write {
  std::u16string Name;
  UINT32 Attributes;
  UINTN Size;
};

class CustomDefaultsTest : public NotebookTest {
 protected:
  void SetUp() override {
    Boot();
    // Set after the boot, so the notebook's own first writes are not recorded. Returning
    // EFI_SUCCESS lets the write go on to the store, where the tests look for it.
    Machine->Variables().SetWriteHook([this](std::u16string_view Name, const EFI_GUID &, UINT32 Attributes,
                                             UINTN Size) {
      Writes.push_back({std::u16string(Name), Attributes, Size});
      return EFI_SUCCESS;
    });
  }

  std::vector<Write> CopiesWritten() const {
    std::vector<Write> Copies;
    // Keeps the order of writing and does not merge repeated names, so a store copied twice is
    // counted twice.
    std::copy_if(Writes.begin(), Writes.end(), std::back_inserter(Copies),
                 [](const Write &W) { return W.Name.ends_with(u"_CUSTOM_BS"); });
    return Copies;
  }

  // Another driver's package list.
  void Publish(const Bytes &List) {
    EFI_HII_HANDLE Handle = nullptr;
    // The HII database is asked directly, without a driver handle, as the list belongs to no
    // driver of the notebook.
    ASSERT_EQ(EFI_SUCCESS, Machine->Hii().NewPackageList(
                               reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(List.data()), nullptr, &Handle));
  }

  // The stores CollectVariableStores gives, by name.
  std::map<std::u16string, UINT16> Collected() {
    std::map<std::u16string, UINT16> Names;
    SETUP_LIST_ENTRY *Head = CollectVariableStores();
    EXPECT_NE(Head, nullptr);
    // The list is a ring and Head is not an entry itself, so the walk ends on coming back to it
    // and an empty list gives no pass.
    for (SETUP_LIST_ENTRY *Link = Head->ForwardLink; Link != Head; Link = Link->ForwardLink) {
      const VARIABLE_STORE_ENTRY *Entry = VariableStoreOfLink(Link);
      EXPECT_EQ(Entry->Signature, VARIABLE_STORE_ENTRY_SIGNATURE);
      // The map is keyed by name alone; emplace reports false when a name is met a second time.
      EXPECT_TRUE(Names.emplace(Entry->Name, Entry->Size).second) << "each store once";
    }
    // The names are already copied into the map's own strings, so nothing in it refers to the
    // freed entries.
    FreeVariableStores(Head);
    return Names;
  }

  std::vector<Write> Writes;
};

TEST_F(CustomDefaultsTest, EveryStoreTheBrowserHoldsIsCopiedOnceAsItStandsAndTheServiceIsToldAfter) {
  ASSERT_EQ(EFI_SUCCESS, Machine->Variables().Preset(u"KqNetUpdateBiosViaNetwork", gSetupVariableGuid,
                                                     actions_test::kNvBsRt, std::vector<UINT8>{1}));
  Open(gMainFormSetGuid);
  // The variable holds 1 and the browser now 0, so the value of the copy shows which of the two
  // was read.
  ASSERT_EQ(EFI_SUCCESS, Engine().SetValue(0x0012, 0));  // changed, not saved

  EXPECT_EQ(EFI_SUCCESS, Dispatch(QUESTION_ID_SAVE_CUSTOM_DEFAULTS));

  const std::vector<Write> Copies = CopiesWritten();
  EXPECT_EQ(Copies.size(), Engine().Stores().size()) << "one copy per store the browser holds";
  for (const Write &Copy : Copies) {
    // Boot service access alone, without the non-volatile bit: the copies last only until the next
    // reset.
    EXPECT_EQ(Copy.Attributes, (UINT32)EFI_VARIABLE_BOOTSERVICE_ACCESS) << std::string(Copy.Name.begin(), Copy.Name.end());
  }
  // KQ_BootOptions is declared by Main and Advanced: one copy, 6 bytes.
  EXPECT_EQ(std::count_if(Copies.begin(), Copies.end(), [](const Write &W) { return W.Name == u"KQ_BootOptions_CUSTOM_BS"; }),
            1);
  const emu::Variable *Boot = Machine->Variables().Find(u"KQ_BootOptions_CUSTOM_BS", gSetupVariableGuid);
  ASSERT_NE(Boot, nullptr);
  EXPECT_EQ(Boot->Attributes, 0x2u);
  // Edit is compared, not the variable, because the copy must follow what the browser shows.
  EXPECT_EQ(Boot->Data, Engine().FindStore(gSetupVariableGuid, u"KQ_BootOptions")->Edit);
  EXPECT_EQ(Boot->Data.size(), 6u);
  const emu::Variable *Network = Machine->Variables().Find(u"KqNetUpdateBiosViaNetwork_CUSTOM_BS", gSetupVariableGuid);
  ASSERT_NE(Network, nullptr);
  EXPECT_EQ(Network->Data, std::vector<UINT8>{0}) << "the browser's value, saved or not";
  // A store of the Advanced form set only: the browser holds no copy.
  EXPECT_EQ(Machine->Variables().Find(u"KQ_DeviceOptions_CUSTOM_BS", gSetupVariableGuid), nullptr);

  ASSERT_EQ(Vendor().SetupDefaults.Calls.size(), 1u);
  EXPECT_EQ(Vendor().SetupDefaults.Calls[0].Called, emu::SetupDefaultsCall::Member::SaveCustom);
  // The service keeps the copies of the settings (not of volatile flags or
  // factory records), and it saw every one: it was told after the writes.
  std::size_t Settings = 0;
  for (const emu::StoreCopy &Store : Engine().Stores()) {
    const emu::Variable *Own = Machine->Variables().Find(Store.Declaration.Name, Store.Declaration.Guid);
    // A store counts as a setting when it is not under the factory GUID and its variable is either
    // non-volatile or missing.
    Settings += !GuidEquals(Store.Declaration.Guid, gFactoryVariableGuid) &&
                (Own == nullptr || (Own->Attributes & EFI_VARIABLE_NON_VOLATILE) != 0);
  }
  EXPECT_EQ(Vendor().SetupDefaults.Calls[0].Result, EFI_SUCCESS);
  // Equal numbers mean that no copy was still unwritten when the service was called.
  EXPECT_EQ(Vendor().SetupDefaults.Calls[0].StoresWritten, Settings);
}

TEST_F(CustomDefaultsTest, WithoutTheBrowsersValuesNothingIsCopiedButTheServiceIsToldAllTheSame) {
  // No form is open, so there is nothing to copy. The service finds no copies and says
  // EFI_NOT_FOUND, but the dispatch still reports success.
  EXPECT_EQ(EFI_SUCCESS, Dispatch(QUESTION_ID_SAVE_CUSTOM_DEFAULTS));
  EXPECT_TRUE(CopiesWritten().empty());
  ASSERT_EQ(Vendor().SetupDefaults.Calls.size(), 1u);
  EXPECT_EQ(Vendor().SetupDefaults.Calls[0].Result, EFI_NOT_FOUND);
}

TEST_F(CustomDefaultsTest, AListWithoutFormsHasNoFormsIfr) {
  // Starts at 1, so that the 0 expected below must have been written by the call.
  UINTN Size = 1;
  UINT8 *Buffer = nullptr;
  EXPECT_EQ(EFI_NOT_FOUND, ExportFormsIfr(SetupStringsHiiHandle, &Size, &Buffer));
  EXPECT_EQ(Buffer, nullptr);
  EXPECT_EQ(Size, 0u);
}

// The forms of other components: which of their stores are collected.
TEST_F(CustomDefaultsTest, OtherComponentsStoresAreCollectedUpToWhereTheirFormsGoWrong) {
  // Collected names have to be found and Left names must not be. Stores declared ahead of the bad
  // opcode are kept, and those after it are given up.
  struct Case {
    const char *What;
    Ifr Forms;
    std::vector<std::u16string> Collected;
    std::vector<std::u16string> Left;
  };
  // A form set with one good store of 4 bytes, to which each case adds its own trouble.
  auto Start = [](const char *First) {
    Ifr Forms;
    Forms.FormSet(kOtherGuid).VarStore(kOtherGuid, 1, 4, First);
    return Forms;
  };
  std::vector<Case> Cases;
  // Nothing is malformed here; a store declared with the EFI opcode is simply not collected.
  Cases.push_back({"an EFI store", Start("Buffer").VarStoreEfi(kOtherGuid, 2, 7, 4, "EfiStore").End(), {u"Buffer"},
                   {u"EfiStore"}});
  // A length of 0 gives the scan no way to step forward, so it has to stop there instead of
  // looping.
  Cases.push_back({"an opcode of length 0", Start("Before").Op(EFI_IFR_SUBTITLE_OP, {0, 0, 0, 0, 0}, false, 0)
                                                .VarStore(kOtherGuid, 2, 4, "After"),
                   {u"Before"}, {u"After"}});
  // The opcode claims 0x7F bytes where the package has far fewer left.
  Cases.push_back({"an opcode past the package", Start("Before").Op(EFI_IFR_SUBTITLE_OP, {0, 0, 0}, false, 0x7F),
                   {u"Before"}, {}});
  // Twenty bytes of 0x41 hold no zero, so a search for the end of the name would run out of the
  // opcode.
  Cases.push_back({"a store name without its terminator",
                   Start("Before").Op(EFI_IFR_VARSTORE_OP, Bytes(20, 0x41), false), {u"Before"}, {}});
  Cases.push_back({"an option after a date", Start("Before").Date(1, 1, 0, 0).Option(0, 1).VarStore(kOtherGuid, 2, 4, "After"),
                   {u"Before"}, {u"After"}});
  Cases.push_back({"a default without a question", Start("Before").Default(0, 0, 1, 1).VarStore(kOtherGuid, 2, 4, "After"),
                   {u"Before"}, {u"After"}});
  Cases.push_back({"an option of an unbound one-of", Start("Before").OneOf(1, 9, 0).Option(0, 1).VarStore(kOtherGuid, 2, 4, "After"),
                   {u"Before"}, {u"After"}});
  Ifr Shared;  // under the driver's GUID, with another size
  Shared.FormSet(kOtherGuid).VarStore(gSetupVariableGuid, 1, 9, "KQ_BootOptions").End();
  Cases.push_back({"a store this driver declares too", Shared, {u"KQ_BootOptions"}, {}});

  for (Case &Forms : Cases) {
    SCOPED_TRACE(Forms.What);
    Boot();
    // Published after the boot, so the driver's own lists are already in the database. That is why
    // KQ_BootOptions keeps 6 bytes although the shared case declares 9.
    Publish(ifr_test::PackageList(kOtherGuid, {Forms.Forms.Package()}));
    const std::map<std::u16string, UINT16> Names = Collected();
    for (const std::u16string &Name : Forms.Collected) {
      EXPECT_EQ(Names.count(Name), 1u) << std::string(Name.begin(), Name.end());
    }
    for (const std::u16string &Name : Forms.Left) {
      EXPECT_EQ(Names.count(Name), 0u) << std::string(Name.begin(), Name.end());
    }
    EXPECT_EQ(Names.at(u"KQ_BootOptions"), 6u) << "the size of the first declaration met";
    EXPECT_EQ(Names.count(u"KqCpuFlags"), 1u) << "the driver's own stores are all there";
  }
}

// ---------------------------------------------------------------------------
// The export walk over package lists that a fake database hands out.

Bytes FakeExport;

// Follows the usual two calls: a buffer that is too small gets the needed size back, and a second
// call with that size gets the bytes. The handle is ignored, so any handle leads to FakeExport.
EFI_STATUS EFIAPI FakeExportPackageLists(const EFI_HII_DATABASE_PROTOCOL *, EFI_HII_HANDLE, UINTN *Size,
                                         EFI_HII_PACKAGE_LIST_HEADER *Buffer) {
  if (*Size < FakeExport.size()) {
    *Size = FakeExport.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(Buffer, FakeExport.data(), FakeExport.size());
  *Size = FakeExport.size();
  return EFI_SUCCESS;
}

// Writes the lowest byte first. Width is 3 for a package, whose fourth header byte is its type,
// and 4 for the list: 0x10000 over four bytes becomes 00 00 01 00.
void SetLength(Bytes &List, std::size_t At, UINT32 Length, int Width) {
  for (int Index = 0; Index < Width; Index++) {
    List[At + Index] = (UINT8)(Length >> (8 * Index));
  }
}

TEST_F(CustomDefaultsTest, TheExportWalkStopsAtAMalformedPackageAndNeverReadsPastTheExport) {
  Ifr Forms;
  // The subtitle in front takes 2 + 5 = 7 bytes, so the form set is not the first opcode and the
  // walk has to look for it.
  Forms.Op(EFI_IFR_SUBTITLE_OP, {0, 0, 0, 0, 0}).FormSet(kOtherGuid).VarStore(kOtherGuid, 1, 2, "S").End();
  const Bytes Good = ifr_test::PackageList(kOtherGuid, {Forms.Package()});
  struct Case {
    const char *What;
    std::function<void(Bytes &)> Spoil;
    EFI_STATUS Status;
  };
  // The list's length is at byte 16, after the GUID, and the first package's header at 20, so its
  // opcodes begin at 24 and the form set at 24 + 7 = 31. Cutting at 30 therefore loses the form
  // set, while dropping the last 4 bytes leaves the forms package whole and the export succeeds in
  // spite of the list's false length.
  const Case Cases[] = {
      {"well formed", [](Bytes &) {}, EFI_SUCCESS},
      {"a package of length 0", [](Bytes &L) { SetLength(L, 20, 0, 3); }, EFI_NOT_FOUND},
      {"a package past the list", [](Bytes &L) { SetLength(L, 20, (UINT32)L.size(), 3); }, EFI_NOT_FOUND},
      {"a list longer than the export", [](Bytes &L) { SetLength(L, 16, 0x10000, 4); L.resize(L.size() - 4); },
       EFI_SUCCESS},
      {"a list cut inside the forms package", [](Bytes &L) { L.resize(30); SetLength(L, 16, 0x10000, 4); }, EFI_NOT_FOUND},
      {"a forms package without a form set", [](Bytes &L) { L[24 + 7] = EFI_IFR_SUBTITLE_OP; }, EFI_NOT_FOUND},
  };
  // A copy of the real table, so that every member but the export works as before.
  EFI_HII_DATABASE_PROTOCOL Fake = *gHiiDatabase;
  Fake.ExportPackageLists = FakeExportPackageLists;
  EFI_HII_DATABASE_PROTOCOL *Real = gHiiDatabase;
  for (const Case &Export : Cases) {
    SCOPED_TRACE(Export.What);
    FakeExport = Good;
    Export.Spoil(FakeExport);
    FakeExport.shrink_to_fit();
    gHiiDatabase = &Fake;
    UINTN Size = 0;
    UINT8 *Ifr = nullptr;
    const EFI_STATUS Status = ExportFormsIfr(SetupStringsHiiHandle, &Size, &Ifr);
    // Put back before any check: a failing ASSERT leaves the test at once, and gHiiDatabase would
    // go on pointing at the local Fake.
    gHiiDatabase = Real;
    EXPECT_EQ(Status, Export.Status);
    if (Status == EFI_SUCCESS) {
      ASSERT_NE(Ifr, nullptr);
      EXPECT_EQ(Ifr[0], EFI_IFR_FORM_SET_OP) << "the copy starts at the form set";
      // Everything from the form set on, without the 7 bytes of the subtitle.
      EXPECT_EQ(Size, Forms.Ops.size() - 7);
      Machine->BootServices()->FreePool(Ifr);
    } else {
      EXPECT_EQ(Ifr, nullptr);
    }
  }
}

TEST(CustomDefaultsNameTest, TheCopysNameIsTheStoresWithTheSuffixWhenItFits) {
  emu::Machine Machine;
  Machine.PowerOn();
  // This test has no fixture to boot a notebook, so it provides the boot services from which the
  // name is allocated and freed.
  gBS = Machine.BootServices();
  struct Case {
    const char16_t *Name;
    UINTN NameBytes;
    UINTN SuffixBytes;
    const char16_t *Expected;  // null: none
  };
  // Both sizes are in bytes and include a terminator: 14 characters give 30 and the suffix's 10
  // give 22. The joined name needs 24 characters and one terminator, 50 bytes, which 30 + 18 = 48
  // cannot hold.
  const Case Cases[] = {
      {u"KQ_BootOptions", 30, 22, u"KQ_BootOptions_CUSTOM_BS"},
      {u"A", 4, 22, u"A_CUSTOM_BS"},
      {u"KQ_BootOptions", 30, 18, nullptr},  // no room for the terminator
      {nullptr, 2, 22, nullptr},
  };
  for (const Case &Make : Cases) {
    CHAR16 *Made = MakeCustomDefaultsName(Make.Name, Make.NameBytes, Make.SuffixBytes);
    if (Make.Expected == nullptr) {
      EXPECT_EQ(Made, nullptr);
      continue;
    }
    ASSERT_NE(Made, nullptr);
    EXPECT_EQ(std::u16string(Made), std::u16string(Make.Expected));
    gBS->FreePool(Made);
  }
}

}  // namespace
