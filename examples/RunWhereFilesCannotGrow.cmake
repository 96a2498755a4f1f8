# Runs an example under a file size limit of 0, so that the bytes of every
# file it writes fail when they are flushed, as on a full disk: it must end
# by itself, with a failure and the message EXPECTED.
#   cmake -DEXAMPLE=<program> -DFOLDER=<folder> -DEXPECTED=<regex> -P RunWhereFilesCannotGrow.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/MvRequireVariables.cmake")
mv_require_variables(EXAMPLE FOLDER EXPECTED)

include("${CMAKE_CURRENT_LIST_DIR}/ExpectExampleFailure.cmake")
# Ignored, the signal of a write past the limit leaves the write to fail.
expect_example_failure_in_shell("trap '' XFSZ && ulimit -f 0 && exec \"$0\"" "where no file can be written")
