# The command line of setupsim, one case per run:
#
#   cmake -DSETUPSIM=path/to/setupsim -DCASE=name -DWORK_DIR=dir -P SetupsimCommandLine.cmake
#
# Every case runs setupsim with HOME and XDG_DATA_HOME inside WORK_DIR, so
# no case touches the user's own NVRAM file.
cmake_minimum_required(VERSION 3.25)

foreach(var SETUPSIM CASE WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "SetupsimCommandLine.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/home" "${WORK_DIR}/xdg")
set(failures "")

# run(<env settings> -- <arguments>): sets rc and out (stdout and stderr).
function(run)
  cmake_parse_arguments(PARSE_ARGV 0 RUN "" "" "ENV;ARGS")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME HOME=${WORK_DIR}/home ${RUN_ENV}
                          ${SETUPSIM} ${RUN_ARGS}
                  RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr TIMEOUT 60)
  set(rc "${code}" PARENT_SCOPE)
  set(out "${stdout}${stderr}" PARENT_SCOPE)
endfunction()

# Functions rather than macros: a macro would expand the regular
# expression's escapes a second time.
function(expect_rc expected)
  if(NOT rc STREQUAL "${expected}")
    set(failures "${failures}  exit status ${rc}, expected ${expected}; output:\n${out}\n" PARENT_SCOPE)
  endif()
endfunction()

function(expect_output regex)
  if(NOT out MATCHES "${regex}")
    set(failures "${failures}  output does not match '${regex}':\n${out}\n" PARENT_SCOPE)
  endif()
endfunction()

# A malformed NVRAM file at PATH: setupsim must refuse it by name and leave
# it byte for byte as it was.
macro(expect_refused path)
  file(SHA256 "${path}" before)
  run(${ARGN})
  expect_rc(1)
  expect_output("${path}")
  file(SHA256 "${path}" after)
  if(NOT before STREQUAL after)
    string(APPEND failures "  ${path} was changed\n")
  endif()
  if(EXISTS "${path}.tmp")
    string(APPEND failures "  ${path}.tmp was left behind\n")
  endif()
endmacro()

if(CASE STREQUAL "help")
  run(ARGS --help)
  expect_rc(0)
  foreach(option --nvram --no-nvram --help "Exit status")
    expect_output("${option}")
  endforeach()

elseif(CASE STREQUAL "unknown-option")
  run(ARGS --bogus)
  expect_rc(2)
  expect_output("unknown argument '--bogus'")
  expect_output("--help")
  run(ARGS --nvram)
  expect_rc(2)
  expect_output("--nvram needs a file path")

elseif(CASE STREQUAL "nvram-and-no-nvram")
  run(ARGS --nvram ${WORK_DIR}/nvram.bin --no-nvram)
  expect_rc(2)
  expect_output("exclude each other")

elseif(CASE STREQUAL "malformed-nvram")
  set(nvram "${WORK_DIR}/nvram.bin")
  file(WRITE "${nvram}" "EMUNVRAM but nothing that follows is right")
  expect_refused("${nvram}" ARGS --nvram ${nvram})

elseif(CASE STREQUAL "malformed-default-nvram")
  # The default file: under XDG_DATA_HOME when it is set, else under HOME.
  set(xdg_nvram "${WORK_DIR}/xdg/setupsim/nvram.bin")
  set(home_nvram "${WORK_DIR}/home/.local/share/setupsim/nvram.bin")
  file(WRITE "${xdg_nvram}" "garbage")
  file(WRITE "${home_nvram}" "more garbage")
  expect_refused("${xdg_nvram}" ENV XDG_DATA_HOME=${WORK_DIR}/xdg)
  expect_refused("${home_nvram}")

elseif(CASE STREQUAL "boot-volatile")
  run(ARGS --no-nvram)
  expect_rc(0)
  expect_output("entry point returned EFI_SUCCESS")
  expect_output("Package lists \\(5\\)")
  expect_output("Handles \\([0-9]+\\)")
  expect_output("Variables written during boot")
  expect_output("Pool: [0-9]+ allocations")
  expect_output("Faults: none")
  file(GLOB_RECURSE written "${WORK_DIR}/*")
  if(written)
    string(APPEND failures "  --no-nvram wrote files: ${written}\n")
  endif()

else()
  message(FATAL_ERROR "unknown case '${CASE}'")
endif()

if(failures)
  message(FATAL_ERROR "setupsim, case ${CASE}:\n${failures}")
endif()
