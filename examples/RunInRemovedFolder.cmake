# Runs an example in a working folder that is removed as it starts, as a
# user meets it who removed the folder from another shell. The example must
# end by itself, with a failure and the message EXPECTED.
#   cmake -DEXAMPLE=<program> -DFOLDER=<folder> -DEXPECTED=<regex> -P RunInRemovedFolder.cmake
foreach(variable IN ITEMS EXAMPLE FOLDER EXPECTED)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
execute_process(
  COMMAND sh -c "cd \"$1\" && rmdir \"$1\" && exec \"$0\"" "${EXAMPLE}" "${FOLDER}"
  TIMEOUT 40
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
message("${output}")
file(REMOVE_RECURSE "${FOLDER}")
if(NOT result MATCHES "^[0-9]+$")
  message(FATAL_ERROR "The example did not end by itself: ${result}")
endif()
if(result EQUAL 0)
  message(FATAL_ERROR "The example reported success in a folder that is gone")
endif()
if(NOT output MATCHES "${EXPECTED}")
  message(FATAL_ERROR "The example did not say why it failed (expected \"${EXPECTED}\")")
endif()
