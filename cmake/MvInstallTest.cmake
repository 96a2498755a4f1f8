# The install tests, run by ctest as `cmake -DMV_MODE=<mode> ... -P` (the
# arguments come from mv_add_install_tests in MvInstall.cmake):
#   install       installs the build into <work>/prefix and checks that every
#                 header, library, pkg-config file and package file is there
#   find_package  builds the consumer through the CMake package and runs it
#   pkg-config    builds the consumer through pkg-config and runs it
cmake_minimum_required(VERSION 3.25)

set(prefix ${MV_WORK_DIR}/prefix)
string(REPLACE "," ";" MV_LIBRARIES "${MV_LIBRARIES}")
string(REPLACE "," ";" MV_HEADERS "${MV_HEADERS}")
set(sanitizer_flags)
string(REPLACE "," ";" runtime_flags "${MV_SANITIZER_RUNTIME_FLAGS}")
if(MV_SANITIZE)
  set(sanitizer_flags -fsanitize=${MV_SANITIZE} -fno-omit-frame-pointer)
endif()

function(mv_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}")
  endif()
endfunction()

if(MV_MODE STREQUAL "install")
  file(REMOVE_RECURSE ${MV_WORK_DIR})
  mv_run(${CMAKE_COMMAND} --install ${MV_BUILD_DIR} --prefix ${prefix})
  set(expected
    ${MV_LIBDIR}/cmake/Morvane/MorvaneConfig.cmake
    ${MV_LIBDIR}/cmake/Morvane/MorvaneConfigVersion.cmake
    ${MV_LIBDIR}/cmake/Morvane/MorvaneTargets.cmake)
  foreach(library IN LISTS MV_LIBRARIES)
    list(APPEND expected ${MV_LIBDIR}/lib${library}.so ${MV_LIBDIR}/pkgconfig/${library}.pc)
  endforeach()
  foreach(header IN LISTS MV_HEADERS)
    list(APPEND expected ${MV_INCLUDEDIR}/${header})
  endforeach()
  foreach(file IN LISTS expected)
    if(NOT EXISTS ${prefix}/${file})
      message(SEND_ERROR "not installed: ${file}")
    endif()
  endforeach()
elseif(MV_MODE STREQUAL "find_package")
  set(build ${MV_WORK_DIR}/find_package-${MV_CONSUMER_LIBRARY})
  file(REMOVE_RECURSE ${build})
  list(JOIN sanitizer_flags " " flags)
  list(JOIN runtime_flags " " link_flags)
  mv_run(${CMAKE_COMMAND} -S ${MV_CONSUMER_PROJECT} -B ${build} -G "${MV_GENERATOR}"
    -DCMAKE_MAKE_PROGRAM=${MV_MAKE_PROGRAM} -DCMAKE_C_COMPILER=${MV_C_COMPILER} "-DCMAKE_C_FLAGS=${flags}"
    "-DCMAKE_EXE_LINKER_FLAGS=${link_flags}"
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON
    -DMV_CONSUMER=${MV_CONSUMER} -DMV_CONSUMER_LIBRARY=${MV_CONSUMER_LIBRARY})
  mv_run(${CMAKE_COMMAND} --build ${build})
  mv_run(${build}/mv_consumer)
elseif(MV_MODE STREQUAL "pkg-config")
  set(build ${MV_WORK_DIR}/pkg-config-${MV_CONSUMER_LIBRARY})
  file(REMOVE_RECURSE ${build})
  file(MAKE_DIRECTORY ${build})
  # Only the installed package's files, whatever the machine has.
  set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/${MV_LIBDIR}/pkgconfig)
  unset(ENV{PKG_CONFIG_PATH})
  execute_process(COMMAND pkg-config --cflags --libs ${MV_CONSUMER_LIBRARY}
    OUTPUT_VARIABLE package_flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND pkg-config --variable=libdir ${MV_CONSUMER_LIBRARY}
    OUTPUT_VARIABLE libdir OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  # pkg-config escapes a space or another byte a shell would take apart with
  # a backslash, in the flags and in a variable alike.
  separate_arguments(package_flags UNIX_COMMAND "${package_flags}")
  separate_arguments(libdir UNIX_COMMAND "${libdir}")
  mv_run(${MV_C_COMPILER} -std=c99 -Wall -Wextra -Werror -pedantic ${sanitizer_flags} ${runtime_flags} ${MV_CONSUMER}
    ${package_flags} -Wl,-rpath,${libdir} -o ${build}/mv_consumer)
  mv_run(${build}/mv_consumer)
else()
  message(FATAL_ERROR "unknown mode '${MV_MODE}'")
endif()
