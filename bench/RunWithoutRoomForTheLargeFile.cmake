# Runs the HDF5 storage benchmark of a large file where the 512 MB file does
# not fit (a file-size limit of 32 MB, its signal ignored so that a write past
# it fails as on a full disk): the run must stop that benchmark with an error
# that says so and leave nothing behind in the temporary folder. It aborted
# and left the folder with the file it could not finish.
#   cmake -DBENCHMARK=<mv_bench_hdf5_storage> -DFOLDER=<folder> -DMIN_TIME=<min time> -P RunWithoutRoomForTheLargeFile.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/MvRequireVariables.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/RunInItsOwnTemporaryFolder.cmake")
mv_require_variables(BENCHMARK FOLDER MIN_TIME)

# The limit counts blocks of 512 bytes.
mv_run_in_own_temporary_folder("trap '' XFSZ && ulimit -f 65536" BM_Hdf5AppendToLargeFile)
file(GLOB left "${FOLDER}/*")
if(NOT result STREQUAL "0")
  message(SEND_ERROR "The benchmark did not end by itself (${result})")
elseif(NOT output MATCHES "the large file was not written")
  message(SEND_ERROR "The benchmark did not say why it stopped")
endif()
if(left)
  message(SEND_ERROR "The benchmark left ${left}")
endif()
file(REMOVE_RECURSE "${FOLDER}")
