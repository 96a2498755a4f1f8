# For scripts run with cmake -P: stops with a message naming the first of
# the given variables that the command line did not set.
function(mv_require_variables)
  foreach(variable IN LISTS ARGN)
    if(NOT DEFINED ${variable})
      message(FATAL_ERROR "${variable} is not set")
    endif()
  endforeach()
endfunction()
