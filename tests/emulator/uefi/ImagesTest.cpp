// LoadImage and StartImage of the files in the emulated firmware volume.
#include <gtest/gtest.h>

#include <vector>

#include "emulator/uefi/DevicePaths.h"
#include "tests/emulator/EmulatorFixture.h"

namespace {

using emu_test::EmulatorTest;

// Checks how the emulator turns a device path or a source buffer into an image handle and then
// runs it. The fixture registers ToolFile in the emulated volume with an entry point that logs its
// arguments in Started, so a test can tell loading from starting. LoadImage finds the file and
// creates the handle, and only StartImage calls the entry point and passes back its status.
// Refused loads are checked for leftovers: no image, no additional handle and the expected number
// of faults.
constexpr EFI_GUID ToolFile = {0xF68F39BB, 0x55B8, 0x40CF, {0xB2, 0x35, 0x2B, 0xE0, 0x5E, 0x87, 0x93, 0x13}};
// Any GUID that was not added to the volume will do. It also serves as the GUID of the other
// volume below.
constexpr EFI_GUID MissingFile = emu_test::ProtocolC;

class EmuImages : public EmulatorTest {
 protected:
  EmuImages() {
    // The entry point captures the fixture, so each start leaves its handle and system table in
    // Started.
    Machine.Volume().Add(ToolFile, "tool", [this](EFI_HANDLE Handle, EFI_SYSTEM_TABLE *SystemTable) {
      Started.push_back({Handle, SystemTable});
      return EFI_ABORTED;  // any status: StartImage hands it back
    });
  }

  // What a driver builds: its own device's path, then the file node.
  std::vector<UINT8> PathBelowOwnDevice(const EFI_GUID &File) {
    EFI_LOADED_IMAGE_PROTOCOL *Own = LoadedImage(Machine.DriverImageHandle());
    VOID *DevicePath = nullptr;
    // EXPECT is used because GoogleTest's ASSERT macros return without a value and so work only in
    // void functions.
    EXPECT_EQ(EFI_SUCCESS, BS->HandleProtocol(Own->DeviceHandle, &gEfiDevicePathProtocolGuid, &DevicePath));
    return emu::AppendDevicePath(emu::DevicePathBytes(static_cast<EFI_DEVICE_PATH_PROTOCOL *>(DevicePath)),
                                 emu::FirmwareFilePath(File));
  }

  // Reads the loaded-image protocol from a handle. Callers dereference the result at once, so the
  // handle must belong to an image.
  EFI_LOADED_IMAGE_PROTOCOL *LoadedImage(EFI_HANDLE Handle) {
    VOID *Interface = nullptr;
    EXPECT_EQ(EFI_SUCCESS, BS->HandleProtocol(Handle, &gEfiLoadedImageProtocolGuid, &Interface));
    return static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(Interface);
  }

  // The arguments one run of the entry point received.
  struct Start {
    EFI_HANDLE Handle;
    EFI_SYSTEM_TABLE *SystemTable;
  };
  std::vector<Start> Started;
};

TEST_F(EmuImages, TheDriverRunsFromAVolumeWithADevicePath) {
  EFI_LOADED_IMAGE_PROTOCOL *Own = LoadedImage(Machine.DriverImageHandle());
  EXPECT_EQ(Machine.SystemTable(), Own->SystemTable);
  EXPECT_EQ(Machine.Images().VolumeHandle(), Own->DeviceHandle);
  // FilePath holds just the file node, because the volume is already given by DeviceHandle. Both
  // sides are compared as bytes, since device paths vary in length.
  EXPECT_EQ(emu::FirmwareFilePath(emu::kSetupDriverFileGuid), emu::DevicePathBytes(Own->FilePath));
}

TEST_F(EmuImages, AFileBelowTheDriversOwnDeviceLoadsAndStartsOnce) {
  std::vector<UINT8> Path = PathBelowOwnDevice(ToolFile);
  EFI_HANDLE Image = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BS->LoadImage(TRUE, Machine.DriverImageHandle(),
                                       reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path.data()), nullptr, 0, &Image));
  // Loading must not run the entry point.
  EXPECT_TRUE(Started.empty());
  EFI_LOADED_IMAGE_PROTOCOL *Loaded = LoadedImage(Image);
  EXPECT_EQ(Machine.DriverImageHandle(), Loaded->ParentHandle);
  EXPECT_EQ(Machine.Images().VolumeHandle(), Loaded->DeviceHandle);
  EXPECT_EQ(emu::FirmwareFilePath(ToolFile), emu::DevicePathBytes(Loaded->FilePath));

  // The size and the pointer start with stale, non-zero values, so the checks below prove that
  // StartImage itself resets them to 0 and null when the image leaves no exit data.
  UINTN ExitDataSize = 99;
  CHAR16 *ExitData = reinterpret_cast<CHAR16 *>(&ExitDataSize);
  EXPECT_EQ(EFI_ABORTED, BS->StartImage(Image, &ExitDataSize, &ExitData));
  ASSERT_EQ(1u, Started.size());
  EXPECT_EQ(Image, Started[0].Handle);
  EXPECT_EQ(Machine.SystemTable(), Started[0].SystemTable);
  EXPECT_EQ(0u, ExitDataSize);
  EXPECT_EQ(nullptr, ExitData);

  // An image that has run cannot be started again. The unchanged count below shows that the
  // refusal comes before the entry point is called.
  EXPECT_EQ(EFI_INVALID_PARAMETER, BS->StartImage(Image, nullptr, nullptr));
  EXPECT_EQ(1u, Started.size());
}

TEST_F(EmuImages, ASourceBufferNamingTheFileLoadsIt) {
  // The buffer names a file of the volume, and that is how LoadImage reaches the registered entry
  // point without any device path.
  std::vector<UINT8> File = emu::ImageFileBytes(ToolFile);
  EFI_HANDLE Image = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BS->LoadImage(FALSE, Machine.DriverImageHandle(), nullptr, File.data(), File.size(), &Image));
  EXPECT_EQ(EFI_ABORTED, BS->StartImage(Image, nullptr, nullptr));
  EXPECT_EQ(1u, Started.size());
}

// The parent handle a load case passes: the driver's image, null, or a real handle that carries no
// image.
enum class Parent { Driver, None, NotAnImage };

// One refused LoadImage call. WithHandle false passes a null pointer for the new handle, and
// Faults is the number of entries expected in the Images area.
struct LOAD_CASE {
  const char *Name;
  std::vector<UINT8> Path;     // empty: no device path
  std::vector<UINT8> Source;   // empty: no source buffer
  Parent From;
  bool WithHandle;
  EFI_STATUS Expected;
  size_t Faults;
};

// LoadCases copies these two paths when it is initialised. Variables of one file are initialised
// in the order they are defined, so both must stay above the table.
const std::vector<UINT8> Volume = emu::FirmwareVolumePath(emu::kFirmwareVolumeGuid);
const std::vector<UINT8> OtherVolume = emu::FirmwareVolumePath(MissingFile);

std::vector<UINT8> VendorNode() {
  // A device path node starts with type, subtype and a length in two bytes, low byte first. The
  // length of 20 covers this 4-byte header and the 16 GUID bytes that resize fills in.
  std::vector<UINT8> Path = {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 20, 0};
  Path.resize(20, 0x11);
  // The end node closes the path and makes it well formed, so the refusal comes from the kind of
  // node and not from a broken path.
  Path.insert(Path.end(), {0x7F, 0xFF, 0x04, 0x00});
  return Path;
}

// A well-formed path that leads to no file gives EFI_NOT_FOUND without a fault. The malformed path
// has a node length of 0, less than its own 4-byte header, and is the one row that records a
// fault. A buffer must first be an image at all, else EFI_LOAD_ERROR, before the file it names is
// looked up.
const LOAD_CASE LoadCases[] = {
    {"file the volume does not hold", emu::AppendDevicePath(Volume, emu::FirmwareFilePath(MissingFile)), {},
     Parent::Driver, true, EFI_NOT_FOUND, 0},
    {"file node alone", emu::FirmwareFilePath(ToolFile), {}, Parent::Driver, true, EFI_NOT_FOUND, 0},
    {"file below another volume", emu::AppendDevicePath(OtherVolume, emu::FirmwareFilePath(ToolFile)), {},
     Parent::Driver, true, EFI_NOT_FOUND, 0},
    {"last node not a file node", emu::AppendDevicePath(Volume, VendorNode()), {}, Parent::Driver, true,
     EFI_NOT_FOUND, 0},
    {"volume path alone", Volume, {}, Parent::Driver, true, EFI_NOT_FOUND, 0},
    {"neither path nor buffer", {}, {}, Parent::Driver, true, EFI_NOT_FOUND, 0},
    {"malformed path", {0x04, 0x06, 0x00, 0x00}, {}, Parent::Driver, true, EFI_INVALID_PARAMETER, 1},
    {"buffer that is no image", {}, {'M', 'Z', 0x90, 0x00}, Parent::Driver, true, EFI_LOAD_ERROR, 0},
    {"buffer naming a missing file", {}, emu::ImageFileBytes(MissingFile), Parent::Driver, true, EFI_NOT_FOUND, 0},
    {"no parent", emu::AppendDevicePath(Volume, emu::FirmwareFilePath(ToolFile)), {}, Parent::None, true,
     EFI_INVALID_PARAMETER, 0},
    {"parent that is no image", emu::AppendDevicePath(Volume, emu::FirmwareFilePath(ToolFile)), {},
     Parent::NotAnImage, true, EFI_INVALID_PARAMETER, 0},
    {"no image handle pointer", emu::AppendDevicePath(Volume, emu::FirmwareFilePath(ToolFile)), {}, Parent::Driver,
     false, EFI_INVALID_PARAMETER, 0},
};

TEST_F(EmuImages, LoadImageRefusesWhatItCannotFind) {
  for (const LOAD_CASE &Case : LoadCases) {
    SCOPED_TRACE(Case.Name);
    // The table is const, while LoadImage takes non-const pointers, so each row works on copies.
    std::vector<UINT8> Path = Case.Path;
    std::vector<UINT8> Source = Case.Source;
    // The console handle exists but has no loaded image, so it tests more than a null check would.
    EFI_HANDLE ParentHandle = Case.From == Parent::Driver       ? Machine.DriverImageHandle()
                              : Case.From == Parent::NotAnImage ? Machine.ConsoleOutHandle()
                                                                : nullptr;
    EFI_HANDLE Image = nullptr;
    size_t HandlesBefore = Machine.Protocols().Handles().size();

    EXPECT_EQ(Case.Expected,
              BS->LoadImage(TRUE, ParentHandle,
                            Path.empty() ? nullptr : reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path.data()),
                            Source.empty() ? nullptr : Source.data(), Source.size(),
                            Case.WithHandle ? &Image : nullptr));

    EXPECT_EQ(nullptr, Image);
    // A refused load must not leave a half-built image handle in the database.
    EXPECT_EQ(HandlesBefore, Machine.Protocols().Handles().size());
    EXPECT_EQ(Case.Faults, Machine.Faults().Count(emu::FaultArea::Images));
    Machine.Faults().Clear();
  }
}

TEST_F(EmuImages, AnImageNotYetStartedCanBeUnloaded) {
  std::vector<UINT8> File = emu::ImageFileBytes(ToolFile);
  EFI_HANDLE Image = nullptr;
  ASSERT_EQ(EFI_SUCCESS, BS->LoadImage(FALSE, Machine.DriverImageHandle(), nullptr, File.data(), File.size(), &Image));
  ASSERT_EQ(EFI_SUCCESS, BS->UnloadImage(Image));
  // Unloading removes the handle itself, so the later start is refused for an unknown handle and
  // the entry point never runs.
  EXPECT_FALSE(Machine.Protocols().IsHandle(Image));
  EXPECT_EQ(EFI_INVALID_PARAMETER, BS->StartImage(Image, nullptr, nullptr));
  EXPECT_TRUE(Started.empty());
}

}  // namespace
