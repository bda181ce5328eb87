// A library with every kind of data that the writable-data check must
// tell apart: stray mutable variables (which it must report) next to
// module state, constants and relocated constants (which it must not).
#include "platform/UefiBaseType.h"

int StrayCounter;                      // zero-initialised: .bss
int StrayTable[4] = {1, 2, 3, 4};      // initialised: .data

MODULE_STATE int KeptCounter;
MODULE_STATE int KeptTable[2] = {5, 6};
const int ConstantTable[2] = {7, 8};  // .rodata
extern const int *const ConstantPointers[2];
const int *const ConstantPointers[2] = {&ConstantTable[0], &ConstantTable[1]};  // .data.rel.ro

int NextStray() {
  static int StrayFunctionStatic;
  return ++StrayFunctionStatic + KeptCounter + KeptTable[0];
}
