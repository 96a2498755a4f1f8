# Runs scripts/cpuperline, copied into a fresh repository of one ten-line
# source file, over a ninja log whose compile steps are known: an object
# recorded twice (the newer entry counts), a precompiled header as clang
# writes it (.pch), its check sum and a link, which are no compile steps.
# A second tracked file, removed from the working tree before its git rm,
# has no lines to count. The build folder given twice counts once.
#   cmake -DSCRIPT=<scripts/cpuperline> -DFOLDER=<folder> -P CpuPerLineScript.cmake
include("${CMAKE_CURRENT_LIST_DIR}/./MvRequireVariables.cmake")
mv_require_variables(SCRIPT FOLDER)

file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}/scripts" "${FOLDER}/build/dev")
file(COPY "${SCRIPT}" DESTINATION "${FOLDER}/scripts")
string(REPEAT "int x;\n" 10 source)
file(WRITE "${FOLDER}/a.c" "${source}")
execute_process(COMMAND git init -q WORKING_DIRECTORY "${FOLDER}" COMMAND_ERROR_IS_FATAL ANY)
file(WRITE "${FOLDER}/gone.c" "${source}")
execute_process(COMMAND git add a.c gone.c WORKING_DIRECTORY "${FOLDER}" COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${FOLDER}/gone.c")
# start, end (ms), mtime, output, hash
file(WRITE "${FOLDER}/build/dev/.ninja_log"
     "# ninja log v5\n"
     "0\t1000\t1\tlib/CMakeFiles/a.dir/a.c.o\t1\n"
     "0\t3000\t1\tCMakeFiles/MvPch.dir/cmake_pch.hxx.pch\t2\n"
     "3000\t3500\t1\tCMakeFiles/MvPch.dir/cmake_pch.hxx.pch.sum\t3\n"
     "0\t9000\t1\tlib/liba.so\t4\n"
     "0\t2000\t2\tlib/CMakeFiles/a.dir/a.c.o\t5\n")

# The folder given twice, by two paths, counts once.
foreach(folders IN ITEMS "" "build/dev;./build/dev/")
  execute_process(COMMAND "${FOLDER}/scripts/cpuperline" ${folders} WORKING_DIRECTORY "${FOLDER}" TIMEOUT 60
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  message("cpuperline ${folders}: exit ${result}\n${output}")
  if(NOT result STREQUAL "0")
    message(SEND_ERROR "cpuperline ${folders}: failed (${result})")
  elseif(NOT output MATCHES "cpuperline: 5 s of compiling in 2 steps for 10 lines: 500.00 ms a line")
    message(SEND_ERROR
            "cpuperline ${folders}: not the object's newer 2 s and the precompiled header's 3 s over 10 lines")
  endif()
endforeach()
file(REMOVE_RECURSE "${FOLDER}")
