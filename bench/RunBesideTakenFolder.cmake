# Runs the logic devices benchmark where a folder of the name it once took
# for its files (mv_bench_logic_ and its process id, in the temporary
# folder) is there already and holds a file of someone else's: the run must
# end with status 0 and leave that folder and its file as they were, and
# nothing else behind.
#   cmake -DBENCHMARK=<mv_bench_logic_devices> -DFOLDER=<folder> -DMIN_TIME=<min time> -P RunBesideTakenFolder.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/MvRequireVariables.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/RunInItsOwnTemporaryFolder.cmake")
mv_require_variables(BENCHMARK FOLDER MIN_TIME)

# The shell's process id is the benchmark's once it has run exec.
mv_run_in_own_temporary_folder(
  "mkdir \"$TMPDIR/mv_bench_logic_$$\" && echo kept > \"$TMPDIR/mv_bench_logic_$$/other.txt\"" BM_CpldFile)
file(GLOB kept "${FOLDER}/mv_bench_logic_*/other.txt")
file(GLOB left "${FOLDER}/*")
list(LENGTH left left_count)
if(NOT result STREQUAL "0")
  message(SEND_ERROR "The benchmark failed (${result})")
elseif(NOT kept)
  message(SEND_ERROR "The benchmark removed the folder that was there before it")
elseif(NOT left_count EQUAL 1)
  message(SEND_ERROR "The benchmark left ${left}")
endif()
file(REMOVE_RECURSE "${FOLDER}")
