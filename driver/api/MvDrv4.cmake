# libMvDrv4.so: the objects of every driver folder (the same as MvDrvInternal's),
# exporting only the C interface. The public headers that declare exported
# functions are listed here; the link exports exactly the functions they
# declare with MV_EXPORT, the symbol check compares the library with them,
# and the C99 consumer program includes every one of them.
set(MV_DRV4_API_HEADERS
  MvDrvGeneric.h
  MvDrvD1Config.h
  MvDrvD1Acquisition.h
  MvDrvD1Service.h
  MvDrvD1Processing.h
  MvDrvD1Averager.h
  MvDrvD1Trigger.h
  MvDrvA0Devices.h
  MvDrvA0Eeprom.h
  MvDrvT3.h
  MvDrvG2.h
  MvDrvG4.h
  MvVmeBridge.h
  MvVmeBoards.h
  MvDrvA0SelfTests.h)

set(MV_DRV4_HEADER_DIR ${CMAKE_CURRENT_SOURCE_DIR}/include)
set(MV_DRV4_HEADER_PATHS)
foreach(header IN LISTS MV_DRV4_API_HEADERS)
  list(APPEND MV_DRV4_HEADER_PATHS ${MV_DRV4_HEADER_DIR}/${header})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MV_DRV4_HEADER_PATHS})

# The names of the functions a header exports: every declaration starts on
# one line with MV_EXPORT and has its name and "(" on that line.
function(mv_exported_names result)
  set(names)
  foreach(header IN LISTS ARGN)
    file(STRINGS ${header} lines REGEX "^MV_EXPORT ")
    foreach(line IN LISTS lines)
      if(line MATCHES "^MV_EXPORT [^(]*[ *]([A-Za-z_][A-Za-z0-9_]*)\\(")
        list(APPEND names ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endforeach()
  set(${result} ${names} PARENT_SCOPE)
endfunction()

mv_exported_names(MV_DRV4_EXPORTS ${MV_DRV4_HEADER_PATHS})
# Exported data (the VME bridge's adapter entry points): one declaration a
# line, "MV_EXPORT extern <type> <name>;".
foreach(header IN LISTS MV_DRV4_HEADER_PATHS)
  file(STRINGS ${header} lines REGEX "^MV_EXPORT extern ")
  foreach(line IN LISTS lines)
    if(line MATCHES "^MV_EXPORT extern [^;(]*[ *]([A-Za-z_][A-Za-z0-9_]*);")
      list(APPEND MV_DRV4_EXPORTS ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()
list(JOIN MV_DRV4_EXPORTS ";\n    " export_lines)
set(MV_DRV4_VERSION_SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/MvDrv4.map)
file(CONFIGURE OUTPUT ${MV_DRV4_VERSION_SCRIPT} CONTENT "{\n  global:\n    ${export_lines};\n  local: *;\n};\n")

# The registrations at load stay in an object of their own, so a program that
# takes only some C functions from the static library does not run them.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/api/MvDrvLibrary.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

get_property(modules GLOBAL PROPERTY MV_DRIVER_MODULES)
set(objects $<TARGET_OBJECTS:MvJtagKit>)
foreach(module IN LISTS modules)
  list(APPEND objects $<TARGET_OBJECTS:${module}>)
endforeach()
add_library(MvDrv4 SHARED ${objects})
# Templates of the standard library keep default visibility; the version
# script leaves only the C interface in the dynamic symbol table.
target_link_libraries(MvDrv4 PUBLIC MvDrvHeaders PRIVATE MvFoundation)
# The library's own calls bind to its own functions: the bus and board
# functions it exports under plain names (io_vme_read32, read_data ...) may
# also be a host's own, or another library's, and a call of the driver must
# not land in them.
target_link_options(MvDrv4 PRIVATE ${MV_NO_UNDEFINED} -Wl,--version-script=${MV_DRV4_VERSION_SCRIPT}
  -Wl,-Bsymbolic-functions)
set_target_properties(MvDrv4 PROPERTIES LINK_DEPENDS ${MV_DRV4_VERSION_SCRIPT})
mv_install_library(MvDrv4)
mv_add_install_consumer(MvDrv4 ${CMAKE_CURRENT_SOURCE_DIR}/api/tests/MvDrv4Consumer.c)

if(MV_BUILD_TESTS)
  set(api_tests ${CMAKE_CURRENT_SOURCE_DIR}/api/tests)
  # The dynamic symbols are exactly the exported functions, and the library
  # needs only the C and C++ run times, maths and threads (and, in a
  # sanitizer build, the sanitizers' run times).
  list(JOIN MV_DRV4_EXPORTS "," exports)
  add_test(NAME MvDrv4Symbols COMMAND ${CMAKE_COMMAND} -DMV_LIBRARY=$<TARGET_FILE:MvDrv4> "-DMV_EXPORTS=${exports}"
    -P ${api_tests}/MvDrv4SymbolCheck.cmake)
  set_tests_properties(MvDrv4Symbols PROPERTIES LABELS api)

  # A C99 program that includes every public header and links only the
  # shared library.
  add_executable(MvDrv4ConsumerC99 ${api_tests}/MvDrv4Consumer.c)
  target_link_libraries(MvDrv4ConsumerC99 PRIVATE MvDrv4)
  set_target_properties(MvDrv4ConsumerC99 PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
  target_compile_options(MvDrv4ConsumerC99 PRIVATE -std=c99 -pedantic -Werror)
  add_test(NAME MvDrv4ConsumerC99 COMMAND MvDrv4ConsumerC99)
  set_tests_properties(MvDrv4ConsumerC99 PROPERTIES LABELS api ENVIRONMENT "${MV_LEAK_CHECK_ENVIRONMENT}")

  # A program with functions of its own named as the bus functions the
  # driver exports for board-level code, in its dynamic symbols as a
  # program linked by the GNU linker has them.
  add_executable(MvDrv4HostNames ${api_tests}/MvDrv4HostNames.c)
  target_link_libraries(MvDrv4HostNames PRIVATE MvDrv4)
  target_link_options(MvDrv4HostNames PRIVATE -rdynamic)
  add_test(NAME MvDrv4HostNames COMMAND MvDrv4HostNames)
  set_tests_properties(MvDrv4HostNames PROPERTIES LABELS api)
endif()
