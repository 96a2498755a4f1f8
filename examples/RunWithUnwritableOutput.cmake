# Runs an example whose standard output refuses every write (a descriptor
# open for reading only, as a full disk or a closed pipe refuses them): its
# results are lost, so it must end by itself with a failure and the message
# EXPECTED rather than report success.
#   cmake -DEXAMPLE=<program> -DFOLDER=<folder> -DEXPECTED=<regex> -P RunWithUnwritableOutput.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/MvRequireVariables.cmake")
mv_require_variables(EXAMPLE FOLDER EXPECTED)

include("${CMAKE_CURRENT_LIST_DIR}/ExpectExampleFailure.cmake")
expect_example_failure_in_shell(": > output.txt && exec \"$0\" 1< output.txt" "with its output lost")
