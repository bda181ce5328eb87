// Small IFR form packages and package lists built opcode by opcode, for
// the tests of what reads other components' forms.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/HiiPackage.h"

namespace ifr_test {

using Bytes = std::vector<UINT8>;

// Appends the low Width bytes of Value, least significant first: Put(Out, 0x1234, 2) adds 0x34,
// then 0x12. Higher bits are dropped without notice. Width must stay at 8 or below, since a 64-bit
// value cannot be shifted by 64 or more.
inline void Put(Bytes &Out, UINT64 Value, int Width) {
  for (int Index = 0; Index < Width; Index++) {
    Out.push_back((UINT8)(Value >> (8 * Index)));
  }
}

inline void PutGuid(Bytes &Out, const EFI_GUID &Guid) {
  const UINT8 *Raw = reinterpret_cast<const UINT8 *>(&Guid);
  Out.insert(Out.end(), Raw, Raw + sizeof(Guid));
}

// The builder methods append to Ops and return the object, so calls chain in the order the opcodes
// should appear. FormSet, OneOf, Numeric and Date open a scope, and CheckBox does so on request.
// The caller closes each one with End(), as nothing here checks the balance.
class Ifr {
 public:
  // An opcode with its header; Length is the real size unless given.
  Ifr &Op(UINT8 Code, const Bytes &Body, bool Scope = false, int Length = -1) {
    Ops.push_back(Code);
    // A given Length changes only the length field, not the bytes that follow, so an opcode can
    // claim to be shorter or longer than it is. Zero counts as given.
    const int Size = Length >= 0 ? Length : (int)Body.size() + 2;
    // The length has seven bits and the scope flag takes the eighth. FormSet has a 21-byte body,
    // so its size is 23 (0x17) and the byte is 0x97. A size above 127 wraps.
    Ops.push_back((UINT8)((Size & 0x7F) | (Scope ? 0x80 : 0)));
    Ops.insert(Ops.end(), Body.begin(), Body.end());
    return *this;
  }

  Ifr &FormSet(const EFI_GUID &Guid) {
    Bytes Body;
    PutGuid(Body, Guid);
    Put(Body, 0, 2);  // title
    Put(Body, 0, 2);  // help
    // The flags byte. Zero also means that no class GUIDs follow it.
    Body.push_back(0);
    return Op(EFI_IFR_FORM_SET_OP, Body, true);
  }

  Ifr &VarStore(const EFI_GUID &Guid, UINT16 Id, UINT16 Size, const std::string &Name) {
    Bytes Body;
    PutGuid(Body, Guid);
    Put(Body, Id, 2);
    Put(Body, Size, 2);
    Body.insert(Body.end(), Name.begin(), Name.end());
    Body.push_back(0);
    return Op(EFI_IFR_VARSTORE_OP, Body);
  }

  // Unlike VarStore, the id comes before the GUID here, and the attributes stand between the GUID
  // and the size.
  Ifr &VarStoreEfi(const EFI_GUID &Guid, UINT16 Id, UINT32 Attributes, UINT16 Size, const std::string &Name) {
    Bytes Body;
    Put(Body, Id, 2);
    PutGuid(Body, Guid);
    Put(Body, Attributes, 4);
    Put(Body, Size, 2);
    Body.insert(Body.end(), Name.begin(), Name.end());
    Body.push_back(0);
    return Op(EFI_IFR_VARSTORE_EFI_OP, Body);
  }

  // A question header and the opcode's own flags, then Extra.
  Ifr &Question(UINT8 Code, UINT16 Id, UINT16 VarStoreId, UINT16 Offset, UINT8 OpFlags, bool Scope,
                const Bytes &Extra = {}) {
    Bytes Body;
    Put(Body, 1, 2);  // prompt
    Put(Body, 1, 2);  // help
    Put(Body, Id, 2);
    Put(Body, VarStoreId, 2);
    Put(Body, Offset, 2);
    Body.push_back(0);  // question flags
    Body.push_back(OpFlags);
    Body.insert(Body.end(), Extra.begin(), Extra.end());
    return Op(Code, Body, Scope);
  }

  // One-of and numeric of one byte (min 0, max 0xFF, step 1).
  Ifr &OneOf(UINT16 Id, UINT16 VarStoreId, UINT16 Offset, UINT8 SizeFlags = EFI_IFR_NUMERIC_SIZE_1) {
    return Question(EFI_IFR_ONE_OF_OP, Id, VarStoreId, Offset, SizeFlags, true, MinMaxStep(SizeFlags));
  }
  Ifr &Numeric(UINT16 Id, UINT16 VarStoreId, UINT16 Offset, UINT8 SizeFlags = EFI_IFR_NUMERIC_SIZE_1) {
    return Question(EFI_IFR_NUMERIC_OP, Id, VarStoreId, Offset, SizeFlags, true, MinMaxStep(SizeFlags));
  }
  Ifr &CheckBox(UINT16 Id, UINT16 VarStoreId, UINT16 Offset, UINT8 Flags, bool Scope = false) {
    return Question(EFI_IFR_CHECKBOX_OP, Id, VarStoreId, Offset, Flags, Scope);
  }
  Ifr &Date(UINT16 Id, UINT16 VarStoreId, UINT16 Offset, UINT8 Flags) {
    return Question(EFI_IFR_DATE_OP, Id, VarStoreId, Offset, Flags, true);
  }

  Ifr &Option(UINT8 Flags, UINT8 Value) {
    Bytes Body;
    Put(Body, 1, 2);
    Body.push_back(Flags);
    Body.push_back(EFI_IFR_TYPE_NUM_SIZE_8);
    Body.push_back(Value);
    return Op(EFI_IFR_ONE_OF_OPTION_OP, Body);
  }

  // Width has to suit Type; the two are written as given and not compared.
  Ifr &Default(UINT16 DefaultId, UINT8 Type, UINT64 Value, int Width) {
    Bytes Body;
    Put(Body, DefaultId, 2);
    Body.push_back(Type);
    Put(Body, Value, Width);
    return Op(EFI_IFR_DEFAULT_OP, Body);
  }

  Ifr &End() { return Op(EFI_IFR_END_OP, {}); }

  // The forms package: its header, then the opcodes.
  Bytes Package() const {
    Bytes Out;
    // The 24-bit length counts the 4-byte package header as well as the opcodes.
    Put(Out, Ops.size() + 4, 3);
    Out.push_back(EFI_HII_PACKAGE_FORMS);
    Out.insert(Out.end(), Ops.begin(), Ops.end());
    return Out;
  }

  Bytes Ops;

 private:
  static Bytes MinMaxStep(UINT8 SizeFlags) {
    // The size bits are a power of two: 0, 1, 2 and 3 give 1, 2, 4 and 8 bytes.
    const int Width = 1 << (SizeFlags & EFI_IFR_NUMERIC_SIZE);
    Bytes Extra;
    Put(Extra, 0, Width);
    // Put cuts the all-ones value to Width, so one byte gives 0xFF and two give 0xFFFF.
    Put(Extra, ~0ull, Width);
    Put(Extra, 1, Width);
    return Extra;
  }
};

// A package list of Packages and the end package.
inline Bytes PackageList(const EFI_GUID &Guid, std::initializer_list<Bytes> Packages) {
  Bytes Body;
  for (const Bytes &Package : Packages) {
    Body.insert(Body.end(), Package.begin(), Package.end());
  }
  Put(Body, 4, 3);
  Body.push_back(EFI_HII_PACKAGE_END);
  Bytes Out;
  PutGuid(Out, Guid);
  // The total includes the list header, 16 bytes of GUID and 4 of length. A list with no packages
  // is 24 bytes: the header and the end package.
  Put(Out, Body.size() + 20, 4);
  Out.insert(Out.end(), Body.begin(), Body.end());
  return Out;
}

}  // namespace ifr_test
