// LocateInterface, LocateProtocolInterface and BindProtocolInterface over
// the fake LocateProtocol: the interface installed under a GUID, and null
// (EFI_NOT_FOUND) both for an absent protocol and for one installed without
// an interface.
#include "DriverServicesFixture.h"
#include "lib/Protocol.h"

namespace {

using driver_test::Protocols;

constexpr EFI_GUID SomeGuid = {0x3B8F4C21, 0x6D0A, 0x4E27, {0x91, 0x5C, 0x0E, 0x72, 0xA4, 0x3D, 0x18, 0x6F}};
constexpr EFI_GUID OtherGuid = {0x3B8F4C22, 0x6D0A, 0x4E27, {0x91, 0x5C, 0x0E, 0x72, 0xA4, 0x3D, 0x18, 0x6F}};

class ProtocolTest : public driver_test::DriverServicesFixture {};

TEST_F(ProtocolTest, TheInstalledInterfaceIsFound) {
  int Interface = 0;
  Protocols.Install(SomeGuid, &Interface);
  EXPECT_EQ(&Interface, LocateInterface(&SomeGuid));
  EXPECT_EQ(1u, Protocols.LookupsOf(SomeGuid));
}

TEST_F(ProtocolTest, AnAbsentProtocolGivesNull) {
  int Interface = 0;
  Protocols.Install(OtherGuid, &Interface);
  EXPECT_EQ(nullptr, LocateInterface(&SomeGuid));
}

TEST_F(ProtocolTest, AProtocolWithoutAnInterfaceGivesNull) {
  Protocols.Install(SomeGuid, nullptr);
  EXPECT_EQ(nullptr, LocateInterface(&SomeGuid));
}

// A failing LocateProtocol that leaves something in the slot is still a
// failure.
EFI_STATUS EFIAPI FailWithGarbage(const EFI_GUID *, VOID *, VOID **Interface) {
  *Interface = reinterpret_cast<VOID *>(UINTN{0x1000});
  return EFI_NOT_FOUND;
}

TEST_F(ProtocolTest, AFailedLookupGivesNullWhateverItLeavesInTheSlot) {
  BootServices.LocateProtocol = FailWithGarbage;
  EXPECT_EQ(nullptr, LocateInterface(&SomeGuid));
}

// The status form: the interface with success, else the failure and an
// empty slot, whatever the slot held before or LocateProtocol left in it.
TEST_F(ProtocolTest, TheStatusLookupEmptiesTheSlotOnEveryFailure) {
  int Interface = 0;
  int Stale = 0;
  const struct {
    const char *What;
    const EFI_GUID *InstalledUnder;  // none: nothing installed
    VOID *Installed;
    bool Garbage;  // LocateProtocol fails and leaves garbage in the slot
    EFI_STATUS Status;
  } Cases[] = {
      {"installed", &SomeGuid, &Interface, false, EFI_SUCCESS},
      {"absent", &OtherGuid, &Interface, false, EFI_NOT_FOUND},
      {"without an interface", &SomeGuid, nullptr, false, EFI_NOT_FOUND},
      {"a failure that leaves garbage", nullptr, nullptr, true, EFI_NOT_FOUND},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.What);
    Protocols = {};
    if (Case.InstalledUnder != nullptr) {
      Protocols.Install(*Case.InstalledUnder, Case.Installed);
    }
    BootServices.LocateProtocol = Case.Garbage ? FailWithGarbage : driver_test::FakeLocateProtocol;
    int *Slot = &Stale;
    EXPECT_EQ(Case.Status, LocateProtocolInterface(&SomeGuid, &Slot));
    EXPECT_EQ(Case.Status == EFI_SUCCESS ? &Interface : nullptr, Slot);
  }
}

// The binding looks up only while its slot is empty: an absent protocol is
// looked for again at the next call, a found one is kept.
TEST_F(ProtocolTest, TheBindingLooksUpUntilItFindsAndThenKeeps) {
  int *Slot = nullptr;
  EXPECT_EQ(EFI_NOT_FOUND, BindProtocolInterface(&SomeGuid, &Slot));
  EXPECT_EQ(nullptr, Slot);
  int Interface = 0;
  Protocols.Install(SomeGuid, &Interface);
  EXPECT_EQ(EFI_SUCCESS, BindProtocolInterface(&SomeGuid, &Slot));
  EXPECT_EQ(EFI_SUCCESS, BindProtocolInterface(&SomeGuid, &Slot));
  EXPECT_EQ(&Interface, Slot);
  EXPECT_EQ(2u, Protocols.LookupsOf(SomeGuid));
}

}  // namespace
