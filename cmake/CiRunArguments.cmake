# Runs .ci/run, copied into a fresh tree whose folder name has a space, with
# stand-ins of scripts/test (which ends with the status TEST_EXIT gives it)
# and of ccache, both writing their calls to a list. The run takes no
# arguments: a command line with any must be refused with its usage line
# before the statistics are zeroed or the tests run; without one it zeroes
# the statistics, runs the tests as CI and shows the statistics, and ends
# with the tests' status, a failure too.
#   cmake -DSCRIPT=<.ci/run> -DFOLDER=<folder> -P CiRunArguments.cmake
include("${CMAKE_CURRENT_LIST_DIR}/./MvRequireVariables.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/./MvScriptStandIns.cmake")
mv_require_variables(SCRIPT FOLDER)

set(tree "${FOLDER}/a tree")
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${tree}/.ci" "${tree}/scripts" "${FOLDER}/bin")
file(COPY "${SCRIPT}" DESTINATION "${tree}/.ci")
file(WRITE "${tree}/scripts/test" "#!/bin/sh\necho \"test CI=$CI $*\" >> \"${FOLDER}/ran\"\nexit \"\${TEST_EXIT:-0}\"\n")
file(WRITE "${FOLDER}/bin/ccache" "#!/bin/sh\necho \"ccache $*\" >> \"${FOLDER}/ran\"\n")
file(CHMOD "${tree}/scripts/test" "${FOLDER}/bin/ccache" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{PATH} "${FOLDER}/bin:$ENV{PATH}")

# run_ci(<expected exit> <regex of what it printed> <lines the stand-ins wrote> <environment> [<argument>...])
function(run_ci expected said expected_ran environment)
  file(REMOVE "${FOLDER}/ran")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} "${tree}/.ci/run" ${ARGN} WORKING_DIRECTORY "${tree}"
                  TIMEOUT 60 RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  mv_read_lines(ran "${FOLDER}/ran" "nothing")
  string(JOIN " " case ${environment} .ci/run ${ARGN})
  message("${case}: exit ${result}, ran ${ran}\n${output}")
  if(NOT result STREQUAL expected)
    message(SEND_ERROR "${case}: exit ${result}, not ${expected}")
  elseif(NOT output MATCHES "${said}")
    message(SEND_ERROR "${case}: did not say '${said}'")
  elseif(NOT ran STREQUAL expected_ran)
    message(SEND_ERROR "${case}: ran '${ran}', not '${expected_ran}'")
  endif()
endfunction()

set(whole_run "ccache --zero-stats;test CI=true ;ccache --show-stats")
#      exit  said                     ran            environment  arguments
run_ci(2     "usage: \\.ci/run"        "nothing"      ""           --help)
run_ci(2     "usage: \\.ci/run"        "nothing"      ""           -L core)
run_ci(0     "ci: passed"             "${whole_run}" "")
run_ci(3     "ci: failed \\(exit 3\\)" "${whole_run}" TEST_EXIT=3)
file(REMOVE_RECURSE "${FOLDER}")
