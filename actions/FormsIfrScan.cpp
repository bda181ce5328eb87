// The forms IFR of a package list and the stores it declares.
#include "actions/FormsIfrScan.h"

#include "lib/HiiStrings.h"
#include "lib/Memory.h"
#include "lib/Pool.h"

namespace {

// Extracts the forms IFR from an exported package list and collects the variable stores it
// declares. ExportFormsIfr walks the packages and copies the first one with a form set, starting
// at that opcode; the caller places the copy in a FORMS_IFR_SCAN, which ScanFormsIfr then walks
// opcode by opcode. The scan keeps a current question between opcodes, because options and
// defaults are checked against it. FreeFormsIfrScan releases the copy, the stores and their names.
constexpr UINTN PackageListHeaderSize = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
constexpr UINTN PackageHeaderSize = sizeof(EFI_HII_PACKAGE_HEADER);
constexpr UINTN QuestionVarStoreIdEnd = 10;  // the question header's VarStoreId ends here
constexpr UINTN VarStoreNameOffset = OFFSET_OF(EFI_IFR_VARSTORE, Name);

// The offset of the first EFI_IFR_FORM_SET opcode within the package at
// Package (Length bytes, header included), or 0 for none.
UINTN FindFormSetOpcode(const UINT8 *Package, UINTN Length) {
  for (UINTN At = PackageHeaderSize; At + 2 <= Length;) {
    // The low seven bits hold the length and the top bit marks a scope, so a byte of 0x8E means 14
    // bytes.
    const UINTN OpLength = Package[At + 1] & 0x7F;
    // A zero length would keep the walk in place forever. The subtraction cannot wrap, since the
    // loop condition keeps At below Length.
    if (OpLength == 0 || OpLength > Length - At) {
      return 0;
    }
    if (Package[At] == EFI_IFR_FORM_SET_OP) {
      return At;
    }
    At += OpLength;
  }
  return 0;
}

// The forms IFR in an exported list of Size bytes, copied into *Buffer.
EFI_STATUS CopyFormsIfr(const UINT8 *List, UINTN Size, UINTN *IfrSize, UINT8 **Buffer) {
  if (Size < PackageListHeaderSize) {
    return EFI_NOT_FOUND;
  }
  UINTN ListLength = ReadLittleEndian(List + 16, 4);
  // The list's own length field may shorten the walk but cannot extend it past the exported bytes.
  if (ListLength > Size) {
    ListLength = Size;
  }
  for (UINTN At = PackageListHeaderSize; At + PackageHeaderSize <= ListLength;) {
    const UINTN Length = ReadLittleEndian(List + At, 3);
    if (Length < PackageHeaderSize || Length > ListLength - At) {
      return EFI_NOT_FOUND;
    }
    const UINTN FormSet = List[At + 3] == EFI_HII_PACKAGE_FORMS ? FindFormSetOpcode(List + At, Length) : 0;
    // Offset 0 can stand for "none" because the package header lies there, never an opcode.
    if (FormSet != 0) {
      *IfrSize = Length - FormSet;
      *Buffer = (UINT8 *)PoolAllocCopy(*IfrSize, List + At + FormSet);
      return *Buffer == NULL ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
    }
    At += Length;
  }
  return EFI_NOT_FOUND;
}

// ---------------------------------------------------------------------------
// The scan

SCANNED_VARIABLE_STORE *StoreById(FORMS_IFR_SCAN *Scan, UINT16 VarStoreId) {
  // Id 0 marks a question without a store, so it must not match an entry.
  if (VarStoreId == 0) {
    return NULL;
  }
  for (UINTN Index = 0; Index < Scan->StoreCount; Index++) {
    if (Scan->Stores[Index].VarStoreId == VarStoreId) {
      return &Scan->Stores[Index];
    }
  }
  return NULL;
}

EFI_STATUS GrowStores(FORMS_IFR_SCAN *Scan) {
  // Capacity goes 16, 32, 64 and so on, which keeps reallocations few.
  const UINTN Capacity = Scan->StoreCapacity == 0 ? 16 : 2 * Scan->StoreCapacity;
  SCANNED_VARIABLE_STORE *Grown = (SCANNED_VARIABLE_STORE *)PoolAllocZeroed(Capacity * sizeof(*Grown));
  if (Grown == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (Scan->StoreCount != 0) {
    MemMove(Grown, Scan->Stores, Scan->StoreCount * sizeof(*Grown));
  }
  // The current question points into the old array.
  if (Scan->QuestionStore != NULL) {
    // Carried over by index, and before the old array is freed, or the current question would
    // point into released memory.
    Scan->QuestionStore = Grown + (Scan->QuestionStore - Scan->Stores);
  }
  PoolFreeAndClear(&Scan->Stores);
  Scan->Stores = Grown;
  Scan->StoreCapacity = Capacity;
  return EFI_SUCCESS;
}

EFI_STATUS AddVarStore(FORMS_IFR_SCAN *Scan, const UINT8 *Op, UINTN Length) {
  UINTN NameLength = 0;
  // With the name at offset 22, an opcode of 25 bytes holding "AB" stops at offset 24 with
  // NameLength 2. At 24 bytes the terminator would be missing and the opcode is rejected.
  while (VarStoreNameOffset + NameLength < Length && Op[VarStoreNameOffset + NameLength] != 0) {
    NameLength++;
  }
  if (VarStoreNameOffset + NameLength >= Length) {
    return EFI_VOLUME_CORRUPTED;  // no terminator inside the opcode
  }
  if (Scan->StoreCount == Scan->StoreCapacity && EFI_ERROR(GrowStores(Scan))) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Allocated before StoreCount is raised, so a failure leaves no entry without a name.
  CHAR16 *Name = (CHAR16 *)PoolAlloc((NameLength + 1) * sizeof(CHAR16));
  if (Name == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Runs through NameLength inclusive, which copies the terminator as well.
  for (UINTN Index = 0; Index <= NameLength; Index++) {
    Name[Index] = (CHAR16)Op[VarStoreNameOffset + Index];
  }
  SCANNED_VARIABLE_STORE *Store = &Scan->Stores[Scan->StoreCount++];
  // Copied bytewise because opcodes are packed and the GUID may be unaligned.
  MemMove(&Store->Guid, Op + OFFSET_OF(EFI_IFR_VARSTORE, Guid), sizeof(EFI_GUID));
  Store->VarStoreId = (UINT16)ReadLittleEndian(Op + OFFSET_OF(EFI_IFR_VARSTORE, VarStoreId), 2);
  Store->Size = (UINT16)ReadLittleEndian(Op + OFFSET_OF(EFI_IFR_VARSTORE, Size), 2);
  Store->Name = Name;
  return EFI_SUCCESS;
}

// One opcode of Length bytes (at least 2, inside the IFR).
EFI_STATUS ScanOpcode(FORMS_IFR_SCAN *Scan, const UINT8 *Op, UINTN Length) {
  switch (Op[0]) {
    case EFI_IFR_VARSTORE_OP:
      return Length < VarStoreNameOffset + 1 ? EFI_VOLUME_CORRUPTED : AddVarStore(Scan, Op, Length);
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_CHECKBOX_OP:
    case EFI_IFR_NUMERIC_OP:
    case EFI_IFR_ORDERED_LIST_OP:
      if (Length < QuestionVarStoreIdEnd) {
        return EFI_VOLUME_CORRUPTED;
      }
      Scan->HasQuestion = TRUE;
      // Only stores declared earlier in the IFR can be found; otherwise the question counts as
      // present but unbound.
      Scan->QuestionStore = StoreById(Scan, (UINT16)ReadLittleEndian(Op + 8, 2));
      return EFI_SUCCESS;
    case EFI_IFR_DATE_OP:
    case EFI_IFR_TIME_OP:
      Scan->HasQuestion = FALSE;
      Scan->QuestionStore = NULL;
      return EFI_SUCCESS;
    case EFI_IFR_ONE_OF_OPTION_OP:
      // An option needs a bound store, while a default needs only a question, so an unbound
      // question may carry defaults but not options.
      return Scan->QuestionStore == NULL ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
    case EFI_IFR_DEFAULT_OP:
      return Scan->HasQuestion ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
    default:
      return EFI_SUCCESS;
  }
}

}  // namespace

EFI_STATUS ExportFormsIfr(EFI_HII_HANDLE HiiHandle, UINTN *Size, UINT8 **Buffer) {
  if (Size == NULL || Buffer == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Size = 0;
  *Buffer = NULL;
  EFI_HII_PACKAGE_LIST_HEADER *Export = NULL;
  UINTN ExportSize = 0;
  EFI_STATUS Status = ExportPackageList(HiiHandle, &Export, &ExportSize);
  if (!EFI_ERROR(Status)) {
    Status = CopyFormsIfr((const UINT8 *)Export, ExportSize, Size, Buffer);
  }
  PoolFreeAndClear(&Export);
  return Status;
}

EFI_STATUS ScanFormsIfr(FORMS_IFR_SCAN *Scan) {
  if (Scan == NULL || Scan->Ifr == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  Scan->HasQuestion = FALSE;
  Scan->QuestionStore = NULL;
  for (UINTN At = 0; At < Scan->IfrSize;) {
    // A single trailing byte has no length field and is given length 0, which the next test
    // rejects.
    const UINTN Length = Scan->IfrSize - At < 2 ? 0 : (Scan->Ifr[At + 1] & 0x7F);
    if (Length < 2 || Length > Scan->IfrSize - At) {
      return EFI_VOLUME_CORRUPTED;
    }
    EFI_STATUS Status = ScanOpcode(Scan, Scan->Ifr + At, Length);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    At += Length;
  }
  return EFI_SUCCESS;
}

VOID FreeFormsIfrScan(FORMS_IFR_SCAN *Scan) {
  if (Scan == NULL) {
    return;
  }
  for (UINTN Index = 0; Index < Scan->StoreCount; Index++) {
    // The names go first, since their pointers live in the array freed next.
    PoolFreeAndClear(&Scan->Stores[Index].Name);
  }
  PoolFreeAndClear(&Scan->Stores);
  PoolFreeAndClear(&Scan->Ifr);
  MemZero(Scan, sizeof(*Scan));
}
