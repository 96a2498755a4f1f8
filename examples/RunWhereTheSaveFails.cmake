# Runs an example in a working folder it may not write in, as an ordinary
# user meets it. A superuser writes anywhere by its capability to override
# file permissions: the superuser's run goes without it, and stays the
# owner of everything else it needs. The example must end by itself, with a
# failure and the message EXPECTED; a wait for ever runs into the time limit.
# With -DTEMPORARY=ON the folder is the temporary folder (TMPDIR) as well.
#   cmake -DEXAMPLE=<program> -DFOLDER=<folder> -DEXPECTED=<regex> [-DTEMPORARY=ON] -P RunWhereTheSaveFails.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/MvRequireVariables.cmake")
mv_require_variables(EXAMPLE FOLDER EXPECTED)

file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
file(CHMOD "${FOLDER}" PERMISSIONS OWNER_READ OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
set(prefix)
if(user STREQUAL "0")
  set(prefix setpriv --bounding-set=-dac_override,-dac_read_search --)
  execute_process(COMMAND ${prefix} true RESULT_VARIABLE dropped)
  if(NOT dropped EQUAL 0)
    # The test's skip expression: the run would meet no refusal.
    message("Skipped: this superuser cannot give up its capability to override file permissions")
    file(REMOVE_RECURSE "${FOLDER}")
    return()
  endif()
endif()

if(TEMPORARY)
  set(ENV{TMPDIR} "${FOLDER}")
endif()
execute_process(
  COMMAND ${prefix} "${EXAMPLE}"
  WORKING_DIRECTORY "${FOLDER}"
  TIMEOUT 40
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
message("${output}")
file(CHMOD "${FOLDER}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(REMOVE_RECURSE "${FOLDER}")
include("${CMAKE_CURRENT_LIST_DIR}/ExpectExampleFailure.cmake")
expect_example_failure("${result}" "${output}" "in a folder it cannot write in")
