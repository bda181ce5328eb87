# Run with cmake -P. Compiles WithoutStdHeader.cpp, which must succeed, and
# WithStdHeader.cpp, which must fail because the header can't be found,
# both with the flags and include directories of the UEFI images.
# Inputs: COMPILER, FLAGS and INCLUDE_DIRS ("|"-separated), CHECKS_DIR, WORK_DIR.
string(REPLACE "|" ";" flags "${FLAGS}")
string(REPLACE "|" ";" include_dirs "${INCLUDE_DIRS}")
list(TRANSFORM include_dirs PREPEND -I)
file(MAKE_DIRECTORY ${WORK_DIR})

function(compile SOURCE RESULT_VAR ERROR_VAR)
  execute_process(COMMAND ${COMPILER} ${flags} ${include_dirs} -c ${CHECKS_DIR}/${SOURCE}
                          -o ${WORK_DIR}/${SOURCE}.obj
                  RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  set(${RESULT_VAR} ${result} PARENT_SCOPE)
  set(${ERROR_VAR} "${error}" PARENT_SCOPE)
endfunction()

compile(WithoutStdHeader.cpp result error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "FAIL: a source with project headers only does not compile:\n${error}")
endif()
message("ok: a source with project headers only compiles")

compile(WithStdHeader.cpp result error)
if(result EQUAL 0)
  message(FATAL_ERROR "FAIL: a source including <stddef.h> compiles with the image's flags")
endif()
if(NOT error MATCHES "'stddef.h' file not found")
  message(FATAL_ERROR "FAIL: the source including <stddef.h> failed for another reason:\n${error}")
endif()
message("ok: a source including <stddef.h> is rejected: header not found")
