# SETUP_KEEP_ASSERTIONS=ON takes -DNDEBUG out of the optimised build types,
# so an optimised program (make run) still stops at a broken assertion.
include_guard(GLOBAL)

option(SETUP_KEEP_ASSERTIONS "Keep assertions in Release, RelWithDebInfo and MinSizeRel" OFF)

if(SETUP_KEEP_ASSERTIONS)
  foreach(language C CXX)
    foreach(type RELEASE RELWITHDEBINFO MINSIZEREL)
      string(REGEX REPLACE "(^| )[-/]DNDEBUG( |$)" " " flags "${CMAKE_${language}_FLAGS_${type}}")
      set(CMAKE_${language}_FLAGS_${type} "${flags}")
    endforeach()
  endforeach()
endif()
