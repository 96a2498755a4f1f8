# Runs scripts/bench, copied into a fresh tree, with the set-up script and
# cmake stood in for, so nothing is installed or built, over a release
# folder of two stand-in benchmark programs beside the folders of their
# unity batches, as the build leaves them. Each program must run once with
# the script's arguments, no folder be run, and the script end with status 0.
#   cmake -DSCRIPT=<scripts/bench> -DFOLDER=<folder> -P BenchScriptPrograms.cmake
include("${CMAKE_CURRENT_LIST_DIR}/./MvRequireVariables.cmake")
mv_require_variables(SCRIPT FOLDER)

set(bench "${FOLDER}/build/release/bench")
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}/scripts" "${FOLDER}/bin" "${bench}/mv_bench_one.unity" "${bench}/mv_bench_two.unity")
file(COPY "${SCRIPT}" DESTINATION "${FOLDER}/scripts")
file(WRITE "${FOLDER}/scripts/setup" "#!/bin/sh\nexit 0\n")
file(WRITE "${FOLDER}/bin/cmake" "#!/bin/sh\nexit 0\n")
foreach(program IN ITEMS one two)
  file(WRITE "${bench}/mv_bench_${program}" "#!/bin/sh\necho \"${program} $*\" >> \"${FOLDER}/ran\"\n")
  file(CHMOD "${bench}/mv_bench_${program}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
file(CHMOD "${FOLDER}/scripts/setup" "${FOLDER}/bin/cmake" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{PATH} "${FOLDER}/bin:$ENV{PATH}")

execute_process(COMMAND "${FOLDER}/scripts/bench" --benchmark_min_time=1x WORKING_DIRECTORY "${FOLDER}" TIMEOUT 60
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(ran "")
if(EXISTS "${FOLDER}/ran")
  file(STRINGS "${FOLDER}/ran" ran)
endif()
message("bench: exit ${result}, ran ${ran}\n${output}")
if(NOT result STREQUAL "0")
  message(SEND_ERROR "bench: failed (${result})")
endif()
if(NOT ran STREQUAL "one --benchmark_min_time=1x;two --benchmark_min_time=1x")
  message(SEND_ERROR "bench: ran '${ran}', not each program once with the arguments")
endif()
if(output MATCHES "\\.unity")
  message(SEND_ERROR "bench: ran a unity batch's folder")
endif()
file(REMOVE_RECURSE "${FOLDER}")
