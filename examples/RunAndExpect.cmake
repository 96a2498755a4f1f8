# Runs an example that must succeed: it must end by itself with status 0
# and print what EXPECTED matches. ctest's pass expression alone looks at
# the output only, so a run that printed its result and then failed (at its
# close, or stopped at its exit by LeakSanitizer) passed.
#   cmake -DEXAMPLE=<program> -DEXPECTED=<regex> -P RunAndExpect.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/MvRequireVariables.cmake")
mv_require_variables(EXAMPLE EXPECTED)

execute_process(COMMAND "${EXAMPLE}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "The example failed: ${result}")
endif()
if(NOT output MATCHES "${EXPECTED}")
  message(FATAL_ERROR "The example did not print what it must (expected \"${EXPECTED}\")")
endif()
