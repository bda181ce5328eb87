# Fails when a lower layer of the driver core includes a file of a layer
# above it. The layers run one way, platform/ <- lib/ <- the rest of the
# core:
#
#   platform/  may include only files of platform/ (by "platform/X.h" or,
#              from a neighbour, by "X.h");
#   lib/       may include only files of lib/ and platform/.
#
#   cmake -DSOURCE_DIR=/path/to/tree -P CheckLayering.cmake
#
# Every *.h and *.cpp in SOURCE_DIR/lib and SOURCE_DIR/platform (their
# sub-folders too) is read; an include in angle brackets counts as outside
# every layer. With -DEXPECT_VIOLATIONS=a;b;c the check is run on a sample
# tree that must be rejected: it passes when the offending includes found
# are exactly a, b and c, each written "folder/File -> included/path".
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "CheckLayering.cmake needs -DSOURCE_DIR=...")
endif()

# One row per checked folder: the folder, then the prefixes its includes
# may carry.
set(LAYER_RULES "platform|platform/" "lib|lib/,platform/")

# TRUE when INCLUDED, named from a file in DIRECTORY, stays within
# PREFIXES.
function(include_allowed directory prefixes included out)
  string(REPLACE "," ";" prefix_list "${prefixes}")
  foreach(prefix IN LISTS prefix_list)
    string(FIND "${included}" "${prefix}" at)
    if(at EQUAL 0 AND NOT included MATCHES "\\.\\./")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  # A bare name is found next to the including file first.
  if(NOT included MATCHES "/" AND EXISTS "${directory}/${included}")
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

set(violations)
foreach(rule IN LISTS LAYER_RULES)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(GET parts 1 prefixes)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  if(NOT sources)
    message(FATAL_ERROR "no sources in ${SOURCE_DIR}/${folder}")
  endif()
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
    get_filename_component(directory "${source}" DIRECTORY)
    file(RELATIVE_PATH shown_source "${SOURCE_DIR}" "${source}")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        include_allowed("${directory}" "${prefixes}" "${CMAKE_MATCH_1}" allowed)
        set(included "${CMAKE_MATCH_1}")
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
        set(allowed FALSE)
        set(included "<${CMAKE_MATCH_1}>")
      else()
        set(allowed FALSE)
        set(included "${line}")
      endif()
      if(NOT allowed)
        list(APPEND violations "${shown_source} -> ${included}")
      endif()
    endforeach()
  endforeach()
endforeach()

string(REPLACE ";" "\n  " shown "${violations}")
if(NOT DEFINED EXPECT_VIOLATIONS)
  if(violations)
    message(FATAL_ERROR "a lower layer includes a file above it "
                        "(platform/ may include only platform/, lib/ only lib/ and platform/):\n  ${shown}")
  endif()
  message(STATUS "${SOURCE_DIR}: lib/ and platform/ include only their own layers and those below")
  return()
endif()

# Self-test on a sample: the offending includes found must be exactly the
# expected ones.
set(problems "")
foreach(expected IN LISTS EXPECT_VIOLATIONS)
  if(NOT expected IN_LIST violations)
    string(APPEND problems "  not reported: ${expected}\n")
  endif()
endforeach()
foreach(found IN LISTS violations)
  if(NOT found IN_LIST EXPECT_VIOLATIONS)
    string(APPEND problems "  reported wrongly: ${found}\n")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "the check misjudged ${SOURCE_DIR}:\n${problems}what it reported:\n  ${shown}")
endif()
message(STATUS "the check rejects ${SOURCE_DIR} for exactly: ${EXPECT_VIOLATIONS}")
