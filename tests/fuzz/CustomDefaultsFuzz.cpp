// The IFR scan behind Save Custom Defaults over arbitrary package lists:
// ExportFormsIfr takes the forms IFR out of the list that the HII
// database exports (here: the input's bytes, exactly as large as they are),
// ScanFormsIfr collects its variable stores, and CollectVariableStores
// gathers them over every handle of the booted notebook (each exporting
// the same bytes). The first byte is the control byte: 0xF0 and above
// fails the (byte - 0xEF)th pool allocation of the export and scan; the
// rest is the package list.
//
// Checked against a plain reading of the list's structure: the IFR copied
// is the first forms package's tail from its first form set opcode; the
// stores collected are the well-formed EFI_IFR_VARSTORE opcodes of the
// opcode chain in their order, all of them on success and a leading run
// of them on an early end; the early end has a cause of its kind in the
// IFR; the collected list holds each (name, GUID) once with the size of
// its first declaration (every handle's scan finding the same); no pool
// block is left; no emulator fault is logged.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "actions/FormsIfrScan.h"
#include "actions/VariableStoreList.h"
#include "lib/DriverBindings.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes gExport;

EFI_STATUS EFIAPI ExportInput(const EFI_HII_DATABASE_PROTOCOL *, EFI_HII_HANDLE, UINTN *Size,
                              EFI_HII_PACKAGE_LIST_HEADER *Buffer) {
  if (Size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (*Size < gExport.size() || Buffer == nullptr) {
    *Size = gExport.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (!gExport.empty()) {
    std::memcpy(Buffer, gExport.data(), gExport.size());
  }
  *Size = gExport.size();
  return EFI_SUCCESS;
}

uint32_t Little(const Bytes &Data, size_t At, size_t Width) {
  uint32_t Value = 0;
  for (size_t Index = 0; Index < Width; Index++) {
    Value |= (uint32_t)Data[At + Index] << (8 * Index);
  }
  return Value;
}

// The opcodes of Data[From, End) as (offset, length) pairs, up to the
// first whose length is below Minimum or runs past End; Complete tells
// whether the chain reached End exactly.
struct Chain {
  std::vector<std::pair<size_t, size_t>> Ops;
  bool Complete = false;
};

Chain OpcodeChain(const Bytes &Data, size_t From, size_t End, size_t Minimum) {
  Chain Walk;
  size_t At = From;
  while (At + 2 <= End) {
    const size_t Length = Data[At + 1] & 0x7F;
    if (Length < Minimum || Length > End - At) {
      return Walk;
    }
    Walk.Ops.push_back({At, Length});
    At += Length;
  }
  Walk.Complete = At == End;
  return Walk;
}

// Where the forms IFR lies in the list: the first forms package of the
// package chain that holds a form set opcode on its opcode chain, from
// that opcode to the package's end. Found false: none (the chain ends at
// a malformed package or the list's end first).
struct IfrPlace {
  bool Found = false;
  size_t Offset = 0;
  size_t Size = 0;
};

IfrPlace ExpectedIfr(const Bytes &List) {
  IfrPlace Place;
  if (List.size() < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) {
    return Place;
  }
  const size_t ListLength = std::min<size_t>(Little(List, 16, 4), List.size());
  for (size_t At = sizeof(EFI_HII_PACKAGE_LIST_HEADER); At + 4 <= ListLength;) {
    const size_t Length = Little(List, At, 3);
    if (Length < 4 || Length > ListLength - At) {
      return Place;
    }
    if (List[At + 3] == EFI_HII_PACKAGE_FORMS) {
      for (const auto &[Op, OpLength] : OpcodeChain(List, At + 4, At + Length, 1).Ops) {
        if (List[Op] == EFI_IFR_FORM_SET_OP) {
          return {true, Op, At + Length - Op};
        }
      }
    }
    At += Length;
  }
  return Place;
}

struct Store {
  uint16_t Id;
  EFI_GUID Guid;
  uint16_t Size;
  std::u16string Name;

  bool operator==(const Store &Other) const {
    return Id == Other.Id && std::memcmp(&Guid, &Other.Guid, sizeof(Guid)) == 0 && Size == Other.Size &&
           Name == Other.Name;
  }
};

constexpr size_t kNameOffset = OFFSET_OF(EFI_IFR_VARSTORE, Name);

// The well-formed variable store declarations of the IFR's opcode chain,
// in order, and whether the chain holds anything that ends a scan early.
struct IfrReading {
  std::vector<Store> Stores;
  bool Malformed = false;       // a broken chain, a short question or store, an unterminated name
  bool UnboundOptions = false;  // an option or a default (the scan may find it unbound)
};

IfrReading ReadIfr(const Bytes &Ifr) {
  IfrReading Reading;
  const Chain Walk = OpcodeChain(Ifr, 0, Ifr.size(), 2);
  Reading.Malformed = !Walk.Complete;
  for (const auto &[At, Length] : Walk.Ops) {
    switch (Ifr[At]) {
      case EFI_IFR_VARSTORE_OP: {
        const uint8_t *Name = Ifr.data() + At + kNameOffset;
        const void *End = Length > kNameOffset ? std::memchr(Name, 0, Length - kNameOffset) : nullptr;
        if (End == nullptr) {
          Reading.Malformed = true;
          break;
        }
        Store Declared{(uint16_t)Little(Ifr, At + 18, 2), {}, (uint16_t)Little(Ifr, At + 20, 2), {}};
        std::memcpy(&Declared.Guid, Ifr.data() + At + 2, sizeof(EFI_GUID));
        for (const uint8_t *Char = Name; Char != End; Char++) {
          Declared.Name.push_back(*Char);
        }
        Reading.Stores.push_back(Declared);
        break;
      }
      case EFI_IFR_ONE_OF_OP:
      case EFI_IFR_CHECKBOX_OP:
      case EFI_IFR_NUMERIC_OP:
      case EFI_IFR_ORDERED_LIST_OP:
        Reading.Malformed |= Length < 10;
        break;
      case EFI_IFR_ONE_OF_OPTION_OP:
      case EFI_IFR_DEFAULT_OP:
        Reading.UnboundOptions = true;
        break;
      default:
        break;
    }
  }
  return Reading;
}

std::vector<Store> ScannedStores(const FORMS_IFR_SCAN &Scan) {
  std::vector<Store> Stores;
  for (UINTN Index = 0; Index < Scan.StoreCount; Index++) {
    const SCANNED_VARIABLE_STORE &Each = Scan.Stores[Index];
    FUZZ_CHECK(Each.Name != nullptr, "a store without its name");
    Stores.push_back({Each.VarStoreId, Each.Guid, Each.Size, std::u16string((const char16_t *)Each.Name)});
  }
  return Stores;
}

bool IsLeadingRun(const std::vector<Store> &Run, const std::vector<Store> &All) {
  return Run.size() <= All.size() && std::equal(Run.begin(), Run.end(), All.begin());
}

// One export and scan; what it found is returned, the scan freed.
struct ScanResult {
  EFI_STATUS Export = EFI_SUCCESS;
  EFI_STATUS Scan = EFI_SUCCESS;
  Bytes Ifr;
  std::vector<Store> Stores;
};

ScanResult ExportAndScan() {
  ScanResult Result;
  FORMS_IFR_SCAN Scan = {};
  Result.Export = ExportFormsIfr(nullptr, &Scan.IfrSize, &Scan.Ifr);
  if (!EFI_ERROR(Result.Export)) {
    FUZZ_CHECK(Scan.Ifr != nullptr, "success without the IFR");
    Result.Ifr.assign(Scan.Ifr, Scan.Ifr + Scan.IfrSize);
    Result.Scan = ScanFormsIfr(&Scan);
    Result.Stores = ScannedStores(Scan);
  } else {
    FUZZ_CHECK(Scan.Ifr == nullptr && Scan.IfrSize == 0, "a failed export handed out an IFR");
  }
  FreeFormsIfrScan(&Scan);
  return Result;
}

void CheckScan(const ScanResult &Result, bool AllocationsFail) {
  const IfrPlace Place = ExpectedIfr(gExport);
  if (Result.Export == EFI_OUT_OF_RESOURCES) {
    FUZZ_CHECK(AllocationsFail, "the export ran out of memory with no failure set");
    return;
  }
  FUZZ_CHECK(Result.Export == (Place.Found ? EFI_SUCCESS : EFI_NOT_FOUND),
             "export status " + std::to_string(Result.Export));
  if (!Place.Found) {
    return;
  }
  FUZZ_CHECK(Result.Ifr == Bytes(gExport.begin() + (long)Place.Offset, gExport.begin() + (long)(Place.Offset + Place.Size)),
             "the IFR is not the forms package's tail from its form set");
  const IfrReading Reading = ReadIfr(Result.Ifr);
  FUZZ_CHECK(IsLeadingRun(Result.Stores, Reading.Stores), "a store that the IFR does not declare in that place");
  switch (Result.Scan) {
    case EFI_SUCCESS:
      FUZZ_CHECK(!Reading.Malformed, "a malformed IFR was read to its end");
      FUZZ_CHECK(Result.Stores.size() == Reading.Stores.size(), "a complete scan left out a store");
      break;
    case EFI_VOLUME_CORRUPTED:
      FUZZ_CHECK(Reading.Malformed, "a well-formed IFR reported corrupted");
      break;
    case EFI_INVALID_PARAMETER:
      FUZZ_CHECK(Reading.UnboundOptions, "an unbound option reported where there is none");
      break;
    case EFI_OUT_OF_RESOURCES:
      FUZZ_CHECK(AllocationsFail, "the scan ran out of memory with no failure set");
      break;
    default:
      FUZZ_CHECK(false, "scan status " + std::to_string(Result.Scan));
  }
}

// Every handle exports the same list, so the collected list is the
// scanned stores, each (name, GUID) once, with its first size.
void CheckCollected(const std::vector<Store> &Scanned) {
  std::vector<Store> Expected;
  for (const Store &Each : Scanned) {
    bool Listed = false;
    for (const Store &Kept : Expected) {
      Listed |= Kept.Name == Each.Name && std::memcmp(&Kept.Guid, &Each.Guid, sizeof(EFI_GUID)) == 0;
    }
    if (!Listed) {
      Expected.push_back(Each);
    }
  }
  SETUP_LIST_ENTRY *Head = CollectVariableStores();
  FUZZ_CHECK(Head != nullptr, "no list head");
  size_t Index = 0;
  for (SETUP_LIST_ENTRY *Link = Head->ForwardLink; Link != Head; Link = Link->ForwardLink, Index++) {
    const VARIABLE_STORE_ENTRY *Entry = VariableStoreOfLink(Link);
    FUZZ_CHECK(Entry->Signature == VARIABLE_STORE_ENTRY_SIGNATURE && Link->ForwardLink->BackLink == Link);
    FUZZ_CHECK(Index < Expected.size(), "more stores collected than declared");
    FUZZ_CHECK(std::u16string((const char16_t *)Entry->Name) == Expected[Index].Name &&
                   std::memcmp(&Entry->Guid, &Expected[Index].Guid, sizeof(EFI_GUID)) == 0 &&
                   Entry->Size == Expected[Index].Size,
               "collected store " + std::to_string(Index) + " differs");
  }
  FUZZ_CHECK(Index == Expected.size(), "a declared store was not collected");
  FreeVariableStores(Head);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static std::unique_ptr<emu::Machine> Machine = setup_fuzz::BootDefaultNotebook();
  if (Size < 1) {
    return 0;
  }
  const uint64_t FailNth = Data[0] >= 0xF0 ? Data[0] - 0xEF : 0;
  gExport.assign(Data + 1, Data + Size);
  gExport.shrink_to_fit();  // reading past the export is reading past this block

  // The database's other members find the database from the protocol's
  // address, so its export is replaced in place and put back afterwards.
  const auto RealExport = gHiiDatabase->ExportPackageLists;
  gHiiDatabase->ExportPackageLists = ExportInput;
  const UINTN LiveBefore = Machine->Pool().Stats().LiveBlocks;

  if (FailNth != 0) {
    Machine->Pool().FailNthAllocation(FailNth);
  }
  const ScanResult First = ExportAndScan();
  Machine->Pool().ClearFailures();
  CheckScan(First, FailNth != 0);
  FUZZ_CHECK(Machine->Pool().Stats().LiveBlocks == LiveBefore, Machine->Pool().LeakReport());

  // The collection scans the list once more for every handle: the second
  // run. After a failed allocation, a clean scan tells what it must find.
  if (FailNth == 0) {
    CheckCollected(First.Stores);
  } else {
    const ScanResult Clean = ExportAndScan();
    CheckScan(Clean, false);
    CheckCollected(Clean.Stores);
  }

  gHiiDatabase->ExportPackageLists = RealExport;
  FUZZ_CHECK(Machine->Pool().Stats().LiveBlocks == LiveBefore, Machine->Pool().LeakReport());
  FUZZ_CHECK(Machine->Faults().Empty(), Machine->Faults().Describe());
  return 0;
}
