# Compiler settings and helper functions shared by every deliverable.

find_program(MV_CCACHE ccache)
if(MV_CCACHE)
  # The base directory makes cached objects reusable from a fresh clone in
  # another folder; hashing the working directory would defeat that.
  set(MV_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${MV_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${MV_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${MV_LAUNCHER})
endif()

add_compile_options(-Wall -Wextra)
if(MV_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()

if(MV_SANITIZE)
  set(MV_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_compile_options(${MV_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

if(MV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# mv_add_test_module(<name> LABELS <label>... SOURCES <file>... LIBRARIES <lib>...)
# One GoogleTest executable per module; each test case becomes a ctest test
# carrying the module's labels, so `ctest -L <label>` runs one subsystem.
function(mv_add_test_module name)
  cmake_parse_arguments(ARG "" "" "LABELS;SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}"
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1")
endfunction()

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
