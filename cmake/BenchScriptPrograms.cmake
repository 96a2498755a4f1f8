# Runs scripts/bench, copied into a fresh tree (MvScriptStandIns.cmake), over
# a release folder of two stand-in benchmark programs beside the folders of
# their unity batches, as the build leaves them. Each program must run once
# with the script's arguments, no folder be run, and the script end with
# status 0. An output file for the results, by option or by Google
# Benchmark's environment variable, is refused with the script's usage line
# before anything runs: each program would write it over the one before.
#   cmake -DSCRIPT=<scripts/bench> -DFOLDER=<folder> -P BenchScriptPrograms.cmake
include("${CMAKE_CURRENT_LIST_DIR}/./MvRequireVariables.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/./MvScriptStandIns.cmake")
mv_require_variables(SCRIPT FOLDER)

set(bench "${FOLDER}/build/release/bench")
mv_script_tree("${SCRIPT}" "${FOLDER}")
file(WRITE "${FOLDER}/scripts/setup" "#!/bin/sh\necho setup >> \"${FOLDER}/ran\"\n")
file(MAKE_DIRECTORY "${bench}/mv_bench_one.unity" "${bench}/mv_bench_two.unity")
foreach(program IN ITEMS one two)
  file(WRITE "${bench}/mv_bench_${program}" "#!/bin/sh\necho \"${program} $*\" >> \"${FOLDER}/ran\"\n")
  file(CHMOD "${bench}/mv_bench_${program}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()

# run_bench(<expected exit> <lines the set-up and the programs wrote> <environment> [<argument>...])
function(run_bench expected expected_ran environment)
  file(REMOVE "${FOLDER}/ran")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} "${FOLDER}/scripts/bench" ${ARGN}
                  WORKING_DIRECTORY "${FOLDER}" TIMEOUT 60
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  mv_read_lines(ran "${FOLDER}/ran" "nothing")
  string(JOIN " " case ${environment} bench ${ARGN})
  message("${case}: exit ${result}, ran ${ran}\n${output}")
  mv_check_exit("${case}" "${result}" "${output}" "${expected}" "usage: scripts/bench")
  if(output MATCHES "\\.unity")
    message(SEND_ERROR "${case}: ran a unity batch's folder")
  elseif(NOT ran STREQUAL expected_ran)
    message(SEND_ERROR "${case}: ran '${ran}', not '${expected_ran}'")
  endif()
endfunction()

run_bench(0 "setup;one --benchmark_min_time=1x;two --benchmark_min_time=1x" "" --benchmark_min_time=1x)
run_bench(0 "setup;one --benchmark_out_format=csv;two --benchmark_out_format=csv" "" --benchmark_out_format=csv)
run_bench(2 "nothing" "" --benchmark_filter=BM_One --benchmark_out=results.json)
run_bench(2 "nothing" "BENCHMARK_OUT=results.json" --benchmark_filter=BM_One)
file(REMOVE_RECURSE "${FOLDER}")
