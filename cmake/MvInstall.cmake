# What `cmake --install` gives a user: the public C headers under
# include/morvane, every shared library of the package, a pkg-config file per
# library and the CMake package "Morvane" with the imported targets
# Morvane::<library> (and Morvane::Headers for the headers alone). All of it
# is relocatable: the package files find the prefix from where they lie.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MV_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/morvane)
set(MV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Morvane)
set(MV_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# mv_install_headers(<file>...): public headers, installed side by side.
function(mv_install_headers)
  install(FILES ${ARGN} DESTINATION ${MV_INSTALL_INCLUDEDIR})
  foreach(header IN LISTS ARGN)
    get_filename_component(name ${header} NAME)
    get_filename_component(path ${header} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY MV_INSTALLED_HEADERS ${name})
    set_property(GLOBAL APPEND PROPERTY MV_INSTALLED_HEADER_PATHS ${path})
  endforeach()
endfunction()

# mv_install_library(<target> [HEADERS <file>...])
# Installs a shared library of the package with its own public headers (the
# driver's common headers come with Morvane::Headers) and writes its
# pkg-config file; the library joins the CMake package's targets. Its version
# file (mv_add_version_file) lies beside it, in the build and installed.
function(mv_install_library target)
  cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
  # The package's libraries load one another from the folder they lie in.
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} EXPORT MorvaneTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  mv_add_version_file(${target})
  install(FILES "$<TARGET_FILE:${target}>.version" DESTINATION ${CMAKE_INSTALL_LIBDIR})
  mv_install_headers(${ARG_HEADERS})
  set(MV_PC_LIBRARY ${target})
  file(RELATIVE_PATH MV_PC_PREFIX /prefix/${MV_INSTALL_PKGCONFIGDIR} /prefix)
  string(REGEX REPLACE "/$" "" MV_PC_PREFIX ${MV_PC_PREFIX})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/MvLibrary.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${target}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${target}.pc DESTINATION ${MV_INSTALL_PKGCONFIGDIR})
  set_property(GLOBAL APPEND PROPERTY MV_INSTALLED_LIBRARIES ${target})
endfunction()

# Called once after every library is registered: the CMake package files and,
# with tests, the install tests.
function(mv_finish_install)
  install(EXPORT MorvaneTargets NAMESPACE Morvane:: DESTINATION ${MV_INSTALL_CMAKEDIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/MorvaneConfig.cmake.in
    ${PROJECT_BINARY_DIR}/MorvaneConfig.cmake INSTALL_DESTINATION ${MV_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/MorvaneConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/MorvaneConfig.cmake ${PROJECT_BINARY_DIR}/MorvaneConfigVersion.cmake
    DESTINATION ${MV_INSTALL_CMAKEDIR})
  if(MV_BUILD_TESTS)
    mv_add_install_tests()
    mv_add_headers_alone_check()
  endif()
endfunction()

# A user may include any one public header first and alone: each compiles
# alone as C99 and as C++, and every record it names by its tag
# ("struct MvReadParameters*" in a function) is complete there, so that the
# caller can fill it. The check is an object library of one translation
# unit per header and language: a header that fails it fails the build. The
# installed headers lie in one folder; their source folders together stand
# for it.
function(mv_add_headers_alone_check)
  get_property(headers GLOBAL PROPERTY MV_INSTALLED_HEADER_PATHS)
  set(sources)
  set(folders)
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    get_filename_component(stem ${header} NAME_WE)
    get_filename_component(folder ${header} DIRECTORY)
    list(APPEND folders ${folder})
    file(READ ${header} text)
    string(REGEX MATCHALL "struct [A-Za-z_][A-Za-z0-9_]*" tagged "${text}")
    list(REMOVE_DUPLICATES tagged)
    set(content "#include \"${name}\"\n\ntypedef char ${stem}CompilesAlone;\n")
    foreach(record IN LISTS tagged)
      string(REPLACE "struct " "" tag ${record})
      string(APPEND content "typedef char ${tag}IsComplete[sizeof(struct ${tag}) > 0 ? 1 : -1];\n")
    endforeach()
    foreach(extension c cpp)
      set(source ${PROJECT_BINARY_DIR}/headers-alone/${stem}.${extension})
      file(CONFIGURE OUTPUT ${source} CONTENT "${content}" @ONLY)
      list(APPEND sources ${source})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  add_library(MvHeadersAlone OBJECT ${sources})
  target_include_directories(MvHeadersAlone PRIVATE ${folders})
  set_target_properties(MvHeadersAlone PROPERTIES UNITY_BUILD OFF C_STANDARD 99 C_EXTENSIONS OFF
    MV_NO_PCH ON)
  target_compile_options(MvHeadersAlone PRIVATE -Wall -Wextra -Werror -pedantic-errors)
endfunction()

# mv_add_install_consumer(<library> <source>): a small C99 program on one
# installed library that the install tests build against the installed tree
# and run.
function(mv_add_install_consumer library source)
  set_property(GLOBAL APPEND PROPERTY MV_INSTALL_CONSUMERS "${library}|${source}")
endfunction()

# The install tests: the build is installed into a prefix inside the build
# tree, then each consumer program is built against that prefix, once through
# find_package and once through pkg-config, and run.
function(mv_add_install_tests)
  # Lists travel to the script joined by commas: ctest would split them.
  get_property(libraries GLOBAL PROPERTY MV_INSTALLED_LIBRARIES)
  get_property(headers GLOBAL PROPERTY MV_INSTALLED_HEADERS)
  list(JOIN libraries "," libraries)
  list(JOIN headers "," headers)
  set(script ${PROJECT_SOURCE_DIR}/cmake/MvInstallTest.cmake)
  set(arguments
    -DMV_BUILD_DIR=${PROJECT_BINARY_DIR}
    -DMV_WORK_DIR=${PROJECT_BINARY_DIR}/install-test
    -DMV_LIBDIR=${CMAKE_INSTALL_LIBDIR}
    -DMV_INCLUDEDIR=${MV_INSTALL_INCLUDEDIR}
    "-DMV_LIBRARIES=${libraries}"
    "-DMV_HEADERS=${headers}"
    -DMV_CONSUMER_PROJECT=${PROJECT_SOURCE_DIR}/cmake/consumer
    "-DMV_GENERATOR=${CMAKE_GENERATOR}"
    -DMV_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
    -DMV_C_COMPILER=${CMAKE_C_COMPILER}
    "-DMV_SANITIZE=${MV_SANITIZE}")
  # The link flags that find the sanitizers' shared run time, if the
  # compiler needs them (clang); joined by commas like the lists above.
  list(JOIN MV_SANITIZER_RUNTIME_FLAGS "," runtime_flags)
  list(APPEND arguments "-DMV_SANITIZER_RUNTIME_FLAGS=${runtime_flags}")
  add_test(NAME InstallTree COMMAND ${CMAKE_COMMAND} -DMV_MODE=install ${arguments} -P ${script})
  set_tests_properties(InstallTree PROPERTIES LABELS install FIXTURES_SETUP MvInstalledTree)
  mv_add_install_consumer(MvMeasStd ${PROJECT_SOURCE_DIR}/examples/mv_example_measure.c)
  get_property(consumers GLOBAL PROPERTY MV_INSTALL_CONSUMERS)
  foreach(consumer IN LISTS consumers)
    string(REPLACE "|" ";" parts "${consumer}")
    list(GET parts 0 library)
    list(GET parts 1 source)
    set(consumer_arguments ${arguments} -DMV_CONSUMER=${source} -DMV_CONSUMER_LIBRARY=${library})
    set(suffix ${library})
    add_test(NAME InstallConsumerFindPackage${suffix}
      COMMAND ${CMAKE_COMMAND} -DMV_MODE=find_package ${consumer_arguments} -P ${script})
    add_test(NAME InstallConsumerPkgConfig${suffix}
      COMMAND ${CMAKE_COMMAND} -DMV_MODE=pkg-config ${consumer_arguments} -P ${script})
    set_tests_properties(InstallConsumerFindPackage${suffix} InstallConsumerPkgConfig${suffix} PROPERTIES
      LABELS install FIXTURES_REQUIRED MvInstalledTree)
  endforeach()
endfunction()
