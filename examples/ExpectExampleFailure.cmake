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
