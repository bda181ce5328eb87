// The reader of the forms' standard defaults: the stores of the published
// form sets, held against the form descriptions, and small packages for
// the precedence of the default sources, the bounds and the room; and a
// store's name made a variable name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actions/IfrBuilder.h"
#include "emulator/machine/Machine.h"
#include "emulator/services/FormDefaults.h"
#include "emulator/vendor/FormDefaultsReader.h"
#include "platform/SetupProtocols.h"

namespace {

using ifr_test::Bytes;
using ifr_test::Ifr;

constexpr EFI_GUID kStoreGuid = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID kFormSetGuid = {0x44444444, 0x5555, 0x6666, {8, 7, 6, 5, 4, 3, 2, 1}};

// Looks by name alone and returns the first match, or nullptr when there is none. The pointer goes
// into the caller's vector, so it holds only while that vector lives and is not resized.
const emu::StoreDefaults *Find(const std::vector<emu::StoreDefaults> &Stores, const std::u16string &Name) {
  auto Found = std::find_if(Stores.begin(), Stores.end(), [&](const emu::StoreDefaults &S) { return S.Name == Name; });
  return Found == Stores.end() ? nullptr : &*Found;
}

class PublishedFormDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(EFI_SUCCESS, Machine.Boot()); }
  emu::Machine Machine;
};

// Values transcribed from content/forms/Main.form and Advanced.form.
TEST_F(PublishedFormDefaultsTest, MainStoresHoldTheirQuestionsDefaults) {
  // With a form set's GUID the result is limited to the stores of that form set; the next test
  // passes none and gets the stores of all of them.
  const std::vector<emu::StoreDefaults> Main = emu::FormDefaultsOf(Machine.Hii(), &gMainFormSetGuid);
  EXPECT_EQ(Main.size(), 32u) << "every store that Main lists";

  struct Case {
    std::u16string Name;
    Bytes Defaults;
    // One flag for each byte of Defaults: 1 where a question supplied the value. It tells a
    // default of 0 from a byte nobody set, as with BiosRollback, whose byte is 0 and covered.
    Bytes Covered;
  };
  const Case Cases[] = {
      {u"BiosRollback", {0}, {1}},                               // one-of, option 0 flagged default
      {u"KqNetUpdateBiosViaNetwork", {1}, {1}},                  // checkbox, CHECKBOX_DEFAULT
      {u"KqNetworkTransferOptDataTransferTimeout", {30, 0}, {1, 1}},  // numeric, default = 30
  };
  for (const Case &Expected : Cases) {
    const emu::StoreDefaults *Store = Find(Main, Expected.Name);
    ASSERT_NE(Store, nullptr) << std::string(Expected.Name.begin(), Expected.Name.end());
    EXPECT_EQ(Store->Bytes, Expected.Defaults);
    EXPECT_EQ(Store->Covered, Expected.Covered);
    EXPECT_TRUE(GuidEquals(Store->Guid, gSetupVariableGuid));
    EXPECT_EQ(Store->Kind, FORM_STORE_BUFFER);
  }
  // A store that only text actions use has its size and no default.
  const emu::StoreDefaults *Mud = Find(Main, u"KQ_MUD");
  ASSERT_NE(Mud, nullptr);
  EXPECT_EQ(Mud->Bytes, Bytes(390, 0));
  EXPECT_FALSE(Mud->HasDefaults());
}

TEST_F(PublishedFormDefaultsTest, AStoreOfTwoFormSetsComesOnceWithTheDefaultsOfBoth) {
  const std::vector<emu::StoreDefaults> All = emu::FormDefaultsOf(Machine.Hii());
  EXPECT_EQ(std::count_if(All.begin(), All.end(), [](const emu::StoreDefaults &S) { return S.Name == u"KQ_BootOptions"; }),
            1);
  const emu::StoreDefaults *Boot = Find(All, u"KQ_BootOptions");
  ASSERT_NE(Boot, nullptr);
  // PXE on, Fast Boot off (a checkbox without the flag), the delay one-of
  // without a default option, CD-ROM and USB on.
  EXPECT_EQ(Boot->Bytes, (Bytes{1, 0, 0, 0, 1, 1}));
  // Bytes 1, 2 and 3 are all 0, but only byte 2 is covered: a checkbox without its flag has the
  // default 0, while a one-of without a default option has none.
  EXPECT_EQ(Boot->Covered, (Bytes{1, 0, 1, 0, 1, 1}));
}

// ---------------------------------------------------------------------------
// Small packages

emu::FormPackageDefaults Read(const Ifr &Forms) { return emu::ReadFormPackageDefaults(Forms.Package()); }

TEST(FormDefaultsTest, TheDefaultOpcodeWinsOverTheOptionAndTheOptionOverNothing) {
  Ifr Forms;
  Forms.FormSet(kFormSetGuid).VarStore(kStoreGuid, 1, 8, "Store");
  // Byte 0 becomes 6: the option 5 carries no default flag, and of the two flagged options the
  // first one wins over the later 7.
  Forms.OneOf(1, 1, 0).Option(0, 5).Option(EFI_IFR_OPTION_DEFAULT, 6).Option(EFI_IFR_OPTION_DEFAULT, 7).End();
  // Byte 1 becomes 9, although the flagged option 3 comes after the default opcode; the order of
  // the opcodes does not decide, their kind does.
  Forms.OneOf(2, 1, 1).Default(0, EFI_IFR_TYPE_NUM_SIZE_8, 9, 1).Option(EFI_IFR_OPTION_DEFAULT, 3).End();
  // The flag alone would give 1, but the default opcode says 0, so byte 2 is 0 and still covered.
  Forms.CheckBox(3, 1, 2, EFI_IFR_CHECKBOX_DEFAULT, true).Default(0, EFI_IFR_TYPE_BOOLEAN, 0, 1).End();
  Forms.CheckBox(4, 1, 3, EFI_IFR_CHECKBOX_DEFAULT_MFG);  // the manufacturing flag alone: 0
  // The first default belongs to default id 1 and is passed over, though it comes first. The one
  // with id 0 is the standard default, and 0x1234 lands as 0x34, 0x12 in bytes 4 and 5.
  Forms.Numeric(5, 1, 4, EFI_IFR_NUMERIC_SIZE_2).Default(1, EFI_IFR_TYPE_NUM_SIZE_16, 0x7777, 2)
      .Default(0, EFI_IFR_TYPE_NUM_SIZE_16, 0x1234, 2).End();
  Forms.Numeric(6, 1, 6).End();  // no default
  Forms.End();

  const emu::FormPackageDefaults Result = Read(Forms);
  ASSERT_EQ(Result.Status, EFI_SUCCESS);
  ASSERT_EQ(Result.Stores.size(), 1u);
  const emu::StoreDefaults &Store = Result.Stores[0];
  EXPECT_EQ(Store.Name, u"Store");
  EXPECT_TRUE(GuidEquals(Store.FormSetGuid, kFormSetGuid));
  EXPECT_EQ(Store.Bytes, (Bytes{6, 9, 0, 0, 0x34, 0x12, 0, 0}));
  EXPECT_EQ(Store.Covered, (Bytes{1, 1, 1, 1, 1, 1, 0, 0}));
  // Six questions, of which the last has no default and does not count. Its byte 6, like byte 7
  // that no question uses, stays 0 and uncovered.
  EXPECT_EQ(Store.DefaultedQuestions, 5u);
}

TEST(FormDefaultsTest, OnlyQuestionsBoundWithinTheirStoreSetBytes) {
  Ifr Forms;
  Forms.FormSet(kFormSetGuid).VarStore(kStoreGuid, 1, 4, "Small");
  // An EFI store takes part like a buffer store and also hands its attributes, here 0x7, to the
  // record.
  Forms.VarStoreEfi(kStoreGuid, 2, 0x7, 2, "Efi");
  // Offset 3 plus a width of 2 ends at 5 in a store of 4 bytes. The whole value must be dropped;
  // writing just its first byte would show in Bytes or Covered.
  Forms.OneOf(1, 1, 3, EFI_IFR_NUMERIC_SIZE_2).Option(EFI_IFR_OPTION_DEFAULT, 1).End();  // runs past the store
  Forms.OneOf(2, 9, 0).Option(EFI_IFR_OPTION_DEFAULT, 1).End();                          // no store 9
  // The storage flag says this date lives in the clock, not in the store, so its default must not
  // reach bytes 0 to 3 although store and offset are valid.
  Forms.Date(3, 1, 0, QF_DATE_STORAGE_TIME).Default(0, EFI_IFR_TYPE_DATE, 0x01010007E0ull, 4).End();
  // The only question here that counts: it sets byte 1 of the second store, giving {0, 1}.
  Forms.CheckBox(4, 2, 1, EFI_IFR_CHECKBOX_DEFAULT);
  // An option after the question's scope has closed belongs to none.
  Forms.Option(EFI_IFR_OPTION_DEFAULT, 1);
  Forms.End();

  const emu::FormPackageDefaults Result = Read(Forms);
  // Questions that cannot be bound are skipped without an error; a bad status is kept for opcodes
  // that cannot be parsed.
  ASSERT_EQ(Result.Status, EFI_SUCCESS);
  ASSERT_EQ(Result.Stores.size(), 2u);
  EXPECT_EQ(Result.Stores[0].Bytes, Bytes(4, 0));
  EXPECT_EQ(Result.Stores[0].Covered, Bytes(4, 0));
  EXPECT_EQ(Result.Stores[1].Kind, FORM_STORE_EFI);
  EXPECT_EQ(Result.Stores[1].Name, u"Efi");
  EXPECT_EQ(Result.Stores[1].Attributes, 0x7u);
  EXPECT_EQ(Result.Stores[1].Bytes, (Bytes{0, 1}));
}

TEST(FormDefaultsTest, AMalformedOpcodeEndsTheReadAndKeepsWhatCameBefore) {
  struct Case {
    const char *What;
    Bytes Tail;  // after a store and a question with a default
  };
  // An opcode starts with two bytes, its code and its length, so a length of 0 or 1 cannot lead to
  // the next one and 0 would loop forever. The subtitle claims 0x20 bytes where 4 remain. The
  // store is 24 bytes long, 22 of them before the name, so 'A' and 'B' fill it and leave no room
  // for the zero.
  const Case Cases[] = {
      {"length 0", {EFI_IFR_END_OP, 0x00}},
      {"length 1", {EFI_IFR_END_OP, 0x01}},
      {"length past the package", {EFI_IFR_SUBTITLE_OP, 0x20, 0, 0}},
      {"a lone byte at the end", {EFI_IFR_END_OP}},
      {"a store name without its terminator", {EFI_IFR_VARSTORE_OP, 24, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                               15, 16, 2, 0, 1, 0, 'A', 'B'}},
      {"a question cut short", {EFI_IFR_CHECKBOX_OP, 6, 0, 0, 0, 0}},
      {"an option cut short", {EFI_IFR_ONE_OF_OPTION_OP, 5, 0, 0, 0x10}},
  };
  for (const Case &Malformed : Cases) {
    SCOPED_TRACE(Malformed.What);
    Ifr Forms;
    Forms.FormSet(kFormSetGuid).VarStore(kStoreGuid, 1, 2, "Kept");
    Forms.CheckBox(1, 1, 0, EFI_IFR_CHECKBOX_DEFAULT);
    // The reader tells the position from the start of the package, whose header takes 4 bytes
    // before the first opcode. It has to be taken before the tail is appended.
    const std::size_t TailAt = 4 + Forms.Ops.size();
    Forms.Ops.insert(Forms.Ops.end(), Malformed.Tail.begin(), Malformed.Tail.end());

    const emu::FormPackageDefaults Result = Read(Forms);
    EXPECT_EQ(Result.Status, EFI_VOLUME_CORRUPTED);
    EXPECT_EQ(Result.MalformedAt, TailAt);
    ASSERT_EQ(Result.Stores.size(), 1u);
    // The store and the checkbox before the bad opcode survive: byte 0 has its default, byte 1 was
    // never set.
    EXPECT_EQ(Result.Stores[0].Bytes, (Bytes{1, 0}));
  }
}

TEST(FormDefaultsTest, APackageThatIsNoFormsPackageOrRunsPastItsBufferIsRefused) {
  Ifr Forms;
  Forms.FormSet(kFormSetGuid).VarStore(kStoreGuid, 1, 2, "S").End();
  Bytes Package = Forms.Package();
  FORM_DEFAULTS Out;
  // No records and no room is a valid start; the calls below must fail for the package, not for
  // the space.
  InitFormDefaults(&Out, nullptr, 0, nullptr, 0);
  // The header's length is now one byte more than the buffer, which must be noticed before an
  // opcode is read.
  EXPECT_EQ(ReadFormDefaults(Package.data(), Package.size() - 1, &Out), EFI_INVALID_PARAMETER);
  // A package header is a 24-bit length followed by the type, so byte 3 is the type.
  Package[3] = EFI_HII_PACKAGE_STRINGS;
  EXPECT_EQ(ReadFormDefaults(Package.data(), Package.size(), &Out), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Out.StoresNeeded, 0u);
}

TEST(FormDefaultsTest, WithoutRoomTheReaderCountsWhatItNeedsAndFillsAPrefix) {
  Ifr Forms;
  Forms.FormSet(kFormSetGuid).VarStore(kStoreGuid, 1, 3, "A").VarStore(kStoreGuid, 2, 5, "B");
  Forms.VarStore(kStoreGuid, 3, 1, "C").CheckBox(1, 3, 0, EFI_IFR_CHECKBOX_DEFAULT).End();
  const Bytes Package = Forms.Package();

  FORM_DEFAULTS_STORE Records[3];
  // Each store needs its size twice, for the defaults and for the covered flags. The room is 15
  // bytes: A takes 6, and the 9 left are one short of B's 10.
  UINT8 Room[2 * 3 + 2 * 5 - 1];  // one byte short for B
  FORM_DEFAULTS Out;
  InitFormDefaults(&Out, Records, 3, Room, sizeof(Room));
  EXPECT_EQ(ReadFormDefaults(Package.data(), Package.size(), &Out), EFI_BUFFER_TOO_SMALL);
  // C would need only 2 bytes and would fit, but nothing is stored after the first store that did
  // not fit, so the filled records stay a prefix in package order.
  EXPECT_EQ(Out.StoreCount, 1u);
  EXPECT_EQ(Out.StoresNeeded, 3u);
  // The needs are counted to the end, 18 bytes for three stores, so a caller can allocate once and
  // read again.
  EXPECT_EQ(Out.BytesNeeded, 2u * (3 + 5 + 1));
  EXPECT_LE(Out.BytesUsed, sizeof(Room));
}

TEST(FormDefaultsTest, APackageListIsReadPackageByPackageEachWithItsOwnStoreIds) {
  Ifr First;
  First.FormSet(kFormSetGuid).VarStore(kStoreGuid, 1, 1, "One").CheckBox(1, 1, 0, EFI_IFR_CHECKBOX_DEFAULT).End();
  Ifr Second;  // store id 1 of the first package means nothing here
  // The checkbox names store 1, while this package declares only store 2. If ids were carried over
  // from the first package, it would bind to "One" instead of to nothing.
  Second.FormSet(kStoreGuid).VarStore(kStoreGuid, 2, 1, "Two").CheckBox(1, 1, 0, EFI_IFR_CHECKBOX_DEFAULT).End();
  const Bytes List = ifr_test::PackageList(kFormSetGuid, {First.Package(), Second.Package()});

  FORM_DEFAULTS_STORE Records[4];
  UINT8 Room[16];
  FORM_DEFAULTS Out;
  InitFormDefaults(&Out, Records, 4, Room, sizeof(Room));
  ASSERT_EQ(ReadPackageListDefaults(List.data(), List.size(), &Out), EFI_SUCCESS);
  ASSERT_EQ(Out.StoreCount, 2u);
  EXPECT_EQ(Records[0].Defaults[0], 1);
  EXPECT_EQ(Records[1].Defaults[0], 0);
  EXPECT_EQ(Records[1].Covered[0], 0);
  EXPECT_TRUE(GuidEquals(Records[1].FormSetGuid, kStoreGuid));

  Bytes Cut = List;
  // The end package is a bare 4-byte header, so one byte of it is left.
  Cut.resize(Cut.size() - 3);  // the end package cut short
  // The list header holds its length after the 16-byte GUID, low byte first. It is set to the cut
  // size so that the list agrees with its buffer and the error comes from the end package.
  Cut[16] = (UINT8)(Cut.size());
  Cut[17] = (UINT8)(Cut.size() >> 8);
  InitFormDefaults(&Out, Records, 4, Room, sizeof(Room));
  EXPECT_EQ(ReadPackageListDefaults(Cut.data(), Cut.size(), &Out), EFI_VOLUME_CORRUPTED);
  EXPECT_EQ(Out.StoreCount, 2u);
}

TEST(FormDefaultsTest, AStoreNameBecomesAVariableNameCutToTheRoomAndToldWhole) {
  const char Ascii[] = "Setup\xE9";  // a byte above 0x7F stays one character, not a negative one
  FORM_DEFAULTS_STORE Store{};
  Store.Name = Ascii;
  Store.NameLength = 6;
  CHAR16 Name[8];
  // The filler makes each cell that the call did not write recognisable, which the check of
  // Name[4] relies on.
  std::fill(std::begin(Name), std::end(Name), (CHAR16)0xFFFF);
  EXPECT_EQ(FormStoreWideName(Store, Name, 7), 6u);  // exactly room for the name and its end
  EXPECT_EQ(std::u16string((const char16_t *)Name), u"Setup\u00E9");
  std::fill(std::begin(Name), std::end(Name), (CHAR16)0xFFFF);
  // Room for 4 means three characters and the end. The return value is still the full 6, so a
  // result not below the room tells the caller that the name was cut.
  EXPECT_EQ(FormStoreWideName(Store, Name, 4), 6u);  // cut, and the length tells it was
  EXPECT_EQ(std::u16string((const char16_t *)Name), u"Set");
  EXPECT_EQ(Name[4], (CHAR16)0xFFFF);  // nothing written past the room
  Store.NameLength = 0;
  // Name still begins with 'S' from the call before, so the 0 found there proves that an empty
  // name is terminated as well.
  EXPECT_EQ(FormStoreWideName(Store, Name, 4), 0u);
  EXPECT_EQ(Name[0], 0);
}

}  // namespace
