# Runs scripts/demo, copied into a fresh tree (MvScriptStandIns.cmake) whose
# folder name has a space, over a release folder of two stand-in example
# programs beside a folder named like one. The demo takes no arguments: a
# command line with any must be refused with its usage line before the
# set-up runs; without one the set-up runs and each program once.
#   cmake -DSCRIPT=<scripts/demo> -DFOLDER=<folder> -P DemoScriptArguments.cmake
include("${CMAKE_CURRENT_LIST_DIR}/./MvRequireVariables.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/./MvScriptStandIns.cmake")
mv_require_variables(SCRIPT FOLDER)

set(tree "${FOLDER}/a tree")
set(examples "${tree}/build/release/examples")
mv_script_tree("${SCRIPT}" "${tree}")
file(WRITE "${tree}/scripts/setup" "#!/bin/sh\necho setup >> \"${FOLDER}/ran\"\n")
file(MAKE_DIRECTORY "${examples}/mv_example_folder")
foreach(program IN ITEMS one two)
  file(WRITE "${examples}/mv_example_${program}" "#!/bin/sh\necho \"${program} $*\" >> \"${FOLDER}/ran\"\n")
  file(CHMOD "${examples}/mv_example_${program}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()

# run_demo(<expected exit> <lines the set-up and the examples wrote> [<argument>...])
function(run_demo expected expected_ran)
  file(REMOVE "${FOLDER}/ran")
  execute_process(COMMAND "${tree}/scripts/demo" ${ARGN} WORKING_DIRECTORY "${tree}" TIMEOUT 60
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  mv_read_lines(ran "${FOLDER}/ran" "nothing")
  string(JOIN " " case demo ${ARGN})
  message("${case}: exit ${result}, ran ${ran}\n${output}")
  mv_check_exit("${case}" "${result}" "${output}" "${expected}" "usage: scripts/demo")
  if(NOT ran STREQUAL expected_ran)
    message(SEND_ERROR "${case}: ran '${ran}', not '${expected_ran}'")
  endif()
endfunction()

#        exit  ran                     arguments
run_demo(2     "nothing"               --help)
run_demo(2     "nothing"               -h)
run_demo(2     "nothing"               release)
run_demo(0     "setup;one ;two ")
file(REMOVE_RECURSE "${FOLDER}")
