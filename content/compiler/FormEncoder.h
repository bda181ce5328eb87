// Encodes a checked form set as an HII form package (IFR).
#pragma once

#include "content/compiler/Bytes.h"
#include "content/compiler/FormModel.h"

namespace setupcc {

// The whole form package, its EFI_HII_PACKAGE_HEADER included. Opcodes
// that hold other opcodes (form set, form, conditions, subtitles and the
// questions other than refs) open a scope that an END closes.
Bytes EncodeFormPackage(const model::FormSet &formSet);

// The extension GUID of class, subclass and label opcodes.
const Guid &ExtensionGuid();

// Bytes of a value of IFR value type Type (EFI_IFR_TYPE_*); 0 for the kinds
// the forms never store.
size_t IfrValueBytes(uint8_t type);

}  // namespace setupcc
