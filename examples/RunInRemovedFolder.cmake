# Runs an example in a working folder that is removed as it starts, as a
# user meets it who removed the folder from another shell. The example must
# end by itself, with a failure and the message EXPECTED.
#   cmake -DEXAMPLE=<program> -DFOLDER=<folder> -DEXPECTED=<regex> -P RunInRemovedFolder.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/MvRequireVariables.cmake")
mv_require_variables(EXAMPLE FOLDER EXPECTED)

include("${CMAKE_CURRENT_LIST_DIR}/ExpectExampleFailure.cmake")
expect_example_failure_in_shell("cd \"$1\" && rmdir \"$1\" && exec \"$0\"" "in a folder that is gone")
