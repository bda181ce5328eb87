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

# run(<env settings> -- <arguments>): sets rc, out (stdout and stderr) and
# stdout_only.
function(run)
  cmake_parse_arguments(PARSE_ARGV 0 RUN "" "" "ENV;ARGS")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME HOME=${WORK_DIR}/home ${RUN_ENV}
                          ${SETUPSIM} ${RUN_ARGS}
                  RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr TIMEOUT 60)
  set(rc "${code}" PARENT_SCOPE)
  set(out "${stdout}${stderr}" PARENT_SCOPE)
  set(stdout_only "${stdout}" PARENT_SCOPE)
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

# Standard output with a newline before it, so that "\nNAME" matches a
# line that starts with NAME, the first one too.
function(expect_stdout regex)
  if(NOT "\n${stdout_only}" MATCHES "${regex}")
    set(failures "${failures}  standard output does not match '${regex}':\n${stdout_only}\n" PARENT_SCOPE)
  endif()
endfunction()

# --dump-vars: standard output must be variable lines alone,
# NAME GUID 0xATTRIBUTES SIZE HEXBYTES, with SIZE bytes in HEXBYTES.
function(expect_variable_lines)
  string(REGEX REPLACE "\n$" "" body "${stdout_only}")
  string(REPLACE "\n" ";" lines "${body}")
  set(hex "[0-9A-F]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[^ ]+ ${hex}+-${hex}+-${hex}+-${hex}+-${hex}+ 0x(${hex}+) ([0-9]+) (${hex}+)$")
      string(APPEND failures "  not a variable line: '${line}'\n")
      continue()
    endif()
    string(LENGTH "${CMAKE_MATCH_3}" digits)
    math(EXPR expected "${CMAKE_MATCH_2} * 2")
    if(NOT digits EQUAL expected)
      string(APPEND failures "  ${digits} hex digits for ${CMAKE_MATCH_2} bytes: '${line}'\n")
    endif()
  endforeach()
  if(NOT lines)
    string(APPEND failures "  no variable lines\n")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# --dump-forms: standard output must be form-set listings alone, each a
# "# NAME: " line, then a formset line, then opcodes indented by two spaces
# per scope (at most one scope deeper than the line above), the listings
# apart by one blank line.
function(expect_form_tree)
  string(REGEX REPLACE "\n$" "" body "${stdout_only}")
  # Brackets and semicolons would break the list into other elements.
  string(REGEX REPLACE "[][;]" "_" body "${body}")
  string(REPLACE "\n" ";" lines "${body}")
  set(previous "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^ +" indent "${line}")
    string(LENGTH "${indent}" depth)
    math(EXPR odd "${depth} % 2")
    if(line MATCHES "^# [A-Za-z ]+: ")
      if(NOT previous STREQUAL "" AND NOT previous STREQUAL "<blank>")
        string(APPEND failures "  header not after a blank line: '${line}'\n")
      endif()
      set(previous "<header>")
      continue()
    elseif(line STREQUAL "")
      set(previous "<blank>")
      continue()
    elseif(previous STREQUAL "<header>")
      if(NOT line MATCHES "^formset ")
        string(APPEND failures "  no formset line after a header: '${line}'\n")
      endif()
      set(limit 0)
    elseif(depth EQUAL 0 OR odd OR previous STREQUAL "" OR previous STREQUAL "<blank>")
      string(APPEND failures "  not an opcode line of a form set: '${line}'\n")
      set(limit 0)
    endif()
    if(depth GREATER limit)
      string(APPEND failures "  more than one scope deeper than the line above: '${line}'\n")
    endif()
    math(EXPR limit "${depth} + 2")
    set(previous "${line}")
  endforeach()
  if(NOT lines)
    string(APPEND failures "  no form set listed\n")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(global_guid "8BE4DF61-93CA-11D2-AA0D-00E098032B8C")
set(setup_guid "FB3B9ECE-4ABA-4933-B49D-B4D67D892351")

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
  foreach(option --nvram --no-nvram --platform --dump-vars --answers --help "Exit status")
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
  run(ARGS --platform)
  expect_rc(2)
  expect_output("--platform needs a profile file")
  run(ARGS --answers "text:a,tab")
  expect_rc(2)
  expect_output("--answers: answer 2 \"tab\": not text:TEXT, enter or esc")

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
  expect_output("Platform: [^\n]*emulator/profiles/notebook.profile")
  file(GLOB_RECURSE written "${WORK_DIR}/*")
  if(written)
    string(APPEND failures "  --no-nvram wrote files: ${written}\n")
  endif()

elseif(CASE STREQUAL "dump-vars")
  # The default notebook: PlatformSupport as its information block and
  # clear-password jumper make it, and the language its firmware preset.
  run(ARGS --no-nvram --dump-vars)
  expect_rc(0)
  expect_variable_lines()
  expect_stdout("\nPlatformLang ${global_guid} 0x00000007 6 656E2D555300\n")
  expect_stdout("\nPlatformSupport ${setup_guid} 0x00000006 39 010000000000000101000001000001000101000000000000010100010000000100000000000101\n")
  expect_output("entry point returned EFI_SUCCESS")

elseif(CASE STREQUAL "platform-other")
  # Another notebook: no information block, another language.
  set(profile "${WORK_DIR}/other.profile")
  file(WRITE "${profile}" "[protocols]\nplatform-info-block = no\n\n[variable PlatformLang]\nguid = global\nattributes = NV+BS+RT\nascii = \"fr-FR\"\n")
  run(ARGS --no-nvram --dump-vars --platform ${profile})
  expect_rc(0)
  expect_variable_lines()
  expect_stdout("\nPlatformLang ${global_guid} 0x00000007 6 66722D465200\n")
  string(REPEAT "00" 39 zeros)
  expect_stdout("\nPlatformSupport ${setup_guid} 0x00000006 39 ${zeros}\n")

elseif(CASE STREQUAL "platform-refused")
  set(profile "${WORK_DIR}/bad.profile")
  file(WRITE "${profile}" "[smm]\nclear-password-jumper = no\njumper-removed = yes\n")
  run(ARGS --no-nvram --platform ${profile})
  expect_rc(1)
  expect_output("refusing the platform profile: ${profile}:3: \\[smm\\] jumper-removed: yes, but there is no jumper")
  run(ARGS --no-nvram --platform ${WORK_DIR}/missing.profile)
  expect_rc(1)
  expect_output("${WORK_DIR}/missing.profile: cannot read the profile")

elseif(CASE STREQUAL "dump-forms-uefi-drivers")
  # The one form and, inside it, the entry that restarts into the
  # option-ROM management application.
  run(ARGS --no-nvram --dump-forms "UEFI Drivers")
  expect_rc(0)
  expect_form_tree()
  expect_stdout("^\n# UEFI Drivers: package list 23D6D0FE-1F6F-4260-8AE2-5E97BF09B0C9, form package at 0x[0-9A-F]+ of the exported list, [0-9]+ bytes\nformset 23D6D0FE-1F6F-4260-8AE2-5E97BF09B0C9 #[0-9]+ \"UEFI Drivers\" ")
  expect_stdout("\n  form 0x0001 #[0-9]+ \"UEFI Drivers\"\n")
  expect_stdout("\n    ref 0xF001 #[0-9]+ \"3rd Party Option ROM Management\" -> form 0x0001 callback\n")
  if(stdout_only MATCHES "\nformset [^\n]*\n(.*\n)?formset ")
    string(APPEND failures "  more than the one form set listed\n")
  endif()
  expect_output("entry point returned EFI_SUCCESS")

elseif(CASE STREQUAL "dump-forms-main")
  run(ARGS --no-nvram --dump-forms Main)
  expect_rc(0)
  expect_form_tree()
  expect_stdout("^\n# Main: package list 4D2B0B66-3C1E-4115-B810-30EF8669EB08, ")
  expect_stdout("\n  form 0x0001 #[0-9]+ \"Main\"\n")
  # A question with its binding and flags, inside its condition.
  expect_stdout("\n    suppressif FactoryConfigFlags\\[14\\] == 1\n      checkbox 0x0012 #[0-9]+ \"Allow BIOS Updates Using a Network\" KqNetUpdateBiosViaNetwork\\[0\\] width 1 default-on reset-required\n")
  # A one-of's options one scope deeper, the default marked.
  expect_stdout("\n    grayoutif SetupMiscMemFlags\\[0\\] == 0\n      oneof 0x0011 #[0-9]+ \"BIOS Rollback Policy\" BiosRollback\\[0\\] width 1\n        option 0 #[0-9]+ \"Unrestricted Rollback to older BIOS\" default\n        option 1 #[0-9]+ \"Restricted Rollback to older BIOS\"\n")
  # A UINT16 numeric and its default.
  expect_stdout("\n    suppressif KqNetUpdateBiosViaNetwork\\[0\\] == 0\n      numeric 0x001A #[0-9]+ \"Data transfer timeout\" KqNetworkTransferOptDataTransferTimeout\\[0\\] width 2 1\\.\\.65535 step 1 unsigned\n        default 30 standard\n")
  # An information line with the value the boot wrote into the list's strings.
  expect_stdout("\n    text #[0-9]+ \"Product Name\" value #[0-9]+ \"Contoso ProNote 14 G6\"\n")
  expect_stdout("\n    suppressif SetupMemFlags\\[2\\] == 0 OR SetupMemFlags\\[1\\] == 1\n")
  if(stdout_only MATCHES "\n# (Security|Advanced|UEFI Drivers):")
    string(APPEND failures "  another form set listed besides Main\n")
  endif()

elseif(CASE STREQUAL "dump-forms-all")
  run(ARGS --no-nvram --dump-forms)
  expect_rc(0)
  expect_form_tree()
  expect_stdout("^\n# Main: .*\n\n# Security: .*\n\n# Advanced: .*\n\n# UEFI Drivers: ")
  # NOT binds tighter than OR, and the form sets' own stores are named.
  expect_stdout("\n +suppressif SetupMiscMemFlags\\[0\\] == 0 OR NOT MiscMobileKBCBatteryMgmt\\[0\\] == 0\n")
  expect_stdout("\n +disableif TRUE\n")
  expect_stdout("\n +time 0x001D #[0-9]+ \"[^\"\n]+\" storage clock no-second\n +default 12:30:00 standard\n")
  string(REGEX MATCHALL "\nformset " formsets "\n${stdout_only}")
  list(LENGTH formsets count)
  if(NOT count EQUAL 4)
    string(APPEND failures "  ${count} formset lines, expected 4\n")
  endif()

elseif(CASE STREQUAL "dump-forms-command-line")
  run(ARGS --no-nvram --dump-forms Setup)
  expect_rc(2)
  expect_output("--dump-forms: unknown form set 'Setup' \\(Main, Security, Advanced, \"UEFI Drivers\"\\)")
  if(out MATCHES "entry point returned")
    string(APPEND failures "  booted for a wrong command line\n")
  endif()
  run(ARGS --no-nvram --dump-forms Main --dump-vars)
  expect_rc(2)
  expect_output("--dump-forms and --dump-vars exclude each other")
  run(ARGS --no-nvram --dump-strings Main --dump-forms)
  expect_rc(2)
  expect_output("--dump-strings and --dump-forms exclude each other")
  run(ARGS --help)
  expect_rc(0)
  expect_output("--dump-forms \\[FORMSET\\]")
  run(ARGS --no-nvram --dump-forms "uefi drivers")
  expect_rc(0)
  expect_stdout("^\n# UEFI Drivers: ")

elseif(CASE STREQUAL "answers-create-admin")
  # A scripted run answers the two password entries of "Create BIOS
  # Administrator Password", changes a setting and saves; the next run
  # offers "Change BIOS Administrator Password" instead, and the NVRAM file
  # holds the password in no encoding.
  set(nvram "${WORK_DIR}/nvram.bin")
  run(ARGS --nvram ${nvram} --answers "text:Kx7#mQ2!vZ,text:Kx7#mQ2!vZ"
           --keys "right,enter,down,down,down,down,down,enter,f10,enter")
  expect_rc(0)
  run(ARGS --nvram ${nvram} --keys right --screens)
  expect_rc(0)
  expect_output("Change BIOS Administrator Password")
  file(READ "${nvram}" bytes HEX)
  # "Kx7#mQ2!vZ" in ASCII and in UTF-16LE.
  foreach(secret 4b7837236d513221765a 4b007800370023006d0051003200210076005a00)
    string(FIND "${bytes}" "${secret}" at)
    if(NOT at EQUAL -1)
      set(failures "${failures}  the NVRAM file holds the password (${secret})\n")
    endif()
  endforeach()
  string(FIND "${bytes}" "246172676f6e32696424" at)  # "$argon2id$"
  if(at EQUAL -1)
    set(failures "${failures}  the NVRAM file holds no Argon2id hash\n")
  endif()

else()
  message(FATAL_ERROR "unknown case '${CASE}'")
endif()

if(failures)
  message(FATAL_ERROR "setupsim, case ${CASE}:\n${failures}")
endif()
