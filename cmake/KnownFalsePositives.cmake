# Warnings that g++ 12 raises inside libstdc++ once the optimiser inlines
# it (Release -O3, RelWithDebInfo -O2), about code that is correct. Each is
# switched off for exactly the sources where it fires, so that everywhere
# else it still fails the build; a new site shows up in the Release build
# of .ci/run and is added here after it has been read and found harmless.
include_guard(GLOBAL)

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  return()
endif()

# silence_false_positive(WARNINGS <warning>... SOURCES <source>...): the
# sources relative to the source tree. A source property holds only in the
# folder whose CMakeLists.txt builds the target, so it is set in every
# folder above the source that has one; the list then stays right when a
# folder gets a CMakeLists.txt of its own.
function(silence_false_positive)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "" "WARNINGS;SOURCES")
  foreach(source ${ARG_SOURCES})
    set(folder ${CMAKE_SOURCE_DIR}/${source})
    while(NOT folder STREQUAL CMAKE_SOURCE_DIR)
      cmake_path(GET folder PARENT_PATH folder)
      if(EXISTS ${folder}/CMakeLists.txt)
        foreach(warning ${ARG_WARNINGS})
          # APPEND: a source may carry more than one of them.
          set_property(SOURCE ${CMAKE_SOURCE_DIR}/${source} DIRECTORY ${folder}
                       APPEND PROPERTY COMPILE_OPTIONS -Wno-${warning})
        endforeach()
      endif()
    endwhile()
  endforeach()
endfunction()

# std::vector<unsigned char>::insert at the end of a vector built from an
# initializer list or a small array: after inlining, g++ sizes the new
# allocation's region as 0 bytes, or the old one as its first element
# count, and then "sees" the copy of the inserted bytes overflow it
# (-Wstringop-overflow), read past it (-Wstringop-overread) or leave its
# bounds (-Warray-bounds). The vector has reallocated to the full size.
# The three are one false positive seen three ways (with one silenced g++
# reports the next), so they go together.
silence_false_positive(
  WARNINGS array-bounds stringop-overflow stringop-overread
  SOURCES content/compiler/FormEncoder.cpp
          emulator/uefi/DevicePaths.cpp
          emulator/uefi/Images.cpp
          tests/emulator/hardware/SmbiosProtocolTest.cpp
          tests/emulator/hardware/SmbiosTableTest.cpp
          tests/emulator/hii/HiiDatabaseTest.cpp
          tests/startup/PublicationTest.cpp)

# A string literal of one character joined to a std::string of any
# character type ("'" + Text, u"&" + Header, U" " + Title): g++ 12 takes
# the copy inside basic_string::_M_replace for one whose source and
# destination may overlap by an impossible length of 2^63 bytes
# (-Wrestrict).
silence_false_positive(
  WARNINGS restrict
  SOURCES emulator/hardware/SmbiosProfileSection.cpp
          emulator/support/Guids.cpp
          emulator/support/VariableAttributes.cpp
          emulator/hii/ConfigRouting.cpp
          emulator/hii/ConfigString.cpp
          emulator/hii/ConfigStringForms.cpp
          emulator/profile/ProfileParser.cpp
          emulator/profile/ProfileValues.cpp
          emulator/program/FormDump.cpp
          emulator/program/FormTree.cpp
          emulator/program/Report.cpp
          emulator/program/FormSetNames.cpp
          emulator/screen/SetupDraw.cpp
          emulator/screen/SetupOverlay.cpp
          emulator/screen/SetupSession.cpp)

# memcpy of a std::u16string's Text.size() * 2 bytes into a vector made one
# unit longer (tests/lib/FakeVariableStore.h, PutText): for a string built
# as u16string(249, u'F'), g++ 12 at -O2 takes the length for 2^64 - 2
# (-Wstringop-overflow).
silence_false_positive(
  WARNINGS stringop-overflow
  SOURCES tests/sysinfo/RefreshLookupCacheTest.cpp)
