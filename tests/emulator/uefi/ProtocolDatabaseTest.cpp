// The handle and protocol database, through the boot-services table: the
// install and uninstall rules, the rollback of a failed multiple install,
// and the lookups.
#include <gtest/gtest.h>

#include <vector>

#include "emulator/uefi/DevicePaths.h"
#include "tests/emulator/EmulatorFixture.h"

namespace {

using emu_test::EmulatorTest;
using emu_test::ProtocolA;
using emu_test::ProtocolB;
using emu_test::ProtocolC;

// Checks the handle and protocol database by calling the boot services and then comparing what the
// lookups and Machine.Protocols() report. Only the addresses of these integers matter: each stands
// for a protocol interface, and a test recognises an installation by the address it gets back. A
// handle comes into being with its first protocol and goes with its last, so the tests follow both
// the handle and the number of handles. The calls that take several pairs must either succeed as a
// whole or leave the database as it was.
int InterfaceA = 1, InterfaceB = 2, InterfaceC = 3, OtherInterface = 4;

class EmuProtocolDatabase : public EmulatorTest {
 protected:
  // Passing a null handle asks the service to create a new one. The database hands back the very
  // pointer it was given, so Interface must stay valid while it is installed.
  EFI_HANDLE NewHandle(const EFI_GUID &Protocol, VOID *Interface) {
    EFI_HANDLE Handle = nullptr;
    EXPECT_EQ(EFI_SUCCESS, BS->InstallProtocolInterface(&Handle, &Protocol, EFI_NATIVE_INTERFACE, Interface));
    return Handle;
  }

  // Returns the interface, or null if the lookup fails. The variable starts as OtherInterface, so
  // a call that reports success without writing a result shows up as a wrong address.
  VOID *Find(EFI_HANDLE Handle, const EFI_GUID &Protocol) {
    VOID *Interface = &OtherInterface;
    EFI_STATUS Status = BS->HandleProtocol(Handle, &Protocol, &Interface);
    return EFI_ERROR(Status) ? nullptr : Interface;
  }

  // Counts all handles in the database, not only those a test made, so tests compare it with an
  // earlier count.
  size_t HandleCount() { return Machine.Protocols().Handles().size(); }
};

// ---------------------------------------------------------------------------
// InstallProtocolInterface

enum class Target { NullPointer, NewHandle, Existing, Vanished, NotAHandle };

// One InstallProtocolInterface call. Where says which handle the call is given, and Protocol may
// be null.
struct INSTALL_CASE {
  const char *Name;
  Target Where;
  const EFI_GUID *Protocol;
  EFI_INTERFACE_TYPE Type;
  EFI_STATUS Expected;
};

// The rows that use ProtocolB on a new or existing handle succeed. ProtocolA is refused because
// Existing already has it, since a handle holds one interface per protocol. The value 1 is not an
// interface type, as EFI_NATIVE_INTERFACE is the only one defined.
const INSTALL_CASE InstallCases[] = {
    {"new handle", Target::NewHandle, &ProtocolB, EFI_NATIVE_INTERFACE, EFI_SUCCESS},
    {"second protocol on a handle", Target::Existing, &ProtocolB, EFI_NATIVE_INTERFACE, EFI_SUCCESS},
    {"protocol already on the handle", Target::Existing, &ProtocolA, EFI_NATIVE_INTERFACE, EFI_INVALID_PARAMETER},
    {"null handle pointer", Target::NullPointer, &ProtocolB, EFI_NATIVE_INTERFACE, EFI_INVALID_PARAMETER},
    {"null protocol", Target::NewHandle, nullptr, EFI_NATIVE_INTERFACE, EFI_INVALID_PARAMETER},
    {"non-native interface", Target::NewHandle, &ProtocolB, (EFI_INTERFACE_TYPE)1, EFI_INVALID_PARAMETER},
    {"handle whose last protocol went", Target::Vanished, &ProtocolB, EFI_NATIVE_INTERFACE, EFI_INVALID_PARAMETER},
    {"pointer that is no handle", Target::NotAHandle, &ProtocolB, EFI_NATIVE_INTERFACE, EFI_INVALID_PARAMETER},
};

TEST_F(EmuProtocolDatabase, InstallProtocolInterfaceFollowsTheRules) {
  for (const INSTALL_CASE &Case : InstallCases) {
    SCOPED_TRACE(Case.Name);
    EFI_HANDLE Existing = NewHandle(ProtocolA, &InterfaceA);
    EFI_HANDLE Vanished = NewHandle(ProtocolA, &InterfaceA);
    // Removing its only protocol destroys the handle, but the variable keeps the old value. That
    // is the stale handle the Vanished row passes in.
    ASSERT_EQ(EFI_SUCCESS, BS->UninstallProtocolInterface(Vanished, &ProtocolA, &InterfaceA));
    int NotAHandle = 0;
    EFI_HANDLE Handle = nullptr;
    EFI_HANDLE *Where = &Handle;
    switch (Case.Where) {
      case Target::NullPointer: Where = nullptr; break;
      case Target::NewHandle: break;
      case Target::Existing: Handle = Existing; break;
      case Target::Vanished: Handle = Vanished; break;
      case Target::NotAHandle: Handle = &NotAHandle; break;
    }
    EFI_HANDLE Before = Handle;
    // Existing keeps ProtocolA after its row, so the number of handles grows from row to row and
    // has to be read anew each time.
    size_t HandlesBefore = HandleCount();

    EXPECT_EQ(Case.Expected, BS->InstallProtocolInterface(Where, Case.Protocol, Case.Type, &InterfaceB));

    if (EFI_ERROR(Case.Expected)) {
      // A refused install must not touch the caller's handle, whether it was null, stale or valid.
      EXPECT_EQ(Before, Handle);
      EXPECT_EQ(HandlesBefore, HandleCount());
      EXPECT_EQ(&InterfaceA, Find(Existing, ProtocolA));
    } else {
      EXPECT_EQ(&InterfaceB, Find(Handle, ProtocolB));
      // Only a null handle adds one to the count. A second protocol goes onto the handle that is
      // already there.
      EXPECT_EQ(Case.Where == Target::NewHandle ? HandlesBefore + 1 : HandlesBefore, HandleCount());
    }
    // This matters for the row that put ProtocolB on Existing. In the other rows there is nothing
    // to remove, and the status is ignored.
    BS->UninstallProtocolInterface(Existing, &ProtocolB, &InterfaceB);
  }
}

TEST_F(EmuProtocolDatabase, AHandleGoesWithItsLastProtocol) {
  EFI_HANDLE Handle = NewHandle(ProtocolA, &InterfaceA);
  ASSERT_EQ(EFI_SUCCESS, BS->InstallProtocolInterface(&Handle, &ProtocolB, EFI_NATIVE_INTERFACE, &InterfaceB));

  // An uninstall must match the protocol and its interface, so the right protocol with the wrong
  // address is not found.
  EXPECT_EQ(EFI_NOT_FOUND, BS->UninstallProtocolInterface(Handle, &ProtocolA, &InterfaceB));  // wrong interface
  EXPECT_EQ(EFI_NOT_FOUND, BS->UninstallProtocolInterface(Handle, &ProtocolC, &InterfaceC));
  ASSERT_EQ(EFI_SUCCESS, BS->UninstallProtocolInterface(Handle, &ProtocolA, &InterfaceA));
  // ProtocolB still keeps the handle alive.
  EXPECT_TRUE(Machine.Protocols().IsHandle(Handle));
  ASSERT_EQ(EFI_SUCCESS, BS->UninstallProtocolInterface(Handle, &ProtocolB, &InterfaceB));

  VOID *Interface = &OtherInterface;
  // The handle itself is gone, so the answer is EFI_INVALID_PARAMETER and not the EFI_UNSUPPORTED
  // of a live handle that lacks the protocol.
  EXPECT_EQ(EFI_INVALID_PARAMETER, BS->HandleProtocol(Handle, &ProtocolB, &Interface));
  EXPECT_FALSE(Machine.Protocols().IsHandle(Handle));
}

TEST_F(EmuProtocolDatabase, HandleProtocolOfAMissingProtocolGivesUnsupportedAndNull) {
  EFI_HANDLE Handle = NewHandle(ProtocolA, &InterfaceA);
  // Starts as a valid address, so the null below must have been written by the failing call.
  VOID *Interface = &OtherInterface;
  EXPECT_EQ(EFI_UNSUPPORTED, BS->HandleProtocol(Handle, &ProtocolB, &Interface));
  EXPECT_EQ(nullptr, Interface);
  EXPECT_EQ(EFI_INVALID_PARAMETER, BS->HandleProtocol(Handle, &ProtocolA, nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, BS->HandleProtocol(Handle, nullptr, &Interface));
}

// ---------------------------------------------------------------------------
// InstallMultipleProtocolInterfaces

TEST_F(EmuProtocolDatabase, InstallMultipleCreatesOneHandleForAllPairs) {
  EFI_HANDLE Handle = nullptr;
  // The pairs form a variable argument list that ends at the first null protocol. Without the
  // closing nullptr the call would read on past its arguments.
  ASSERT_EQ(EFI_SUCCESS, BS->InstallMultipleProtocolInterfaces(&Handle, &ProtocolA, &InterfaceA, &ProtocolB,
                                                               &InterfaceB, nullptr));
  ASSERT_NE(nullptr, Handle);
  EXPECT_EQ(&InterfaceA, Find(Handle, ProtocolA));
  EXPECT_EQ(&InterfaceB, Find(Handle, ProtocolB));
  EXPECT_EQ(EFI_INVALID_PARAMETER,
            BS->InstallMultipleProtocolInterfaces(nullptr, &ProtocolC, &InterfaceC, nullptr));
}

// A failing pair undoes the ones before it: on a new handle nothing
// remains, on an existing one only what it had.
TEST_F(EmuProtocolDatabase, FailedInstallMultipleLeavesNothingBehind) {
  EFI_HANDLE Fresh = nullptr;
  size_t HandlesBefore = HandleCount();
  // The third pair repeats ProtocolA, which the first pair has just put on the same handle. By
  // then two protocols are installed and have to be undone.
  EXPECT_EQ(EFI_INVALID_PARAMETER,
            BS->InstallMultipleProtocolInterfaces(&Fresh, &ProtocolA, &InterfaceA, &ProtocolB, &InterfaceB,
                                                  &ProtocolA, &OtherInterface, nullptr));
  EXPECT_EQ(nullptr, Fresh);
  EXPECT_EQ(HandlesBefore, HandleCount());
  VOID *Interface = nullptr;
  // The handle count alone would miss a protocol left behind somewhere else, so both are searched
  // for in the whole database.
  EXPECT_EQ(EFI_NOT_FOUND, BS->LocateProtocol(&ProtocolA, nullptr, &Interface));
  EXPECT_EQ(EFI_NOT_FOUND, BS->LocateProtocol(&ProtocolB, nullptr, &Interface));

  EFI_HANDLE Existing = NewHandle(ProtocolC, &InterfaceC);
  // A copy is passed in, so a change to the caller's handle can be told from the original value.
  EFI_HANDLE Same = Existing;
  EXPECT_EQ(EFI_INVALID_PARAMETER,
            BS->InstallMultipleProtocolInterfaces(&Same, &ProtocolA, &InterfaceA, &ProtocolB, &InterfaceB,
                                                  &ProtocolC, &OtherInterface, nullptr));
  EXPECT_EQ(Existing, Same);
  // ProtocolsOn lists everything on the handle, which shows that A and B are gone and that the old
  // ProtocolC kept its own interface.
  std::vector<emu::InstalledProtocol> Left = Machine.Protocols().ProtocolsOn(Existing);
  ASSERT_EQ(1u, Left.size());
  EXPECT_TRUE(GuidEquals(ProtocolC, Left[0].Guid));
  EXPECT_EQ(&InterfaceC, Left[0].Interface);
}

// One device path to install together with ProtocolC. Faults is the number of entries expected in
// the Protocols area.
struct DEVICE_PATH_CASE {
  const char *Name;
  std::vector<UINT8> Path;
  EFI_STATUS Expected;
  size_t Faults;
};

// The two GUIDs only have to differ. They are reused here as volume names, and they stand above
// the table that builds its paths from them.
const EFI_GUID VolumeOne = ProtocolA;
const EFI_GUID VolumeTwo = ProtocolB;

// Two paths are duplicates only if they are equal as a whole, so one more node makes a new path.
// The first malformed row gives its node a length of 2, below the 4-byte header, and the second
// gives the end node 5 instead of 4. Both record a fault, while a plain duplicate does not.
const DEVICE_PATH_CASE DevicePathCases[] = {
    {"path installed on another handle", emu::FirmwareVolumePath(VolumeOne), EFI_ALREADY_STARTED, 0},
    {"path with a different GUID", emu::FirmwareVolumePath(VolumeTwo), EFI_SUCCESS, 0},
    {"the installed path with one more node",
     emu::AppendDevicePath(emu::FirmwareVolumePath(VolumeOne), emu::FirmwareFilePath(VolumeTwo)), EFI_SUCCESS, 0},
    {"node shorter than its header", {0x04, 0x06, 0x02, 0x00, 0x7F, 0xFF, 0x04, 0x00}, EFI_INVALID_PARAMETER, 1},
    {"end node of length 5", {0x7F, 0xFF, 0x05, 0x00, 0x00}, EFI_INVALID_PARAMETER, 1},
};

TEST_F(EmuProtocolDatabase, InstallMultipleRefusesADuplicateOrMalformedDevicePath) {
  // The handle refers to these bytes and not to a copy made here, so the vector has to live as
  // long as the test uses the database.
  std::vector<UINT8> Installed = emu::FirmwareVolumePath(VolumeOne);
  NewHandle(gEfiDevicePathProtocolGuid, Installed.data());
  for (const DEVICE_PATH_CASE &Case : DevicePathCases) {
    SCOPED_TRACE(Case.Name);
    std::vector<UINT8> Path = Case.Path;
    EFI_HANDLE Handle = nullptr;
    size_t HandlesBefore = HandleCount();

    // ProtocolC stands before the device path in the list. When the path is refused, the checks
    // below prove that no handle with ProtocolC alone is left.
    EXPECT_EQ(Case.Expected, BS->InstallMultipleProtocolInterfaces(&Handle, &ProtocolC, &InterfaceC,
                                                                   &gEfiDevicePathProtocolGuid, Path.data(),
                                                                   nullptr));

    EXPECT_EQ(Case.Faults, Machine.Faults().Count(emu::FaultArea::Protocols));
    Machine.Faults().Clear();
    if (EFI_ERROR(Case.Expected)) {
      EXPECT_EQ(nullptr, Handle);
      EXPECT_EQ(HandlesBefore, HandleCount());
    } else {
      // Path ends with this loop pass, so its installation has to be removed first. The same data
      // pointer is given, because an uninstall matches the interface address.
      EXPECT_EQ(EFI_SUCCESS, BS->UninstallMultipleProtocolInterfaces(Handle, &ProtocolC, &InterfaceC,
                                                                     &gEfiDevicePathProtocolGuid, Path.data(),
                                                                     nullptr));
    }
  }
}

TEST_F(EmuProtocolDatabase, FailedUninstallMultiplePutsBackWhatItRemoved) {
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BS->InstallMultipleProtocolInterfaces(&Handle, &ProtocolA, &InterfaceA, &ProtocolB,
                                                               &InterfaceB, nullptr));
  // The first pair is right and the second has the wrong interface, so ProtocolA has to be
  // restored. The status is EFI_INVALID_PARAMETER, where a single uninstall with the same mistake
  // gives EFI_NOT_FOUND.
  EXPECT_EQ(EFI_INVALID_PARAMETER, BS->UninstallMultipleProtocolInterfaces(Handle, &ProtocolA, &InterfaceA,
                                                                           &ProtocolB, &OtherInterface, nullptr));
  EXPECT_EQ(&InterfaceA, Find(Handle, ProtocolA));
  EXPECT_EQ(&InterfaceB, Find(Handle, ProtocolB));

  // With both pairs right the handle loses its last protocol and disappears.
  ASSERT_EQ(EFI_SUCCESS, BS->UninstallMultipleProtocolInterfaces(Handle, &ProtocolA, &InterfaceA, &ProtocolB,
                                                                 &InterfaceB, nullptr));
  EXPECT_FALSE(Machine.Protocols().IsHandle(Handle));
}

// ---------------------------------------------------------------------------
// Lookups

TEST_F(EmuProtocolDatabase, LocateProtocolGivesTheFirstInstanceInstalled) {
  // The older handle gets ProtocolA last. This separates the age of the handle from the age of the
  // installation, and the latter decides.
  EFI_HANDLE Early = NewHandle(ProtocolC, &InterfaceC);
  NewHandle(ProtocolA, &InterfaceA);
  ASSERT_EQ(EFI_SUCCESS, BS->InstallProtocolInterface(&Early, &ProtocolA, EFI_NATIVE_INTERFACE, &InterfaceB));

  VOID *Interface = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BS->LocateProtocol(&ProtocolA, nullptr, &Interface));
  EXPECT_EQ(&InterfaceA, Interface);  // installed before the one on the older handle
  Interface = &OtherInterface;
  EXPECT_EQ(EFI_NOT_FOUND, BS->LocateProtocol(&ProtocolB, nullptr, &Interface));
  EXPECT_EQ(nullptr, Interface);
}

TEST_F(EmuProtocolDatabase, LocateHandleBufferGivesAPoolBufferOfTheMatchingHandles) {
  EFI_HANDLE First = NewHandle(ProtocolA, &InterfaceA);
  NewHandle(ProtocolB, &InterfaceB);
  // A different interface from First's makes no difference, as the search goes by protocol.
  EFI_HANDLE Third = NewHandle(ProtocolA, &InterfaceC);

  UINTN Count = 0;
  EFI_HANDLE *Buffer = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BS->LocateHandleBuffer(ByProtocol, &ProtocolA, nullptr, &Count, &Buffer));
  ASSERT_EQ(2u, Count);
  // The handles come in the order they were created, and the one with ProtocolB is left out.
  EXPECT_EQ(First, Buffer[0]);
  EXPECT_EQ(Third, Buffer[1]);
  // The buffer is a live pool block that now belongs to the caller, who must free it.
  EXPECT_NE(nullptr, Machine.Pool().FindLive(Buffer));
  EXPECT_EQ(EFI_SUCCESS, BS->FreePool(Buffer));

  ASSERT_EQ(EFI_SUCCESS, BS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, &Buffer));
  EXPECT_EQ(HandleCount(), Count);
  EXPECT_EQ(EFI_SUCCESS, BS->FreePool(Buffer));

  // Any address that is not null will do. It shows that an empty result sets both the buffer to
  // null and the count to 0.
  Buffer = &First;
  EXPECT_EQ(EFI_NOT_FOUND, BS->LocateHandleBuffer(ByProtocol, &ProtocolC, nullptr, &Count, &Buffer));
  EXPECT_EQ(0u, Count);
  EXPECT_EQ(nullptr, Buffer);
  EXPECT_EQ(EFI_INVALID_PARAMETER, BS->LocateHandleBuffer(ByProtocol, nullptr, nullptr, &Count, &Buffer));
  EXPECT_EQ(EFI_INVALID_PARAMETER, BS->LocateHandleBuffer(ByProtocol, &ProtocolA, nullptr, nullptr, &Buffer));

  // Makes the next allocation fail, which is the one for the result buffer.
  Machine.Pool().FailNthAllocation(1);
  EXPECT_EQ(EFI_OUT_OF_RESOURCES, BS->LocateHandleBuffer(ByProtocol, &ProtocolA, nullptr, &Count, &Buffer));
}

TEST_F(EmuProtocolDatabase, LocateHandleTellsTheSizeItNeeds) {
  // The elements of a braced list are evaluated from left to right, so Handles[0] is the older
  // handle.
  EFI_HANDLE Handles[2] = {NewHandle(ProtocolA, &InterfaceA), NewHandle(ProtocolA, &InterfaceB)};
  EFI_HANDLE Buffer[2] = {nullptr, nullptr};
  // Room for one handle while two match. The call must then write the needed size and leave the
  // buffer untouched.
  UINTN Size = sizeof(EFI_HANDLE);
  EXPECT_EQ(EFI_BUFFER_TOO_SMALL, BS->LocateHandle(ByProtocol, &ProtocolA, nullptr, &Size, Buffer));
  EXPECT_EQ(sizeof(Buffer), Size);
  EXPECT_EQ(nullptr, Buffer[0]);
  // Size now holds the value the failed call wrote, so the usual pattern of asking first and then
  // calling again works.
  ASSERT_EQ(EFI_SUCCESS, BS->LocateHandle(ByProtocol, &ProtocolA, nullptr, &Size, Buffer));
  EXPECT_EQ(Handles[0], Buffer[0]);
  EXPECT_EQ(Handles[1], Buffer[1]);
  // No match is reported as EFI_NOT_FOUND even with size 0 and no buffer, and not as a buffer that
  // is too small.
  Size = 0;
  EXPECT_EQ(EFI_NOT_FOUND, BS->LocateHandle(ByProtocol, &ProtocolC, nullptr, &Size, nullptr));
  // The size is sufficient here, so the null buffer alone causes the refusal.
  Size = sizeof(Buffer);
  EXPECT_EQ(EFI_INVALID_PARAMETER, BS->LocateHandle(ByProtocol, &ProtocolA, nullptr, &Size, nullptr));
  // The search key only has to be a pointer that is not null. This kind of search is refused.
  EXPECT_EQ(EFI_INVALID_PARAMETER, BS->LocateHandle(ByRegisterNotify, nullptr, &Size, &Size, Buffer));
}

TEST_F(EmuProtocolDatabase, ProtocolsPerHandleListsThemInInstallOrder) {
  EFI_HANDLE Handle = NewHandle(ProtocolC, &InterfaceC);
  ASSERT_EQ(EFI_SUCCESS, BS->InstallProtocolInterface(&Handle, &ProtocolA, EFI_NATIVE_INTERFACE, &InterfaceA));
  EFI_GUID **Guids = nullptr;
  UINTN Count = 0;
  ASSERT_EQ(EFI_SUCCESS, BS->ProtocolsPerHandle(Handle, &Guids, &Count));
  ASSERT_EQ(2u, Count);
  EXPECT_TRUE(GuidEquals(ProtocolC, *Guids[0]));
  EXPECT_TRUE(GuidEquals(ProtocolA, *Guids[1]));
  // One call frees the array of pointers. The GUIDs it points to are not freed by the caller.
  EXPECT_EQ(EFI_SUCCESS, BS->FreePool(Guids));
  // The address of a local variable stands in for a pointer that is no handle.
  EXPECT_EQ(EFI_INVALID_PARAMETER, BS->ProtocolsPerHandle(&Count, &Guids, &Count));
}

TEST_F(EmuProtocolDatabase, LocateDevicePathFindsTheLongestPrefix) {
  // Each path extends the one before it: the volume, a file below it, and one more node below
  // that. The first two are installed on handles, and the third is what gets looked up.
  std::vector<UINT8> Volume = emu::FirmwareVolumePath(ProtocolA);
  std::vector<UINT8> File = emu::AppendDevicePath(Volume, emu::FirmwareFilePath(ProtocolB));
  std::vector<UINT8> Deeper = emu::AppendDevicePath(File, emu::FirmwareFilePath(ProtocolC));
  EFI_HANDLE VolumeHandle = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BS->InstallMultipleProtocolInterfaces(&VolumeHandle, &gEfiDevicePathProtocolGuid,
                                                               Volume.data(), &ProtocolC, &InterfaceC, nullptr));
  EFI_HANDLE FileHandle = NewHandle(gEfiDevicePathProtocolGuid, File.data());

  auto *Path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Deeper.data());
  EFI_HANDLE Device = nullptr;
  // Path is both input and output: on success it is moved to the part that the found handle does
  // not cover. Both installed paths are prefixes here, and the longer one wins.
  ASSERT_EQ(EFI_SUCCESS, BS->LocateDevicePath(&gEfiDevicePathProtocolGuid, &Path, &Device));
  EXPECT_EQ(FileHandle, Device);
  // File ends with a 4-byte end node that is not part of the longer path. The remainder therefore
  // starts at File.size() - 4 inside Deeper.
  EXPECT_EQ(Deeper.data() + File.size() - 4, reinterpret_cast<UINT8 *>(Path));

  // The previous call moved Path forward, so it is set back to the start.
  Path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Deeper.data());
  ASSERT_EQ(EFI_SUCCESS, BS->LocateDevicePath(&ProtocolC, &Path, &Device));  // only the volume has C
  EXPECT_EQ(VolumeHandle, Device);
  EXPECT_EQ(Deeper.data() + Volume.size() - 4, reinterpret_cast<UINT8 *>(Path));

  // No installed path is a prefix of this one, so there is no nearest device to return.
  std::vector<UINT8> Elsewhere = emu::FirmwareVolumePath(ProtocolB);
  Path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Elsewhere.data());
  EXPECT_EQ(EFI_NOT_FOUND, BS->LocateDevicePath(&gEfiDevicePathProtocolGuid, &Path, &Device));
}

// One OpenProtocol call. WithInterface false passes a null pointer for the result.
struct OPEN_CASE {
  const char *Name;
  UINT32 Attributes;
  bool WithInterface;
  EFI_STATUS Expected;
};

// Only the test attribute may do without an interface pointer, since it asks just whether the
// protocol is there. Opening by driver is refused as unsupported although the handle and the
// protocol are valid.
const OPEN_CASE OpenCases[] = {
    {"get protocol", EFI_OPEN_PROTOCOL_GET_PROTOCOL, true, EFI_SUCCESS},
    {"by handle protocol", EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL, true, EFI_SUCCESS},
    {"test protocol without an interface pointer", EFI_OPEN_PROTOCOL_TEST_PROTOCOL, false, EFI_SUCCESS},
    {"get protocol without an interface pointer", EFI_OPEN_PROTOCOL_GET_PROTOCOL, false, EFI_INVALID_PARAMETER},
    {"by driver", 0x10, true, EFI_UNSUPPORTED},
};

TEST_F(EmuProtocolDatabase, OpenProtocolKnowsTheNonDriverAttributes) {
  EFI_HANDLE Handle = NewHandle(ProtocolA, &InterfaceA);
  for (const OPEN_CASE &Case : OpenCases) {
    SCOPED_TRACE(Case.Name);
    VOID *Interface = nullptr;
    EXPECT_EQ(Case.Expected, BS->OpenProtocol(Handle, &ProtocolA, Case.WithInterface ? &Interface : nullptr,
                                              Machine.DriverImageHandle(), nullptr, Case.Attributes));
    // The test row succeeds without a pointer and so has no interface to compare.
    if (Case.Expected == EFI_SUCCESS && Case.WithInterface) {
      EXPECT_EQ(&InterfaceA, Interface);
    }
  }
}

}  // namespace
