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

# The driver library's levels, bottom up (the public headers and the
# foundations lie below all of them). A folder sees its own level and the
# levels below; an upward include fails to compile. Folders of an "isolated"
# level (the families) do not see each other unless one names the other in
# USES.
set(MV_DRIVER_LEVELS model hw core instrument families familyinstruments api)
set(MV_DRIVER_ISOLATED_LEVELS families)

# mv_add_driver_module(<folder> LEVEL <level> [LABEL <label>] [USES <folder>...])
# A folder of the driver library MvDrv4 (driver/core, driver/hw ...): its
# class files become an object library, and all of them together make
# MvDrvInternal (static, for tests and for the shared library). The folders
# are linked as one unit; only what each may include is restricted.
# The module's tests in <folder>/tests/*.cpp become one test executable.
function(mv_add_driver_module folder)
  cmake_parse_arguments(ARG "" "LABEL;LEVEL" "USES" ${ARGN})
  list(FIND MV_DRIVER_LEVELS "${ARG_LEVEL}" level_index)
  if(level_index LESS 0)
    message(FATAL_ERROR "driver folder ${folder}: unknown level '${ARG_LEVEL}'")
  endif()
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
  target_link_libraries(${target} PUBLIC MvFoundation MvDrvHeaders)
  set_target_properties(${target} PROPERTIES
    MV_FOLDER "${folder}" MV_LEVEL ${level_index} MV_CLASS_FOLDERS "${class_folders}" MV_USES "${ARG_USES}")
  set_property(GLOBAL APPEND PROPERTY MV_DRIVER_MODULES ${target})
  if(NOT ARG_LABEL)
    set(ARG_LABEL ${module})
  endif()
  set_property(GLOBAL APPEND PROPERTY MV_DRIVER_TEST_MODULES "${folder}|${ARG_LABEL}")
endfunction()

# Whether the module <viewer> may include the classes of <seen>.
function(mv_driver_module_sees viewer seen result)
  get_target_property(viewer_level ${viewer} MV_LEVEL)
  get_target_property(seen_level ${seen} MV_LEVEL)
  get_target_property(uses ${viewer} MV_USES)
  get_target_property(seen_folder ${seen} MV_FOLDER)
  list(GET MV_DRIVER_LEVELS ${viewer_level} level_name)
  set(sees FALSE)
  if(viewer STREQUAL seen OR seen_level LESS viewer_level)
    set(sees TRUE)
  elseif(seen_level EQUAL viewer_level AND NOT level_name IN_LIST MV_DRIVER_ISOLATED_LEVELS)
    set(sees TRUE)
  elseif(seen_folder IN_LIST uses)
    set(sees TRUE)
  endif()
  set(${result} ${sees} PARENT_SCOPE)
endfunction()

# Called once after every driver folder is registered: gives each folder its
# include path by level, joins the folders into MvDrvInternal (which shows
# every folder to the tests, the test doubles and the benchmarks) and makes
# the test executables. Test doubles of the driver live in the MvDrvTesting
# library (driver/testing/), linked only into the test executables.
function(mv_finish_driver_modules)
  get_property(modules GLOBAL PROPERTY MV_DRIVER_MODULES)
  set(objects)
  set(all_folders)
  foreach(module IN LISTS modules)
    list(APPEND objects $<TARGET_OBJECTS:${module}>)
    get_target_property(folders ${module} MV_CLASS_FOLDERS)
    list(APPEND all_folders ${folders})
    foreach(other IN LISTS modules)
      mv_driver_module_sees(${module} ${other} sees)
      if(sees)
        get_target_property(other_folders ${other} MV_CLASS_FOLDERS)
        target_include_directories(${module} PRIVATE ${other_folders})
      endif()
    endforeach()
  endforeach()
  add_library(MvDrvInternal STATIC ${objects})
  target_include_directories(MvDrvInternal PUBLIC ${all_folders})
  target_link_libraries(MvDrvInternal PUBLIC MvFoundation MvDrvHeaders)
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
        LIBRARIES MvDrvInternal ${test_support} MvFoundationTesting)
    endif()
  endforeach()
endfunction()

# mv_add_layer_probe(<name> MODULE <target> INCLUDE <header>)
# A test that the layers hold: a file that includes <header>, compiled with
# the include path of the driver folder <target>, fails because the header is
# not found there.
function(mv_add_layer_probe name)
  cmake_parse_arguments(ARG "" "MODULE;INCLUDE" "" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/layer_probes/${name}.cpp)
  file(WRITE ${source} "#include \"${ARG_INCLUDE}\"\n")
  set(folders $<TARGET_PROPERTY:${ARG_MODULE},INCLUDE_DIRECTORIES>)
  add_test(NAME LayerProbe_${name}
    COMMAND ${CMAKE_CXX_COMPILER} -fsyntax-only "$<$<BOOL:${folders}>:-I$<JOIN:${folders},;-I>>" ${source}
    COMMAND_EXPAND_LISTS)
  string(REPLACE "." "\\." escaped ${ARG_INCLUDE})
  set_tests_properties(LayerProbe_${name} PROPERTIES
    LABELS layers PASS_REGULAR_EXPRESSION "${escaped}: No such file")
endfunction()
