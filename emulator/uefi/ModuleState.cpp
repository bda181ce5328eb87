#include "emulator/uefi/ModuleState.h"

#include <algorithm>
#include <vector>

// Provided by the linker for a section whose name is a C identifier; weak,
// so that a program without any module state links with both null.
extern "C" {
extern UINT8 __start_setup_module_state[] __attribute__((weak));
extern UINT8 __stop_setup_module_state[] __attribute__((weak));
}

namespace emu::module_state {
namespace {

const std::vector<UINT8> &Pristine() {
  static const std::vector<UINT8> Bytes(Section().begin(), Section().end());
  return Bytes;
}

// Taken during static initialisation: no driver code has run yet.
[[maybe_unused]] const bool Captured = !Pristine().empty() || true;

}  // namespace

std::span<UINT8> Section() {
  if (__start_setup_module_state == nullptr || __stop_setup_module_state == nullptr) {
    return {};
  }
  return std::span<UINT8>(__start_setup_module_state, __stop_setup_module_state);
}

void Restore() { std::copy(Pristine().begin(), Pristine().end(), Section().begin()); }

bool IsPristine() { return std::equal(Pristine().begin(), Pristine().end(), Section().begin(), Section().end()); }

}  // namespace emu::module_state
