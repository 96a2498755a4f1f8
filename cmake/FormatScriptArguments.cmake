# Runs scripts/format, copied into a fresh repository of one badly formatted
# file, with command lines it must refuse: each must fail with its usage line
# and leave the file as it was. --check and no argument at all show that the
# copy works there: the first fails on the file and keeps it, the second
# formats it. A tracked file removed from the working tree before its
# git rm is no file to format: the check of the others passes.
#   cmake -DSCRIPT=<scripts/format> -DFOLDER=<folder> -DSTYLE=<.clang-format> -P FormatScriptArguments.cmake
include("${CMAKE_CURRENT_LIST_DIR}/./MvRequireVariables.cmake")
mv_require_variables(SCRIPT FOLDER STYLE)

set(unformatted "int  f( ){return 1;}\n")
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}/scripts")
file(COPY "${SCRIPT}" DESTINATION "${FOLDER}/scripts")
file(COPY "${STYLE}" DESTINATION "${FOLDER}")
execute_process(COMMAND git init -q WORKING_DIRECTORY "${FOLDER}" COMMAND_ERROR_IS_FATAL ANY)

function(run_format expect_refusal expect_change)
  file(WRITE "${FOLDER}/a.cpp" "${unformatted}")
  execute_process(COMMAND "${FOLDER}/scripts/format" ${ARGN} WORKING_DIRECTORY "${FOLDER}" TIMEOUT 60
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(READ "${FOLDER}/a.cpp" after)
  string(JOIN " " case format ${ARGN})
  message("${case}: exit ${result}\n${output}")
  if(expect_refusal AND (result EQUAL 0 OR NOT output MATCHES "usage: scripts/format"))
    message(SEND_ERROR "${case}: not refused with its usage line")
  endif()
  if(expect_change AND after STREQUAL unformatted)
    message(SEND_ERROR "${case}: the file was not formatted")
  elseif(NOT expect_change AND NOT after STREQUAL unformatted)
    message(SEND_ERROR "${case}: the file was changed")
  endif()
endfunction()

#          refused  changed  arguments
run_format(ON       OFF      --chek)
run_format(ON       OFF      --check --check)
run_format(ON       OFF      --check extra)
run_format(ON       OFF      -i)
run_format(OFF      OFF      --check)
run_format(OFF      ON)

file(WRITE "${FOLDER}/gone.cpp" "int g();\n")
execute_process(COMMAND git add gone.cpp WORKING_DIRECTORY "${FOLDER}" COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${FOLDER}/gone.cpp")
run_format(OFF      ON)
execute_process(COMMAND "${FOLDER}/scripts/format" --check WORKING_DIRECTORY "${FOLDER}" TIMEOUT 60
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("format --check, a tracked file removed: exit ${result}\n${output}")
if(NOT result STREQUAL "0")
  message(SEND_ERROR "format --check failed (${result}) on a tracked file that is no longer there")
endif()
file(REMOVE_RECURSE "${FOLDER}")
