# Runs the acquisition example with command lines it must refuse: each run
# must end with a failure and a line that says how to call it, before any
# instrument is opened and without writing a file.
#   cmake -DEXAMPLE=<program> -DFOLDER=<folder> -P RunWithWrongArguments.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/MvRequireVariables.cmake")
mv_require_variables(EXAMPLE FOLDER)

set(failures 0)
function(expect_refusal case result output)
  message("${case}: exit ${result}\n${output}")
  file(GLOB written "${FOLDER}/*")
  if(NOT result MATCHES "^[1-9][0-9]*$")
    message(SEND_ERROR "${case}: the example did not fail (${result})")
  elseif(NOT output MATCHES "usage: [^\n]*mv_example_acquire")
    message(SEND_ERROR "${case}: the example did not say how to call it")
  elseif(output MATCHES "Instrument ")
    message(SEND_ERROR "${case}: the example acquired before refusing its command line")
  elseif(written)
    message(SEND_ERROR "${case}: the example wrote ${written}")
  endif()
endfunction()

file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
execute_process(COMMAND "${EXAMPLE}" "" WORKING_DIRECTORY "${FOLDER}" TIMEOUT 40
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect_refusal("an empty output file name" "${result}" "${output}")
execute_process(COMMAND "${EXAMPLE}" "" PCI::KX823 WORKING_DIRECTORY "${FOLDER}" TIMEOUT 40
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect_refusal("an empty output file name and a resource" "${result}" "${output}")
execute_process(COMMAND "${EXAMPLE}" trace.txt PCI::KX823 PCI::KX858 WORKING_DIRECTORY "${FOLDER}" TIMEOUT 40
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect_refusal("a third argument" "${result}" "${output}")
# Options, which the example does not take, rather than a file named after
# them.
foreach(option IN ITEMS -h --help)
  execute_process(COMMAND "${EXAMPLE}" ${option} WORKING_DIRECTORY "${FOLDER}" TIMEOUT 40
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  expect_refusal("the option ${option}" "${result}" "${output}")
  execute_process(COMMAND "${EXAMPLE}" ${option} PCI::KX823 WORKING_DIRECTORY "${FOLDER}" TIMEOUT 40
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  expect_refusal("the option ${option} and a resource" "${result}" "${output}")
endforeach()
file(REMOVE_RECURSE "${FOLDER}")
