# Runs scripts/setup, copied into a fresh tree, where stand-ins of dpkg-query
# (which finds no package), apt-get and sudo record their calls. The set-up
# takes no arguments: a command line with any must be refused with its usage
# line before a package is looked for or installed; without one the package
# lists are updated and the missing packages installed.
#   cmake -DSCRIPT=<scripts/setup> -DFOLDER=<folder> -P SetupScriptArguments.cmake
include("${CMAKE_CURRENT_LIST_DIR}/./MvRequireVariables.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/./MvScriptStandIns.cmake")
mv_require_variables(SCRIPT FOLDER)

file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}/scripts" "${FOLDER}/bin")
file(COPY "${SCRIPT}" DESTINATION "${FOLDER}/scripts")
foreach(program IN ITEMS dpkg-query apt-get sudo)
  file(WRITE "${FOLDER}/bin/${program}" "#!/bin/sh\necho \"${program} $1\" >> \"${FOLDER}/ran\"\n")
endforeach()
file(APPEND "${FOLDER}/bin/sudo" "exec \"$@\"\n")
file(GLOB programs "${FOLDER}/bin/*")
file(CHMOD ${programs} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{PATH} "${FOLDER}/bin:$ENV{PATH}")

# run_setup(<expected exit> <regex of the calls made> [<argument>...])
function(run_setup expected expected_ran)
  file(REMOVE "${FOLDER}/ran")
  execute_process(COMMAND "${FOLDER}/scripts/setup" ${ARGN} WORKING_DIRECTORY "${FOLDER}" TIMEOUT 60
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  mv_read_lines(ran "${FOLDER}/ran" "nothing")
  list(FILTER ran EXCLUDE REGEX "^(sudo|dpkg-query)")
  string(JOIN " " case setup ${ARGN})
  message("${case}: exit ${result}, ran ${ran}\n${output}")
  mv_check_exit("${case}" "${result}" "${output}" "${expected}" "usage: scripts/setup")
  if(NOT ran MATCHES "${expected_ran}")
    message(SEND_ERROR "${case}: ran '${ran}', not '${expected_ran}'")
  endif()
endfunction()

#         exit  calls made                                   arguments
run_setup(2     "^nothing$"                                  --help)
run_setup(2     "^nothing$"                                  --check)
run_setup(0     "^apt-get update;apt-get install$")

# The programs the tests check against are installed with the rest: under
# CI=true a test whose program is missing fails (openocd, h5dump, h5py,
# localedef, an X server, poppler's pdfinfo and pdftotext, xmllint).
execute_process(COMMAND "${FOLDER}/scripts/setup" WORKING_DIRECTORY "${FOLDER}" TIMEOUT 60
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX MATCH "setup: installing [^\n]*" installing "${output}")
foreach(package IN ITEMS openocd hdf5-tools python3-h5py locales xvfb xauth poppler-utils libxml2-utils)
  if(NOT " ${installing} " MATCHES " ${package} ")
    message(SEND_ERROR "setup installs no ${package}: '${installing}'")
  endif()
endforeach()
file(REMOVE_RECURSE "${FOLDER}")
