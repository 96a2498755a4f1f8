# Runs scripts/bench, copied into a fresh tree (MvScriptStandIns.cmake), over
# a release folder of two stand-in benchmark programs beside the folders of
# their unity batches, as the build leaves them. Each program must run once
# with the script's arguments, no folder be run, and the script end with
# status 0.
#   cmake -DSCRIPT=<scripts/bench> -DFOLDER=<folder> -P BenchScriptPrograms.cmake
include("${CMAKE_CURRENT_LIST_DIR}/./MvRequireVariables.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/./MvScriptStandIns.cmake")
mv_require_variables(SCRIPT FOLDER)

set(bench "${FOLDER}/build/release/bench")
mv_script_tree("${SCRIPT}" "${FOLDER}")
file(MAKE_DIRECTORY "${bench}/mv_bench_one.unity" "${bench}/mv_bench_two.unity")
foreach(program IN ITEMS one two)
  file(WRITE "${bench}/mv_bench_${program}" "#!/bin/sh\necho \"${program} $*\" >> \"${FOLDER}/ran\"\n")
  file(CHMOD "${bench}/mv_bench_${program}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()

execute_process(COMMAND "${FOLDER}/scripts/bench" --benchmark_min_time=1x WORKING_DIRECTORY "${FOLDER}" TIMEOUT 60
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
mv_read_lines(ran "${FOLDER}/ran" "")
message("bench: exit ${result}, ran ${ran}\n${output}")
if(NOT result STREQUAL "0" OR output MATCHES "\\.unity")
  message(SEND_ERROR "bench: failed (${result}) or ran a unity batch's folder")
elseif(NOT ran STREQUAL "one --benchmark_min_time=1x;two --benchmark_min_time=1x")
  message(SEND_ERROR "bench: ran '${ran}', not each program once with the arguments")
endif()
file(REMOVE_RECURSE "${FOLDER}")
