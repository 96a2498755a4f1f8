# Run by ctest as `cmake -DMV_LIBRARY=<libMvSCl4.so> -DMV_HEADER=<MvSCl4.h> -P`:
# the library's defined dynamic symbols are exactly the functions its
# header exports, beside the C++ classes its version script exports.
cmake_minimum_required(VERSION 3.25)

file(STRINGS ${MV_HEADER} declarations REGEX "^MV_EXPORT ")
set(expected)
foreach(declaration IN LISTS declarations)
  if(declaration MATCHES "(MvSC_[A-Za-z0-9_]+)\\(")
    list(APPEND expected ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT expected)

execute_process(COMMAND nm -D --defined-only --format=posix ${MV_LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MV_LIBRARY}")
endif()
string(REPLACE "\n" ";" symbol_lines "${symbols}")
set(defined)
foreach(line IN LISTS symbol_lines)
  # Local symbols (lower-case letters other than the weak and unique ones)
  # sit in the dynamic table only for relocations; they are not exported.
  if(line MATCHES "^([^ @]+)(@[^ ]*)? ([A-Za-z]) ")
    set(symbol ${CMAKE_MATCH_1})
    # The classes exported by design (system configuration, instrument
    # configurations, setups) are C++ symbols of the library's own "SC_"
    # names; every other defined symbol is a declared C function.
    if(NOT CMAKE_MATCH_3 MATCHES "^[Aabdrt]$" AND NOT symbol MATCHES "^_Z.*SC_")
      list(APPEND defined ${symbol})
    endif()
  endif()
endforeach()
list(SORT defined)

if(NOT expected)
  message(SEND_ERROR "no exported function found in ${MV_HEADER}")
endif()
if(NOT defined STREQUAL expected)
  message(SEND_ERROR "exported: ${defined}; declared: ${expected}")
endif()
