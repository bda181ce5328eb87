// LocateInterface over the fake LocateProtocol: the interface installed
// under a GUID, and null both for an absent protocol and for one installed
// without an interface.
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

}  // namespace
