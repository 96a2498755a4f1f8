# What the tests of the scripts share: a copy of the script in a fresh tree
# whose set-up script and cmake are stood in for, so that nothing is
# installed, configured or built, and the lines a stand-in program wrote.

# mv_script_tree(<script> <folder>): the copy under <folder>/scripts, the
# stand-in cmake first on the path.
function(mv_script_tree script folder)
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}/scripts" "${folder}/bin")
  file(COPY "${script}" DESTINATION "${folder}/scripts")
  file(WRITE "${folder}/scripts/setup" "#!/bin/sh\nexit 0\n")
  file(WRITE "${folder}/bin/cmake" "#!/bin/sh\nexit 0\n")
  file(CHMOD "${folder}/scripts/setup" "${folder}/bin/cmake" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(ENV{PATH} "${folder}/bin:$ENV{PATH}")
endfunction()

# mv_read_lines(<variable> <file> <default>): the file's lines, or the
# default where nothing wrote the file. The lines may name the build folder,
# which may hold bytes past ASCII: read as UTF-8, since file(STRINGS) would
# otherwise end a line at each of them.
function(mv_read_lines variable path default)
  set(lines "${default}")
  if(EXISTS "${path}")
    file(STRINGS "${path}" lines ENCODING UTF-8)
  endif()
  set(${variable} "${lines}" PARENT_SCOPE)
endfunction()

# mv_check_exit(<case> <exit> <output> <expected exit> <usage regex>): the
# run of a case must end with the expected exit, and one refused must have
# printed the script's usage line.
function(mv_check_exit case result output expected usage)
  if(NOT result STREQUAL expected)
    message(SEND_ERROR "${case}: exit ${result}, not ${expected}")
  elseif(NOT expected STREQUAL "0" AND NOT output MATCHES "${usage}")
    message(SEND_ERROR "${case}: refused without its usage line")
  endif()
endfunction()
