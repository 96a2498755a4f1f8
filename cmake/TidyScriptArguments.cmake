# Runs scripts/tidy, copied into a fresh repository of two source files, with
# the set-up script, cmake and clang-tidy stood in for (the stand-ins write
# the arguments they are given to a list) and the compile commands already
# there, so nothing is installed or configured. A pattern that matches no
# file must fail and say so; a pattern that matches one hands that file to
# clang-tidy, after the set-up and a configure that gives the benchmarks
# their compile commands too; a second pattern is refused with the usage
# line before anything is installed, configured or checked.
#   cmake -DSCRIPT=<scripts/tidy> -DFOLDER=<folder> -P TidyScriptArguments.cmake
include("${CMAKE_CURRENT_LIST_DIR}/./MvRequireVariables.cmake")
mv_require_variables(SCRIPT FOLDER)

file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}/scripts" "${FOLDER}/build/tidy" "${FOLDER}/bin" "${FOLDER}/src" "${FOLDER}/other")
file(COPY "${SCRIPT}" DESTINATION "${FOLDER}/scripts")
file(WRITE "${FOLDER}/scripts/setup" "#!/bin/sh\necho setup > \"${FOLDER}/set up\"\n")
file(WRITE "${FOLDER}/bin/clang-tidy" "#!/bin/sh\nfor argument; do echo \"$argument\"; done >> \"${FOLDER}/checked\"\n")
file(WRITE "${FOLDER}/bin/cmake" "#!/bin/sh\nfor argument; do echo \"$argument\"; done > \"${FOLDER}/configured\"\n")
file(CHMOD "${FOLDER}/scripts/setup" "${FOLDER}/bin/clang-tidy" "${FOLDER}/bin/cmake" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(WRITE "${FOLDER}/build/tidy/compile_commands.json" "[]\n")
file(WRITE "${FOLDER}/src/a.cpp" "int a() { return 1; }\n")
file(WRITE "${FOLDER}/other/b.cpp" "int b() { return 2; }\n")
execute_process(COMMAND git init -q WORKING_DIRECTORY "${FOLDER}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND git add src/a.cpp other/b.cpp WORKING_DIRECTORY "${FOLDER}" COMMAND_ERROR_IS_FATAL ANY)
set(ENV{PATH} "${FOLDER}/bin:$ENV{PATH}")

# run_tidy(<patterns> <expected exit: 0 or failed> <message regex or empty> <files checked, or none>
#          <what the set-up and cmake ran: setup configured, or nothing>)
# Each of the patterns (a list) is an argument of its own.
function(run_tidy pattern expected message checked expected_ran)
  file(REMOVE "${FOLDER}/checked" "${FOLDER}/configured" "${FOLDER}/set up")
  execute_process(COMMAND "${FOLDER}/scripts/tidy" ${pattern} WORKING_DIRECTORY "${FOLDER}" TIMEOUT 60
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(list "none")
  if(EXISTS "${FOLDER}/checked")
    file(STRINGS "${FOLDER}/checked" arguments REGEX "\\.cpp$")
    string(JOIN " " list ${arguments})
  endif()
  set(ran "")
  foreach(step IN ITEMS "set up" configured)
    if(EXISTS "${FOLDER}/${step}")
      list(APPEND ran "${step}")
    endif()
  endforeach()
  string(JOIN " " ran ${ran})
  if(ran STREQUAL "")
    set(ran "nothing")
  endif()
  message("tidy '${pattern}': exit ${result}, ran ${ran}, checked ${list}\n${output}")
  if(expected STREQUAL "0" AND NOT result STREQUAL "0")
    message(SEND_ERROR "tidy '${pattern}': failed (${result})")
  elseif(expected STREQUAL "failed" AND NOT result MATCHES "^[1-9][0-9]*$")
    message(SEND_ERROR "tidy '${pattern}': did not fail (${result})")
  endif()
  if(NOT message STREQUAL "" AND NOT output MATCHES "${message}")
    message(SEND_ERROR "tidy '${pattern}': did not say \"${message}\"")
  endif()
  if(NOT list STREQUAL checked)
    message(SEND_ERROR "tidy '${pattern}': checked ${list}, not ${checked}")
  endif()
  if(NOT ran STREQUAL expected_ran)
    message(SEND_ERROR "tidy '${pattern}': ran ${ran}, not ${expected_ran}")
  endif()
endfunction()

#        pattern    exit    message                                       checked    set-up and cmake
run_tidy(nowhere    failed  "tidy: no tracked .cpp file matches 'nowhere'" none      "set up configured")
run_tidy("^src/"    0       ""                                            src/a.cpp "set up configured")
# The benchmarks' files are tracked sources like any other: without their own
# compile commands clang-tidy borrowed another file's and failed on their
# includes.
set(configured "none")
if(EXISTS "${FOLDER}/configured")
  file(STRINGS "${FOLDER}/configured" configured)
endif()
list(FIND configured "-DMV_BUILD_BENCHMARKS=ON" benchmarks)
if(benchmarks LESS 0)
  message(SEND_ERROR "tidy: configured with '${configured}', without the benchmarks")
endif()
run_tidy("("        failed  ""                                            none      "set up configured")
run_tidy("^src/;other/" failed "usage: scripts/tidy"                    none      nothing)
file(REMOVE_RECURSE "${FOLDER}")
