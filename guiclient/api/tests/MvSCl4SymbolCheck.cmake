# Run by ctest as `cmake -DMV_LIBRARY=<libMvSCl4.so> -DMV_HEADER=<MvSCl4.h> -P`:
# the library's defined dynamic symbols are exactly the functions its
# header exports.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/MvSymbolCheck.cmake)

mv_header_exports(${MV_HEADER} MvSC_ expected)
mv_dynamic_symbols(${MV_LIBRARY} defined)

if(NOT expected)
  message(SEND_ERROR "no exported function found in ${MV_HEADER}")
endif()
if(NOT defined STREQUAL expected)
  message(SEND_ERROR "exported: ${defined}; declared: ${expected}")
endif()
