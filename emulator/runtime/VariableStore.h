// The emulated platform's UEFI variable store.
//
// API in brief (namespace emu):
//
//   VariableStore Store;                           // empty, in memory only
//   std::string Error;
//   if (!Store.AttachFile("nvram.bin", &Error))   // load the NVRAM file; a
//     Die(Error);                                  // missing file is empty
//   Store.GetVariable / SetVariable / GetNextVariableName / QueryVariableInfo
//                                                  // UEFI semantics, below
//   Store.Preset(u"Lang", Guid, Attrs, Bytes);     // profile writes before boot
//   Store.Reset();                                 // platform reset: volatile
//                                                  // variables are dropped
//   Store.Variables(); Store.Find(u"Lang", Guid);  // inspection
//   Store.SetWriteProtected(true);                 // fault injection for tests
//   Store.FailNextWrites(2, EFI_DEVICE_ERROR);
//   Store.SetWriteHook(Fn);                        // veto writes one by one
//
// Non-volatile variables are written to the attached NVRAM file after every
// change (atomically, see NvramFile.h). A change whose save fails is undone
// and SetVariable returns EFI_DEVICE_ERROR; LastSaveError() tells why.
//
// Rules of SetVariable, in the order they are checked:
//   - null name or GUID, empty name, data null with a non-zero size:
//     EFI_INVALID_PARAMETER;
//   - attribute bits other than NV, BS, RT, APPEND_WRITE and the
//     authenticated ones: EFI_INVALID_PARAMETER; authenticated writes
//     (AUTHENTICATED_WRITE_ACCESS, TIME_BASED_AUTHENTICATED_WRITE_ACCESS,
//     ENHANCED_AUTHENTICATED_ACCESS) and hardware error records:
//     EFI_UNSUPPORTED; RUNTIME_ACCESS without BOOTSERVICE_ACCESS:
//     EFI_INVALID_PARAMETER;
//   - an existing variable written with other attributes (APPEND_WRITE
//     aside) than it has: EFI_INVALID_PARAMETER, unless the attributes are 0;
//   - write protection, FailNextWrites and the write hook, in that order;
//   - no access attribute (BS/RT), or a zero size without APPEND_WRITE,
//     deletes: EFI_NOT_FOUND when there is nothing to delete;
//   - APPEND_WRITE adds the data to the end of the existing value (creates
//     the variable when there is none; a zero size changes nothing);
//   - name plus data larger than MaximumVariableSize, or more than the
//     storage class has left: EFI_OUT_OF_RESOURCES.
//
// GetVariable: null name, GUID or size: EFI_INVALID_PARAMETER; unknown:
// EFI_NOT_FOUND; *DataSize smaller than the value: EFI_BUFFER_TOO_SMALL with
// the size needed in *DataSize; a large enough size with a null Data:
// EFI_INVALID_PARAMETER. The attributes are returned with EFI_SUCCESS and
// with EFI_BUFFER_TOO_SMALL.
//
// GetNextVariableName walks the variables in creation order (a rewritten
// variable keeps its place): an empty name starts, the last one gives
// EFI_NOT_FOUND, a name/GUID that is not a variable EFI_INVALID_PARAMETER,
// and a buffer too small for the next name EFI_BUFFER_TOO_SMALL with the
// size needed, in bytes with the terminator.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UefiBaseType.h"

#ifndef EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS
#define EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS 0x00000080u
#endif

namespace emu {

struct Variable {
  std::u16string Name;  // without the terminator
  EFI_GUID Guid{};
  UINT32 Attributes = 0;
  std::vector<UINT8> Data;
};

// Storage limits reported by QueryVariableInfo and enforced by SetVariable.
// A variable takes VariableStore::kRecordOverhead bytes plus its name (with
// the terminator) and data.
struct VariableLimits {
  UINT64 NonVolatileStorage = 256 * 1024;
  UINT64 VolatileStorage = 256 * 1024;
  UINT64 MaximumVariableSize = 64 * 1024;  // name with terminator plus data
};

class VariableStore {
 public:
  static constexpr UINT64 kRecordOverhead = 32;

  // Decides about one SetVariable that passed the argument checks: return
  // EFI_SUCCESS to let it through, any other status to fail it with.
  using WriteHook = std::function<EFI_STATUS(std::u16string_view Name, const EFI_GUID &Guid,
                                             UINT32 Attributes, UINTN DataSize)>;

  VariableStore() = default;
  explicit VariableStore(const VariableLimits &Limits) : Limits_(Limits) {}

  // Loads the NVRAM file at Path into the store, replacing every
  // non-volatile variable, and saves to it from now on. A missing file is
  // an empty store; the file (and its directories) appear at the first
  // save. A malformed file is refused: false, *Error names the file and the
  // fault, and the store stays as it was, without a file.
  bool AttachFile(const std::string &Path, std::string *Error);
  const std::string &FilePath() const { return Path_; }

  // The four runtime services over this store.
  EFI_STATUS GetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *DataSize,
                         VOID *Data) const;
  EFI_STATUS SetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                         const VOID *Data);
  EFI_STATUS GetNextVariableName(UINTN *NameSize, CHAR16 *Name, EFI_GUID *Guid) const;
  EFI_STATUS QueryVariableInfo(UINT32 Attributes, UINT64 *MaximumStorage, UINT64 *RemainingStorage,
                               UINT64 *MaximumVariableSize) const;

  // Writes a variable as the platform had it before boot: replaces any
  // variable of that name and GUID whatever its attributes. The attribute,
  // name and size rules of SetVariable apply (APPEND_WRITE is refused), the
  // fault injection does not.
  EFI_STATUS Preset(std::u16string_view Name, const EFI_GUID &Guid, UINT32 Attributes,
                    std::span<const UINT8> Data);

  // A platform reset: the volatile variables are gone.
  void Reset();

  // Every variable, in the order GetNextVariableName gives them.
  const std::vector<Variable> &Variables() const { return Variables_; }
  const Variable *Find(std::u16string_view Name, const EFI_GUID &Guid) const;

  // Fault injection. Write protection fails every SetVariable with
  // EFI_WRITE_PROTECTED; FailNextWrites fails the next Count ones with
  // Status; the hook sees the rest.
  void SetWriteProtected(bool On) { WriteProtected_ = On; }
  void FailNextWrites(unsigned Count, EFI_STATUS Status = EFI_DEVICE_ERROR);
  void SetWriteHook(WriteHook Hook) { Hook_ = std::move(Hook); }

  // Why the last save of the NVRAM file failed; empty after a good one.
  const std::string &LastSaveError() const { return SaveError_; }
  // Why each save failed since the store was made, oldest first: a later
  // good save does not clear them, so a program's exit check sees every
  // write that was lost.
  const std::vector<std::string> &SaveFailures() const { return SaveFailures_; }
  const VariableLimits &Limits() const { return Limits_; }

 private:
  EFI_STATUS CheckWriteArguments(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                                 const VOID *Data) const;
  EFI_STATUS InjectedFault(std::u16string_view Name, const EFI_GUID &Guid, UINT32 Attributes, UINTN DataSize);
  EFI_STATUS Store(Variable Value, std::ptrdiff_t Existing);
  EFI_STATUS Delete(std::ptrdiff_t Existing);
  EFI_STATUS Commit(std::vector<Variable> Next, bool TouchesNonVolatile);
  std::ptrdiff_t IndexOf(std::u16string_view Name, const EFI_GUID &Guid) const;
  UINT64 Used(bool NonVolatile, std::ptrdiff_t Except) const;
  bool Save(const std::vector<Variable> &Next);

  VariableLimits Limits_;
  std::vector<Variable> Variables_;
  std::string Path_;
  std::string SaveError_;
  std::vector<std::string> SaveFailures_;
  bool WriteProtected_ = false;
  unsigned FailCount_ = 0;
  EFI_STATUS FailStatus_ = EFI_DEVICE_ERROR;
  WriteHook Hook_;
};

}  // namespace emu
