// The HII Database: registered package lists and the protocol over them.
#include "emulator/hii/HiiDatabase.h"

#include <algorithm>
#include <cstring>

#include "emulator/hii/HiiPackageCheck.h"

namespace emu {

// The protocol table handed to the driver, followed by the way back to
// the database it belongs to.
struct HiiDatabase::ProtocolRecord {
  // Keeps registered package lists and serves them through C++ methods and a UEFI protocol table.
  // A protocol call that is supported finds its database through FromProtocol and forwards to the
  // matching method. Incoming lists are checked, then split into packages that the database owns;
  // exports put a new list header and end package around those copies. Each stored or spliced
  // package takes a new serial, so a change of its bytes shows in its serial.
  EFI_HII_DATABASE_PROTOCOL Protocol;
  // Compared by FromProtocol before it uses Self.
  UINT64 Signature;
  // Set to the database's address by the constructor, so it is right only while the database stays
  // at that address.
  HiiDatabase *Self;
};

namespace {

constexpr UINT64 kRecordSignature = 0x4244494948554D45ull;  // "EMUHIIDB"
constexpr UINTN kListHeaderSize = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
constexpr UINT8 kEndPackage[4] = {0x04, 0x00, 0x00, EFI_HII_PACKAGE_END};
// The largest length that the three length bytes of a package header can hold.
constexpr UINTN kMaxPackageLength = 0xFFFFFF;

// HII handles: non-canonical addresses, so that a dereference faults at
// once, numbered by the serial the database was given.
EFI_HII_HANDLE NextHandle(UINT64 &Serial) {
  // Counting up before use makes the first handle after serial 0 equal to 0x4949000000000010.
  // Nothing here lowers the counter, so the handle of a removed list does not come back for a new
  // one.
  Serial++;
  return reinterpret_cast<EFI_HII_HANDLE>(0x4949000000000000ull + Serial * 0x10);
}

HiiDatabase *Db(const EFI_HII_DATABASE_PROTOCOL *This) { return HiiDatabase::FromProtocol(This); }

EFI_STATUS EFIAPI DbNewPackageList(const EFI_HII_DATABASE_PROTOCOL *This,
                                   const EFI_HII_PACKAGE_LIST_HEADER *List, EFI_HANDLE DriverHandle,
                                   EFI_HII_HANDLE *Handle) {
  // A table that FromProtocol does not recognise ends here, before any database method runs. The
  // other forwarding functions do the same.
  return Db(This) ? Db(This)->NewPackageList(List, DriverHandle, Handle) : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI DbRemovePackageList(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle) {
  return Db(This) ? Db(This)->RemovePackageList(Handle) : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI DbUpdatePackageList(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle,
                                      const EFI_HII_PACKAGE_LIST_HEADER *List) {
  return Db(This) ? Db(This)->UpdatePackageList(Handle, List) : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI DbListPackageLists(const EFI_HII_DATABASE_PROTOCOL *This, UINT8 PackageType,
                                     const EFI_GUID *PackageGuid, UINTN *HandleBufferLength,
                                     EFI_HII_HANDLE *Handles) {
  return Db(This) ? Db(This)->ListPackageLists(PackageType, PackageGuid, HandleBufferLength, Handles)
                  : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI DbExportPackageLists(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle,
                                       UINTN *BufferSize, EFI_HII_PACKAGE_LIST_HEADER *Buffer) {
  return Db(This) ? Db(This)->ExportPackageLists(Handle, BufferSize, Buffer) : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI DbGetPackageListHandle(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle,
                                         EFI_HANDLE *DriverHandle) {
  return Db(This) ? Db(This)->GetPackageListHandle(Handle, DriverHandle) : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI DbRegisterPackageNotify(const EFI_HII_DATABASE_PROTOCOL *, UINT8, const EFI_GUID *,
                                          EFI_HII_DATABASE_NOTIFY, EFI_HII_DATABASE_NOTIFY_TYPE,
                                          EFI_HANDLE *) {
  // The arguments are ignored and no notify handle is written, so the caller has only the status
  // to go by.
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI DbUnregisterPackageNotify(const EFI_HII_DATABASE_PROTOCOL *, EFI_HANDLE) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI DbFindKeyboardLayouts(const EFI_HII_DATABASE_PROTOCOL *, UINT16 *, EFI_GUID *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI DbGetKeyboardLayout(const EFI_HII_DATABASE_PROTOCOL *, const EFI_GUID *, UINT16 *, VOID *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI DbSetKeyboardLayout(const EFI_HII_DATABASE_PROTOCOL *, const EFI_GUID *) {
  return EFI_UNSUPPORTED;
}

// The initialisers are positional and must follow the member order of the protocol struct, which
// differs from the order of the functions above.
constexpr EFI_HII_DATABASE_PROTOCOL kProtocolTemplate = {
    DbNewPackageList,     DbRemovePackageList,     DbUpdatePackageList,       DbListPackageLists,
    DbExportPackageLists, DbRegisterPackageNotify, DbUnregisterPackageNotify, DbFindKeyboardLayouts,
    DbGetKeyboardLayout,  DbSetKeyboardLayout,     DbGetPackageListHandle,
};

EFI_STATUS CheckList(const EFI_HII_PACKAGE_LIST_HEADER *List) {
  if (List == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The only size known is the one the list states, so the caller's memory must really hold
  // PackageLength bytes.
  return CheckPackageList(reinterpret_cast<const UINT8 *>(List), List->PackageLength);
}

// A GUID package's GUID, which follows its header.
bool HasGuid(const HiiPackage &Package, const EFI_GUID &Guid) {
  if (Package.Type != EFI_HII_PACKAGE_TYPE_GUID) {
    return false;
  }
  EFI_GUID Own;
  // Copied out because the byte vector promises no alignment for an EFI_GUID. The package must
  // have at least 20 bytes: 4 of header and 16 of GUID.
  std::memcpy(&Own, Package.Bytes.data() + sizeof(EFI_HII_PACKAGE_HEADER), sizeof(Own));
  return GuidEquals(Own, Guid);
}

// Whether Package is of one of the kinds that Incoming brings (type, and
// GUID for GUID packages): those are the ones an update replaces.
bool ReplacedBy(const HiiPackage &Package, const std::vector<HiiPackage> &Incoming) {
  return std::any_of(Incoming.begin(), Incoming.end(), [&](const HiiPackage &New) {
    // Bytes 4 to 19 hold the GUID. The type test before it makes sure that both are GUID packages
    // when these bytes are compared.
    return New.Type == Package.Type &&
           (Package.Type != EFI_HII_PACKAGE_TYPE_GUID ||
            std::equal(New.Bytes.begin() + 4, New.Bytes.begin() + 20, Package.Bytes.begin() + 4));
  });
}

// Writes the list as exported at Out, which has room for List.Size()
// bytes; each package is copied once, straight to where it goes.
UINT8 *WriteList(UINT8 *Out, const HiiPackageList &List) {
  // The length is computed from the packages held now, since updates and splices may have changed
  // it after registration.
  EFI_HII_PACKAGE_LIST_HEADER Header{List.Guid, static_cast<UINT32>(List.Size())};
  std::memcpy(Out, &Header, sizeof(Header));
  Out += sizeof(Header);
  for (const HiiPackage &Package : List.Packages) {
    std::memcpy(Out, Package.Bytes.data(), Package.Bytes.size());
    Out += Package.Bytes.size();
  }
  std::memcpy(Out, kEndPackage, sizeof(kEndPackage));
  // The returned position lets ExportPackageLists place the next list directly behind this one.
  return Out + sizeof(kEndPackage);
}

EFI_STATUS CheckSinglePackage(std::span<const UINT8> Package) {
  if (CheckPackage(Package.data(), Package.size()) != EFI_SUCCESS) {
    return EFI_INVALID_PARAMETER;
  }
  PackageView Header = ReadPackageHeader(Package.data());
  // The length must match the span exactly, so no stray bytes follow the package. An end package
  // is refused because WriteList adds its own, and one in the middle would end the exported list
  // early.
  return Header.Length == Package.size() && Header.Type != EFI_HII_PACKAGE_END ? EFI_SUCCESS
                                                                               : EFI_INVALID_PARAMETER;
}

}  // namespace

// The packages of a checked list, without its end package, each copied
// once into its own store.
std::vector<HiiPackage> HiiDatabase::SplitPackages(const EFI_HII_PACKAGE_LIST_HEADER *List) {
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(List);
  std::vector<HiiPackage> Packages;
  // The list must have passed CheckList: the loop moves on by each package's stated length, and a
  // length of 0 would never advance it.
  for (UINTN Offset = kListHeaderSize; Offset < List->PackageLength;) {
    PackageView Header = ReadPackageHeader(Bytes + Offset);
    if (Header.Type != EFI_HII_PACKAGE_END) {
      Packages.push_back(Stored({Bytes + Offset, Header.Length}));
    }
    Offset += Header.Length;
  }
  return Packages;
}

HiiPackage HiiDatabase::Stored(std::span<const UINT8> Package) {
  // Takes a copy, so the caller's buffer may go away afterwards.
  return {ReadPackageHeader(Package.data()).Type, {Package.begin(), Package.end()}, NextSerial_++};
}

UINTN HiiPackageList::Size() const {
  // Must agree with what WriteList writes, since buffers are sized by it. A list without packages
  // takes 20 + 4 = 24 bytes, and one with a single 30-byte package takes 54.
  UINTN Total = kListHeaderSize + sizeof(kEndPackage);
  for (const HiiPackage &Package : Packages) {
    Total += Package.Bytes.size();
  }
  return Total;
}

// A counter passed in must outlive the database. Databases that share one give out different
// handles; without one, the database counts on its own.
HiiDatabase::HiiDatabase(UINT64 *HandleSerial)
    : Record_(new ProtocolRecord{kProtocolTemplate, kRecordSignature, this}),
      Serial_(HandleSerial != nullptr ? HandleSerial : &OwnSerial_) {}

// Defined here because ProtocolRecord is complete only in this file.
HiiDatabase::~HiiDatabase() = default;

EFI_HII_DATABASE_PROTOCOL *HiiDatabase::Protocol() { return &Record_->Protocol; }

HiiDatabase *HiiDatabase::FromProtocol(const EFI_HII_DATABASE_PROTOCOL *This) {
  if (This == nullptr) {
    return nullptr;
  }
  // The cast works because Protocol is the first member of the record, so both have the same
  // address. It has to stay first.
  const ProtocolRecord *Record = reinterpret_cast<const ProtocolRecord *>(This);
  return Record->Signature == kRecordSignature ? Record->Self : nullptr;
}

const HiiPackageList *HiiDatabase::Find(EFI_HII_HANDLE Handle) const {
  auto Found = std::find_if(Lists_.begin(), Lists_.end(), [&](const HiiPackageList &List) {
    // A null handle matches no list. The pointer returned goes stale once a list is added or
    // removed.
    return Handle != nullptr && List.Handle == Handle;
  });
  return Found == Lists_.end() ? nullptr : &*Found;
}

HiiPackageList *HiiDatabase::FindMutable(EFI_HII_HANDLE Handle) {
  return const_cast<HiiPackageList *>(Find(Handle));
}

EFI_STATUS HiiDatabase::NewPackageList(const EFI_HII_PACKAGE_LIST_HEADER *List, EFI_HANDLE DriverHandle,
                                       EFI_HII_HANDLE *Handle) {
  // The list is checked before its GUID is read below.
  if (Handle == nullptr || CheckList(List) != EFI_SUCCESS) {
    return EFI_INVALID_PARAMETER;
  }
  // The list GUID is unique within the database. Registering the same one again is refused until
  // the earlier list is removed.
  bool Known = std::any_of(Lists_.begin(), Lists_.end(), [&](const HiiPackageList &Other) {
    return GuidEquals(Other.Guid, List->PackageListGuid);
  });
  if (Known) {
    return EFI_INVALID_PARAMETER;
  }
  // A handle number is used up only after the checks have passed.
  Lists_.push_back({NextHandle(*Serial_), List->PackageListGuid, DriverHandle, SplitPackages(List)});
  *Handle = Lists_.back().Handle;
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::RemovePackageList(EFI_HII_HANDLE Handle) {
  const HiiPackageList *List = Find(Handle);
  if (List == nullptr) {
    return EFI_NOT_FOUND;
  }
  // The pointer from Find is turned into an index for erase. The lists behind it move up and keep
  // their order.
  Lists_.erase(Lists_.begin() + (List - Lists_.data()));
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::UpdatePackageList(EFI_HII_HANDLE Handle, const EFI_HII_PACKAGE_LIST_HEADER *List) {
  // The list is checked before the handle, so a bad list with an unknown handle gives
  // EFI_INVALID_PARAMETER.
  if (CheckList(List) != EFI_SUCCESS) {
    return EFI_INVALID_PARAMETER;
  }
  HiiPackageList *Target = FindMutable(Handle);
  if (Target == nullptr) {
    return EFI_NOT_FOUND;
  }
  std::vector<HiiPackage> Incoming = SplitPackages(List);
  // Kinds that the update does not bring stay. A list of forms and strings updated with two string
  // packages ends up as forms, then the two new ones. Package indexes can shift, while the handle,
  // list GUID and driver handle remain.
  std::erase_if(Target->Packages, [&](const HiiPackage &Old) { return ReplacedBy(Old, Incoming); });
  Target->Packages.insert(Target->Packages.end(), std::make_move_iterator(Incoming.begin()),
                          std::make_move_iterator(Incoming.end()));
  return EFI_SUCCESS;
}

bool HiiDatabase::Matches(const HiiPackageList &List, UINT8 PackageType, const EFI_GUID *PackageGuid) const {
  // SplitPackages drops end packages, so the scan below would not find that type.
  if (PackageType == EFI_HII_PACKAGE_TYPE_ALL || PackageType == EFI_HII_PACKAGE_END) {
    return true;  // every list ends with an end package
  }
  return std::any_of(List.Packages.begin(), List.Packages.end(), [&](const HiiPackage &Package) {
    // PackageGuid is dereferenced only for the GUID type, for which ListPackageLists has made sure
    // that it is not null.
    return PackageType == EFI_HII_PACKAGE_TYPE_GUID ? HasGuid(Package, *PackageGuid)
                                                    : Package.Type == PackageType;
  });
}

EFI_STATUS HiiDatabase::ListPackageLists(UINT8 PackageType, const EFI_GUID *PackageGuid,
                                         UINTN *HandleBufferLength, EFI_HII_HANDLE *Handles) const {
  // A GUID must be given for the GUID type and for no other. Handles may be null when the length
  // is 0, which makes the call a size query.
  if (HandleBufferLength == nullptr || (*HandleBufferLength > 0 && Handles == nullptr) ||
      ((PackageType == EFI_HII_PACKAGE_TYPE_GUID) != (PackageGuid != nullptr))) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<EFI_HII_HANDLE> Found;
  for (const HiiPackageList &List : Lists_) {
    if (Matches(List, PackageType, PackageGuid)) {
      Found.push_back(List.Handle);
    }
  }
  // The caller's length is left as it was in this case.
  if (Found.empty()) {
    return EFI_NOT_FOUND;
  }
  // The length is in bytes, not handles: three matches take 24 bytes with 8-byte handles.
  UINTN Needed = Found.size() * sizeof(EFI_HII_HANDLE);
  // Decided before the caller's length is overwritten with the size needed, which happens whether
  // or not the handles fit.
  bool Fits = *HandleBufferLength >= Needed;
  *HandleBufferLength = Needed;
  if (!Fits) {
    return EFI_BUFFER_TOO_SMALL;
  }
  std::copy(Found.begin(), Found.end(), Handles);
  return EFI_SUCCESS;
}

std::vector<UINT8> HiiDatabase::Export(EFI_HII_HANDLE Handle) const {
  std::vector<UINT8> Out;
  // An unknown handle gives an empty vector. It cannot be confused with a list that has no
  // packages, which still has its header and end package.
  if (const HiiPackageList *List = Find(Handle)) {
    Out.resize(List->Size());
    WriteList(Out.data(), *List);
  }
  return Out;
}

// The size is summed from the lists, and the lists are written straight
// into the caller's buffer.
EFI_STATUS HiiDatabase::ExportPackageLists(EFI_HII_HANDLE Handle, UINTN *BufferSize,
                                           EFI_HII_PACKAGE_LIST_HEADER *Buffer) const {
  if (BufferSize == nullptr || (*BufferSize > 0 && Buffer == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<const HiiPackageList *> Exported;
  // Null stands for all lists. With none registered that succeeds with a size of 0, while an
  // unknown handle is EFI_NOT_FOUND.
  if (Handle != nullptr) {
    const HiiPackageList *List = Find(Handle);
    if (List == nullptr) {
      return EFI_NOT_FOUND;
    }
    Exported.push_back(List);
  } else {
    for (const HiiPackageList &List : Lists_) {
      Exported.push_back(&List);
    }
  }
  UINTN Needed = 0;
  for (const HiiPackageList *List : Exported) {
    Needed += List->Size();
  }
  bool Fits = *BufferSize >= Needed;
  *BufferSize = Needed;
  // Nothing is written unless all the lists fit, so the caller never gets part of an export.
  if (!Fits) {
    return EFI_BUFFER_TOO_SMALL;
  }
  UINT8 *Out = reinterpret_cast<UINT8 *>(Buffer);
  for (const HiiPackageList *List : Exported) {
    Out = WriteList(Out, *List);
  }
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::GetPackageListHandle(EFI_HII_HANDLE Handle, EFI_HANDLE *DriverHandle) const {
  const HiiPackageList *List = Find(Handle);
  // An unknown handle is an invalid parameter here, not EFI_NOT_FOUND; that status is kept for a
  // list registered without a driver handle.
  if (List == nullptr || DriverHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (List->DriverHandle == nullptr) {
    return EFI_NOT_FOUND;
  }
  *DriverHandle = List->DriverHandle;
  return EFI_SUCCESS;
}

std::vector<std::span<const UINT8>> HiiDatabase::StringPackages(EFI_HII_HANDLE Handle) const {
  std::vector<std::span<const UINT8>> Strings;
  if (const HiiPackageList *List = Find(Handle)) {
    for (const HiiPackage &Package : List->Packages) {
      if (Package.Type == EFI_HII_PACKAGE_STRINGS) {
        // The span views the stored bytes, so it must not be used after the list is removed or the
        // package is replaced or spliced.
        Strings.emplace_back(Package.Bytes);
      }
    }
  }
  return Strings;
}

EFI_STATUS HiiDatabase::ReplacePackage(EFI_HII_HANDLE Handle, UINTN Index, std::span<const UINT8> Package) {
  HiiPackageList *List = FindMutable(Handle);
  // Index counts the stored packages in order, without the end package.
  if (List == nullptr || Index >= List->Packages.size()) {
    return EFI_NOT_FOUND;
  }
  if (CheckSinglePackage(Package) != EFI_SUCCESS) {
    return EFI_INVALID_PARAMETER;
  }
  // The copy is complete before the old package is overwritten, so Package may even view the old
  // bytes. The other packages keep their indexes.
  List->Packages[Index] = Stored(Package);
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::AppendPackage(EFI_HII_HANDLE Handle, std::span<const UINT8> Package) {
  HiiPackageList *List = FindMutable(Handle);
  if (List == nullptr) {
    return EFI_NOT_FOUND;
  }
  if (CheckSinglePackage(Package) != EFI_SUCCESS) {
    return EFI_INVALID_PARAMETER;
  }
  // Goes to the end, so existing indexes stay valid.
  List->Packages.push_back(Stored(Package));
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::SplicePackage(EFI_HII_HANDLE Handle, UINTN Index, UINTN Offset, UINTN Removed,
                                      std::span<const UINT8> Inserted) {
  HiiPackageList *List = FindMutable(Handle);
  if (List == nullptr || Index >= List->Packages.size()) {
    return EFI_NOT_FOUND;
  }
  HiiPackage &Package = List->Packages[Index];
  std::vector<UINT8> &Bytes = Package.Bytes;
  // The header cannot be spliced. Offset is compared with the size before the subtraction, which
  // therefore cannot wrap. Only bounds are checked here, so the caller must see to it that the new
  // contents still form a proper package.
  if (Offset < sizeof(EFI_HII_PACKAGE_HEADER) || Offset > Bytes.size() || Removed > Bytes.size() - Offset ||
      Bytes.size() - Removed + Inserted.size() > kMaxPackageLength) {
    return EFI_INVALID_PARAMETER;
  }
  auto At = Bytes.begin() + static_cast<std::ptrdiff_t>(Offset);
  // The part common to both is overwritten in place, and only the difference moves the tail.
  // Removing 5 and inserting 3 overwrites 3 and erases 2; removing 2 and inserting 6 overwrites 2
  // and inserts 4. Inserted must not view this package's own bytes, which move meanwhile.
  size_t Common = std::min<size_t>(Removed, Inserted.size());
  std::copy(Inserted.begin(), Inserted.begin() + static_cast<std::ptrdiff_t>(Common), At);
  if (Removed > Common) {
    Bytes.erase(At + static_cast<std::ptrdiff_t>(Common), At + static_cast<std::ptrdiff_t>(Removed));
  } else {
    Bytes.insert(At + static_cast<std::ptrdiff_t>(Common), Inserted.begin() + static_cast<std::ptrdiff_t>(Common),
                 Inserted.end());
  }
  // Writes the new length into the header, low byte first: 0x1234 becomes 34 12 00. The limit
  // tested above makes it fit, and the type in the fourth byte stays.
  for (size_t Byte = 0; Byte < 3; Byte++) {
    Bytes[Byte] = static_cast<UINT8>(Bytes.size() >> (8 * Byte));
  }
  // The bytes changed in place without going through Stored, so the new serial has to be given
  // here.
  Package.Serial = NextSerial_++;
  return EFI_SUCCESS;
}

}  // namespace emu
