# Instrumented builds of the host targets (driver core, emulator, tools,
# tests). The UEFI images are built by their own rules and never carry
# these flags.
#
#   SETUP_SANITIZE=ON   AddressSanitizer and UndefinedBehaviorSanitizer;
#                       any finding stops the program (make test-asan).
#   SETUP_FUZZ=ON       the same, with libFuzzer's coverage instrumentation,
#                       and the fuzz targets of tests/fuzz/ (clang only;
#                       make fuzz).
include_guard(GLOBAL)

option(SETUP_SANITIZE "Build the host targets with ASan and UBSan" OFF)
option(SETUP_FUZZ "Build the libFuzzer targets of tests/fuzz (clang), with ASan and UBSan" OFF)

set(SETUP_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

if(SETUP_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SETUP_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  set(SETUP_SANITIZE ON)
  list(APPEND SETUP_SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
endif()

if(SETUP_SANITIZE)
  add_compile_options(${SETUP_SANITIZER_FLAGS})
  add_link_options(${SETUP_SANITIZER_FLAGS})
endif()
