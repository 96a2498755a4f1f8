# Helpers of the symbol checks that ctest runs as `cmake -P` scripts on a
# shared library of the package.

# mv_header_exports(<header> <prefix> <result>): the sorted names, starting
# with <prefix>, of the functions the header declares on lines that begin
# with MV_EXPORT.
function(mv_header_exports header prefix result)
  file(STRINGS ${header} declarations REGEX "^MV_EXPORT ")
  set(names)
  foreach(declaration IN LISTS declarations)
    if(declaration MATCHES "(${prefix}[A-Za-z0-9_]*)\\(")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(SORT names)
  set(${result} ${names} PARENT_SCOPE)
endfunction()

# mv_expect_exports(<header> <declared> <exported>): with the names of two
# list variables, fails the check when the header declares no function or
# when the exported functions are not exactly the declared ones.
function(mv_expect_exports header declared exported)
  if(NOT ${declared})
    message(SEND_ERROR "no exported function found in ${header}")
  endif()
  if(NOT "${${exported}}" STREQUAL "${${declared}}")
    message(SEND_ERROR "exported: ${${exported}}; declared: ${${declared}}")
  endif()
endfunction()

# mv_dynamic_symbols(<library> <result>): the sorted global symbols the
# library defines in its dynamic table. Only upper-case types count but A
# (the version nodes): the table also lists a few local symbols, and unique
# symbols (u) are the one copy in the process of data that inline code of
# other libraries' headers defines (Qt's type information), merged by the
# loader.
function(mv_dynamic_symbols library result)
  execute_process(COMMAND nm -D --defined-only --format=posix ${library}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${library}")
  endif()
  string(REPLACE "\n" ";" symbol_lines "${symbols}")
  set(defined)
  foreach(line IN LISTS symbol_lines)
    if(line MATCHES "^([^ @]+)(@[^ ]*)? ([B-Z]) ")
      list(APPEND defined ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(SORT defined)
  set(${result} ${defined} PARENT_SCOPE)
endfunction()
