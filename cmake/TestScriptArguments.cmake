# Runs scripts/test, copied into a fresh tree (MvScriptStandIns.cmake) whose
# set-up, format check, cmake and ctest are stood in for, ctest writing its
# arguments to a list. Without arguments the dev tests run but for the labels
# left out (fewer under CI=true), then the threaded tests under
# ThreadSanitizer. Extra arguments leave the ThreadSanitizer run out; those
# that select tests replace the labels left out, and any other (an output or
# parallel option, or one ctest does not know and passes over) keeps them,
# else a mere -j4 ran the self-tests of hours too.
#   cmake -DSCRIPT=<scripts/test> -DFOLDER=<folder> -P TestScriptArguments.cmake
include("${CMAKE_CURRENT_LIST_DIR}/./MvRequireVariables.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/./MvScriptStandIns.cmake")
mv_require_variables(SCRIPT FOLDER)

mv_script_tree("${SCRIPT}" "${FOLDER}")
foreach(script IN ITEMS format cpuperline)
  file(WRITE "${FOLDER}/scripts/${script}" "#!/bin/sh\nexit 0\n")
endforeach()
file(WRITE "${FOLDER}/bin/ctest" "#!/bin/sh\necho \"ctest $*\" >> \"${FOLDER}/ran\"\n")
# The number of test jobs follows the cores: two, whatever the machine.
file(WRITE "${FOLDER}/bin/nproc" "#!/bin/sh\necho 2\n")
file(CHMOD "${FOLDER}/scripts/format" "${FOLDER}/scripts/cpuperline" "${FOLDER}/bin/ctest" "${FOLDER}/bin/nproc"
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# run_test(<ctest calls> <CI> [<argument>...])
function(run_test expected_ran ci)
  file(REMOVE "${FOLDER}/ran")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env CI=${ci} "${FOLDER}/scripts/test" ${ARGN} WORKING_DIRECTORY "${FOLDER}"
                  TIMEOUT 60 RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  mv_read_lines(ran "${FOLDER}/ran" "nothing")
  string(JOIN " " case CI=${ci} test ${ARGN})
  message("${case}: exit ${result}, ran ${ran}\n${output}")
  mv_check_exit("${case}" "${result}" "${output}" 0 "")
  if(NOT ran STREQUAL expected_ran)
    message(SEND_ERROR "${case}: ran '${ran}', not '${expected_ran}'")
  endif()
endfunction()

set(dev "ctest --preset dev --parallel 3")
set(developer "${dev} -LE calibration-whole|selftest-model-options|selftest-all-models")
set(ci "${dev} -LE selftest-model-options|selftest-all-models")
set(tsan "ctest --preset tsan-threaded --parallel 3")
#        ctest calls                                  CI    arguments
run_test("${developer};${tsan}"                       "")
run_test("${ci};${tsan}"                              true)
run_test("${developer} --output-on-failure"           ""    --output-on-failure)
run_test("${developer} -j4"                           ""    -j4)
run_test("${developer} -j 4"                          ""    -j 4)
run_test("${developer} --repeat until-fail:3"         ""    --repeat until-fail:3)
run_test("${developer} -V"                            ""    -V)
run_test("${developer} --bogus"                       ""    --bogus)
run_test("${ci} -j4"                                  true  -j4)
# A selecting option with no value after it is passed over by ctest too.
run_test("${developer} -j4 -R"                        ""    -j4 -R)
run_test("${dev} -L calibration-whole"                ""    -L calibration-whole)
run_test("${dev} --label-regex core"                  ""    --label-regex core)
run_test("${dev} -LE bench"                           ""    -LE bench)
run_test("${dev} --label-exclude bench"               ""    --label-exclude bench)
run_test("${dev} -R AllModels"                        ""    -R AllModels)
run_test("${dev} --tests-regex AllModels"             ""    --tests-regex AllModels)
run_test("${dev} -E Calibration"                      ""    -E Calibration)
run_test("${dev} --exclude-regex Calibration"         ""    --exclude-regex Calibration)
run_test("${dev} -I 1,5"                              ""    -I 1,5)
run_test("${dev} --tests-information 1,5"             ""    --tests-information 1,5)
run_test("${dev} -U"                                  ""    -U)
run_test("${dev} --union"                             ""    --union)
run_test("${dev} -FA Server"                          ""    -FA Server)
run_test("${dev} --fixture-exclude-setup Server"      ""    --fixture-exclude-setup Server)
run_test("${dev} --rerun-failed"                      ""    --rerun-failed)
run_test("${dev} -j4 -L core --output-on-failure"     ""    -j4 -L core --output-on-failure)
run_test("${dev} -L calibration-whole"                true  -L calibration-whole)
file(REMOVE_RECURSE "${FOLDER}")
