# Run by ctest as `cmake -DMV_LIBRARY=<libMvMeasStd.so> -DMV_HEADER=<MvMeasStd.h> -P`:
# the library's defined dynamic symbols are exactly the functions its
# header exports; nothing of its C++ inside (its classes, the standard
# library's templates it instantiates, the resolvers of its CPU variants).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/MvSymbolCheck.cmake)

mv_header_exports(${MV_HEADER} MvMeas expected)
mv_dynamic_symbols(${MV_LIBRARY} defined)
mv_expect_exports(${MV_HEADER} expected defined)
