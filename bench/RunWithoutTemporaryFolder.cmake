# Runs a server benchmark where no temporary folder can be made (TMPDIR
# names a file): it must stop with a failure that says so, before anything
# runs; without its temporary home it took the root folder for the home and
# wrote the server's files and settings there.
#   cmake -DBENCHMARK=<program> -DFOLDER=<file> -P RunWithoutTemporaryFolder.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/MvRequireVariables.cmake")
mv_require_variables(BENCHMARK FOLDER)

file(REMOVE_RECURSE "${FOLDER}")
file(WRITE "${FOLDER}" "")
set(ENV{TMPDIR} "${FOLDER}")
# The filter matches nothing, so that a program that goes on without its
# home writes nothing.
execute_process(COMMAND "${BENCHMARK}" --benchmark_filter=NoSuchBenchmark TIMEOUT 60 RESULT_VARIABLE result
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("exit ${result}\n${output}")
file(REMOVE "${FOLDER}")
if(NOT result MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "The program did not fail (${result})")
endif()
if(NOT output MATCHES "cannot make a temporary home folder")
  message(FATAL_ERROR "The program did not say why it failed")
endif()
