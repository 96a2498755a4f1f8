# Run by ctest as `cmake -DMV_LIBRARY=<libMvSCl4.so> -DMV_HEADER=<MvSCl4.h> -P`:
# the library's defined dynamic symbols are exactly the functions its
# header exports, beside the C++ classes its version script exports.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/MvSymbolCheck.cmake)

mv_header_exports(${MV_HEADER} MvSC_ expected)
mv_dynamic_symbols(${MV_LIBRARY} defined)
# The classes exported by design (system configuration, instrument
# configurations, setups) are C++ symbols of the library's own "SC_" names;
# every other defined symbol is a declared C function.
list(FILTER defined EXCLUDE REGEX "^_Z.*SC_")

mv_expect_exports(${MV_HEADER} expected defined)
