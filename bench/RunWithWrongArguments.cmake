# Runs a benchmark program with command lines of its own kind: an option it
# does not know must fail it with Google Benchmark's message before it runs
# anything, and neither that nor --help may leave a temporary folder behind.
#   cmake -DBENCHMARK=<program> -DFOLDER=<folder> -P RunWithWrongArguments.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/MvRequireVariables.cmake")
mv_require_variables(BENCHMARK FOLDER)

file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
set(ENV{TMPDIR} "${FOLDER}")
function(expect_empty_folder case)
  file(GLOB left "${FOLDER}/*")
  if(left)
    message(SEND_ERROR "${case}: the program left ${left}")
  endif()
endfunction()

# The filter matches nothing, so that a program that passes over the option
# ends at once.
execute_process(COMMAND "${BENCHMARK}" --benchmark_filter=NoSuchBenchmark --no-such-option TIMEOUT 60
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("an unknown option: exit ${result}\n${output}")
if(NOT result MATCHES "^[1-9][0-9]*$")
  message(SEND_ERROR "an unknown option: the program did not fail (${result})")
elseif(NOT output MATCHES "unrecognized command-line flag: --no-such-option")
  message(SEND_ERROR "an unknown option: the program did not name it")
endif()
expect_empty_folder("an unknown option")

execute_process(COMMAND "${BENCHMARK}" --help TIMEOUT 60 RESULT_VARIABLE result OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
message("--help: exit ${result}")
if(NOT result STREQUAL "0")
  message(SEND_ERROR "--help: the program failed (${result})\n${output}")
endif()
expect_empty_folder("--help")
file(REMOVE_RECURSE "${FOLDER}")
