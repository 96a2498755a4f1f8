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
endif()

# mv_add_test_module(<name> LABELS <label>... SOURCES <file>... LIBRARIES <lib>...)
# One GoogleTest executable per module, run by ctest as one test carrying the
# module's labels, so `ctest -L <label>` runs one subsystem. One process per
# module keeps the sanitizer start-up cost to one per executable.
function(mv_add_test_module name)
  cmake_parse_arguments(ARG "" "" "LABELS;SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main GTest::gmock)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1")
endfunction()

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# mv_add_driver_module(<folder> [LABEL <label>])
# A folder of the driver library MvDrv4 (driver/core, driver/hw ...): its
# class files become an object library, and all of them together make
# MvDrvInternal (static, for tests and for the shared library). The folders
# call each other in cycles, so they are linked as one unit, never one by one.
# The module's tests in <folder>/tests/*.cpp become one test executable.
function(mv_add_driver_module folder)
  cmake_parse_arguments(ARG "" "LABEL" "" ${ARGN})
  string(REPLACE "/" "_" module ${folder})
  set(target MvDrv_${module})
  # A folder that grew large is split by role into sub-folders; every
  # sub-folder but tests/ holds classes and is on the include path.
  set(root ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  file(GLOB children LIST_DIRECTORIES true ${root}/*)
  set(class_folders ${root})
  foreach(child IN LISTS children)
    get_filename_component(child_name ${child} NAME)
    if(IS_DIRECTORY ${child} AND NOT child_name STREQUAL "tests")
      list(APPEND class_folders ${child})
    endif()
  endforeach()
  set(sources)
  foreach(class_folder IN LISTS class_folders)
    file(GLOB folder_sources CONFIGURE_DEPENDS ${class_folder}/*.cpp)
    list(APPEND sources ${folder_sources})
  endforeach()
  add_library(${target} OBJECT ${sources})
  target_link_libraries(${target} PUBLIC MvDrvIncludes)
  target_include_directories(MvDrvIncludes INTERFACE ${class_folders})
  set_property(GLOBAL APPEND PROPERTY MV_DRIVER_MODULES ${target})
  if(NOT ARG_LABEL)
    set(ARG_LABEL ${module})
  endif()
  set_property(GLOBAL APPEND PROPERTY MV_DRIVER_TEST_MODULES "${folder}|${ARG_LABEL}")
endfunction()

# Called once after every driver folder is registered. Test doubles of the
# driver live in the MvDrvTesting library (driver/testing/), linked only into
# the test executables.
function(mv_finish_driver_modules)
  get_property(modules GLOBAL PROPERTY MV_DRIVER_MODULES)
  set(objects)
  foreach(module IN LISTS modules)
    list(APPEND objects $<TARGET_OBJECTS:${module}>)
  endforeach()
  add_library(MvDrvInternal STATIC ${objects})
  target_link_libraries(MvDrvInternal PUBLIC MvDrvIncludes)
  if(NOT MV_BUILD_TESTS)
    return()
  endif()
  set(test_support)
  if(TARGET MvDrvTesting)
    set(test_support MvDrvTesting)
  endif()
  get_property(test_modules GLOBAL PROPERTY MV_DRIVER_TEST_MODULES)
  foreach(entry IN LISTS test_modules)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 folder)
    list(GET parts 1 label)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/tests/*.cpp)
    if(tests)
      string(REPLACE "/" "" name ${folder})
      mv_add_test_module(MvDrv${name}Tests LABELS ${label} SOURCES ${tests}
        LIBRARIES MvDrvInternal ${test_support})
    endif()
  endforeach()
endfunction()
