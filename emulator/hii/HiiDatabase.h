// The emulated platform's HII Database: the store of published package
// lists and the EFI_HII_DATABASE_PROTOCOL over it.
//
// API in brief (namespace emu):
//
//   HiiDatabase Hii;
//   EFI_HII_DATABASE_PROTOCOL *Protocol = Hii.Protocol();  // install this
//   Hii.PackageLists();                 // registered lists, in order
//   Hii.Find(Handle);                   // one of them, or null
//   Hii.StringPackages(Handle);         // its string packages (bytes)
//   Hii.Packages(Handle);               // all its packages but the end one
//   Hii.Export(Handle);                 // the list's bytes as exported
//   Hii.ReplacePackage(Handle, Index, Bytes);  // for the HII String
//   Hii.AppendPackage(Handle, Bytes);          // protocol's changes
//   Hii.SplicePackage(Handle, Index, Offset, Removed, Bytes);
//
// The protocol members find the database through their This argument: the
// protocol table is the first member of a record that points back at the
// database, so no global is needed and several databases can live at once.
//
// NewPackageList keeps its own copy of a list after checking it whole:
//   - the list: PackageLength at least 24 (header and end package) and
//     equal to the sum of its packages plus the 20-byte header;
//   - each package: a header that fits, Length at least 4 and within the
//     list, a known Type (GUID, forms, strings, fonts, images, simple fonts,
//     device path, keyboard layout, animations, end, system 0xE0-0xFF); a
//     GUID package holds its GUID; a string package has a header with a
//     NUL-terminated language inside HdrSize, and HdrSize and
//     StringInfoOffset within the package;
//   - exactly one end package, the last, of Length 4
// (CheckPackageList in HiiPackageCheck.h).
// A malformed list, a null list or handle pointer, or a list GUID that is
// already registered gives EFI_INVALID_PARAMETER and registers nothing.
//
// HII handles are non-null opaque pointers, distinct within the process and
// never reused; nothing may dereference them. ListPackageLists gives the
// handles in registration order. GetPackageListHandle: an unknown handle
// gives EFI_INVALID_PARAMETER, a list registered without a driver handle
// EFI_NOT_FOUND. RegisterPackageNotify, UnregisterPackageNotify and the
// keyboard layout members return EFI_UNSUPPORTED.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "platform/HiiDatabase.h"

namespace emu {

// One package of a registered list, header included. Serial tells one
// content of a package from any other: it is new, within the database,
// whenever a package is stored or changed, so that a reader may keep what
// it found in a package for as long as the serial stays.
struct HiiPackage {
  UINT8 Type = 0;
  std::vector<UINT8> Bytes;
  UINT64 Serial = 0;
};

struct HiiPackageList {
  EFI_HII_HANDLE Handle = nullptr;
  EFI_GUID Guid{};
  EFI_HANDLE DriverHandle = nullptr;
  std::vector<HiiPackage> Packages;  // in list order, without the end package
  UINTN Size() const;                // PackageLength of the list as exported
};

class HiiDatabase {
 public:
  // Handles are numbered by *HandleSerial, which the machine keeps across
  // boots so that no handle of an earlier boot is ever given again; without
  // one, the database numbers its own.
  explicit HiiDatabase(UINT64 *HandleSerial = nullptr);
  ~HiiDatabase();
  HiiDatabase(const HiiDatabase &) = delete;
  HiiDatabase &operator=(const HiiDatabase &) = delete;

  EFI_HII_DATABASE_PROTOCOL *Protocol();
  // The database behind a protocol table this class handed out, or null.
  static HiiDatabase *FromProtocol(const EFI_HII_DATABASE_PROTOCOL *This);

  // The protocol members, with the protocol's semantics.
  EFI_STATUS NewPackageList(const EFI_HII_PACKAGE_LIST_HEADER *List, EFI_HANDLE DriverHandle,
                            EFI_HII_HANDLE *Handle);
  EFI_STATUS RemovePackageList(EFI_HII_HANDLE Handle);
  EFI_STATUS UpdatePackageList(EFI_HII_HANDLE Handle, const EFI_HII_PACKAGE_LIST_HEADER *List);
  EFI_STATUS ListPackageLists(UINT8 PackageType, const EFI_GUID *PackageGuid, UINTN *HandleBufferLength,
                              EFI_HII_HANDLE *Handles) const;
  EFI_STATUS ExportPackageLists(EFI_HII_HANDLE Handle, UINTN *BufferSize,
                                EFI_HII_PACKAGE_LIST_HEADER *Buffer) const;
  EFI_STATUS GetPackageListHandle(EFI_HII_HANDLE Handle, EFI_HANDLE *DriverHandle) const;

  // Inspection and editing for the emulator and the tests. References stay
  // good until the list is removed or updated.
  const std::vector<HiiPackageList> &PackageLists() const { return Lists_; }
  const HiiPackageList *Find(EFI_HII_HANDLE Handle) const;
  std::vector<std::span<const UINT8>> StringPackages(EFI_HII_HANDLE Handle) const;
  std::vector<UINT8> Export(EFI_HII_HANDLE Handle) const;  // empty for an unknown handle

  // Replace package Index (a position in HiiPackageList::Packages) or add a
  // package before the end package. The bytes must be one well-formed
  // package of a type other than end: EFI_INVALID_PARAMETER otherwise,
  // EFI_NOT_FOUND for an unknown handle or index.
  EFI_STATUS ReplacePackage(EFI_HII_HANDLE Handle, UINTN Index, std::span<const UINT8> Package);
  EFI_STATUS AppendPackage(EFI_HII_HANDLE Handle, std::span<const UINT8> Package);
  // Replaces the Removed bytes at Offset of package Index by Inserted, in
  // place, and sets the package's Length. The caller answers for the
  // package staying well-formed; only the bounds are checked:
  // EFI_INVALID_PARAMETER for a range outside the package's body or a
  // package beyond 24 bits, EFI_NOT_FOUND as above.
  EFI_STATUS SplicePackage(EFI_HII_HANDLE Handle, UINTN Index, UINTN Offset, UINTN Removed,
                           std::span<const UINT8> Inserted);

 private:
  struct ProtocolRecord;

  HiiPackageList *FindMutable(EFI_HII_HANDLE Handle);
  bool Matches(const HiiPackageList &List, UINT8 PackageType, const EFI_GUID *PackageGuid) const;

  std::vector<HiiPackage> SplitPackages(const EFI_HII_PACKAGE_LIST_HEADER *List);
  HiiPackage Stored(std::span<const UINT8> Package);

  std::unique_ptr<ProtocolRecord> Record_;
  UINT64 OwnSerial_ = 0;
  UINT64 *Serial_;
  std::vector<HiiPackageList> Lists_;
  UINT64 NextSerial_ = 1;
};

}  // namespace emu
