# Run by ctest as `cmake -DMV_LIBRARY=<libMvISl5.so> -DMV_HEADER=<MvISl5.h> -P`:
# the library's defined dynamic symbols are the functions its header
# exports and the members, virtual tables and type information of the
# client classes (IC_...), nothing of the server's levels inside it.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/MvSymbolCheck.cmake)

mv_header_exports(${MV_HEADER} MvIC_ expected)
mv_dynamic_symbols(${MV_LIBRARY} defined)
set(functions)
set(classes)
set(others)
foreach(symbol IN LISTS defined)
  if(symbol MATCHES "^MvIC_")
    list(APPEND functions ${symbol})
  # Members (_ZN, const _ZNK), type information (_ZTI, _ZTS), virtual
  # tables (_ZTV) and thunks (_ZThn<offset>_) of a class named IC_...
  elseif(symbol MATCHES "^_Z(T[ISV]|Thn[0-9]+_)?N?K?[0-9]+IC_")
    list(APPEND classes ${symbol})
  else()
    list(APPEND others ${symbol})
  endif()
endforeach()

mv_expect_exports(${MV_HEADER} expected functions)
if(NOT classes MATCHES "_ZTV10IC_IServer" OR NOT classes MATCHES "_ZTV14IC_IInstrument")
  message(SEND_ERROR "the proxy classes are not exported: ${classes}")
endif()
if(others)
  message(SEND_ERROR "exported beyond the client: ${others}")
endif()
