# Fails when the static library LIBRARY holds writable data outside the
# section setup_module_state: every mutable variable of the driver core
# must carry MODULE_STATE, or one emulated boot would leave it changed for
# the next.
#
#   cmake -DOBJDUMP=objdump -DLIBRARY=libsetup_core.a -P CheckWritableData.cmake
#
# A section counts as writable data when it is allocated and neither
# read-only nor code. Relocated constants (.data.rel.ro*) are writable only
# while the loader relocates them and are let through. With
# -DEXPECT_SYMBOLS=a;b;c the check is run on a sample that must be
# rejected: it passes when the stray variables found are exactly those
# whose names contain a, b and c.
cmake_minimum_required(VERSION 3.25)

foreach(var OBJDUMP LIBRARY)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckWritableData.cmake needs -D${var}=...")
  endif()
endforeach()

function(run_objdump flags out)
  execute_process(COMMAND ${OBJDUMP} ${flags} ${LIBRARY} OUTPUT_VARIABLE text RESULT_VARIABLE rc
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} ${flags} ${LIBRARY} failed: ${err}")
  endif()
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(is_allowed section out)
  if(section STREQUAL "setup_module_state" OR section MATCHES "^\\.data\\.rel\\.ro")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# "member|section|size" for every non-empty writable section not allowed.
function(find_stray_sections out)
  run_objdump(-h lines)
  set(stray)
  set(member "")
  set(pending "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ \t].*\\.o(bj)?):[ \t]+file format")
      set(member "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ +[0-9]+ +([^ ]+) +([0-9a-f]+) ")
      set(pending "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}")
    elseif(pending AND line MATCHES "^ +[A-Z]")
      string(REPLACE "|" ";" parts "${pending}")
      list(GET parts 0 section)
      list(GET parts 1 size)
      is_allowed("${section}" allowed)
      if(NOT allowed AND NOT size MATCHES "^0+$" AND line MATCHES "ALLOC"
         AND NOT line MATCHES "READONLY" AND NOT line MATCHES "CODE")
        list(APPEND stray "${member}|${section}|${size}")
      endif()
      set(pending "")
    endif()
  endforeach()
  set(${out} "${stray}" PARENT_SCOPE)
endfunction()

# The data symbols of one member's section.
function(symbols_in table member section out)
  set(names)
  set(current "")
  foreach(line IN LISTS table)
    if(line MATCHES "^([^ \t].*\\.o(bj)?):[ \t]+file format")
      set(current "${CMAKE_MATCH_1}")
    elseif(current STREQUAL member AND line MATCHES "^[0-9a-f]+ (.......) ([^\t ]+)\t[0-9a-f]+ +(.*)$")
      set(flags "${CMAKE_MATCH_1}")
      set(in_section "${CMAKE_MATCH_2}")
      set(name "${CMAKE_MATCH_3}")
      if(flags MATCHES "O" AND in_section STREQUAL section)
        list(APPEND names "${name}")
      endif()
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

find_stray_sections(stray)
run_objdump("-t;-C" table)
set(report "")
set(found_symbols)
foreach(entry IN LISTS stray)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 member)
  list(GET parts 1 section)
  list(GET parts 2 size)
  symbols_in("${table}" "${member}" "${section}" names)
  list(APPEND found_symbols ${names})
  math(EXPR bytes "0x${size}")
  string(REPLACE ";" ", " shown "${names}")
  string(APPEND report "  ${member}: section ${section}, ${bytes} bytes: ${shown}\n")
endforeach()

if(NOT DEFINED EXPECT_SYMBOLS)
  if(stray)
    message(FATAL_ERROR "${LIBRARY} has writable data outside setup_module_state "
                        "(mark these variables MODULE_STATE or make them const):\n${report}")
  endif()
  message(STATUS "${LIBRARY}: no writable data outside setup_module_state")
  return()
endif()

# Self-test on a sample: the stray variables found must be exactly the
# expected ones.
set(problems "")
foreach(expected IN LISTS EXPECT_SYMBOLS)
  set(hit FALSE)
  foreach(name IN LISTS found_symbols)
    string(FIND "${name}" "${expected}" at)
    if(NOT at EQUAL -1)
      set(hit TRUE)
    endif()
  endforeach()
  if(NOT hit)
    string(APPEND problems "  not reported: ${expected}\n")
  endif()
endforeach()
foreach(name IN LISTS found_symbols)
  set(hit FALSE)
  foreach(expected IN LISTS EXPECT_SYMBOLS)
    string(FIND "${name}" "${expected}" at)
    if(NOT at EQUAL -1)
      set(hit TRUE)
    endif()
  endforeach()
  if(NOT hit)
    string(APPEND problems "  reported wrongly: ${name}\n")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "the check misjudged ${LIBRARY}:\n${problems}what it reported:\n${report}")
endif()
message(STATUS "the check rejects ${LIBRARY} for exactly: ${EXPECT_SYMBOLS}")
