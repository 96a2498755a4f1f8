# The checks of an example run that must fail by itself and say why: its
# RESULT and OUTPUT, EXPECTED the message it must give, WHERE the place it
# ran in, for the message of a run that reported success.
function(expect_example_failure result output where)
  if(NOT result MATCHES "^[0-9]+$")
    message(FATAL_ERROR "The example did not end by itself: ${result}")
  endif()
  if(result EQUAL 0)
    message(FATAL_ERROR "The example reported success ${where}")
  endif()
  if(NOT output MATCHES "${EXPECTED}")
    message(FATAL_ERROR "The example did not say why it failed (expected \"${EXPECTED}\")")
  endif()
endfunction()

# Runs EXAMPLE through the shell command SCRIPT ("$0" the example, "$1"
# FOLDER, made afresh as its working folder and removed after it), with the
# example tests' time limit, and applies the checks above.
function(expect_example_failure_in_shell script where)
  file(REMOVE_RECURSE "${FOLDER}")
  file(MAKE_DIRECTORY "${FOLDER}")
  execute_process(
    COMMAND sh -c "${script}" "${EXAMPLE}" "${FOLDER}"
    WORKING_DIRECTORY "${FOLDER}"
    TIMEOUT 40
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  message("${output}")
  file(REMOVE_RECURSE "${FOLDER}")
  expect_example_failure("${result}" "${output}" "${where}")
endfunction()
