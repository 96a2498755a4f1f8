# Run by ctest as `cmake -DMV_LIBRARY=<libMvDrv4.so> -DMV_EXPORTS=<a,b,...> -P`:
# the library's defined dynamic symbols are exactly the exported functions,
# and it needs no shared library beyond the C and C++ run times, maths,
# threads and the sanitizers' run times.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "," ";" expected "${MV_EXPORTS}")
list(SORT expected)

execute_process(COMMAND nm -D --defined-only --format=posix ${MV_LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MV_LIBRARY}")
endif()
string(REPLACE "\n" ";" symbol_lines "${symbols}")
set(defined)
foreach(line IN LISTS symbol_lines)
  if(line MATCHES "^([^ @]+)(@[^ ]*)? ([A-Za-z]) ")
    # The version node the version script names carries no symbol of ours.
    if(NOT CMAKE_MATCH_3 STREQUAL "A")
      list(APPEND defined ${CMAKE_MATCH_1})
    endif()
  endif()
endforeach()
list(SORT defined)

set(missing ${expected})
list(REMOVE_ITEM missing ${defined})
set(extra ${defined})
list(REMOVE_ITEM extra ${expected})
if(missing)
  message(SEND_ERROR "declared but not exported: ${missing}")
endif()
if(extra)
  message(SEND_ERROR "exported but not declared: ${extra}")
endif()

execute_process(COMMAND readelf -d ${MV_LIBRARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${MV_LIBRARY}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
set(allowed "^(libc|libm|libstdc\\+\\+|libgcc_s|libpthread|ld-linux[^.]*|libasan|libubsan|libtsan|libclang_rt\\.[a-z]+-x86_64)\\.so")
foreach(entry IN LISTS needed)
  string(REGEX REPLACE "Shared library: \\[([^]]+)\\]" "\\1" library "${entry}")
  if(NOT library MATCHES "${allowed}")
    message(SEND_ERROR "needs ${library}")
  endif()
endforeach()
list(LENGTH expected count)
message(STATUS "${count} exported functions checked")
