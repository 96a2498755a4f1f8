# Compiler settings and helper functions shared by every deliverable.

find_program(MV_CCACHE ccache)
if(MV_CCACHE)
  # The base directory makes cached objects reusable from a fresh clone in
  # another folder; hashing the working directory would defeat that. The
  # precompiled headers (below) are hashed by their sums, and nothing
  # compiled reads __DATE__ or __TIME__.
  set(MV_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_PCH_EXTSUM=1 ${MV_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${MV_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${MV_LAUNCHER})
endif()

# GNU ld spends most of a test executable's link on the sanitizers' data and
# its relocations; lld links the same objects three to four times faster.
# scripts/setup installs it; without it the compiler's default linker serves.
# GCC's link-time optimisation writes objects of GCC's own intermediate code,
# which lld cannot read: it links them as if empty, into shared libraries
# without a function and programs without main. Such builds keep the
# compiler's default linker, which loads GCC's plugin.
find_program(MV_LLD ld.lld)
set(mv_gcc_lto OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND (CMAKE_INTERPROCEDURAL_OPTIMIZATION OR
   "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "(^| )-flto"))
  set(mv_gcc_lto ON)
endif()
if(MV_LLD AND NOT mv_gcc_lto)
  add_link_options(-fuse-ld=lld -Wl,--threads=1)
endif()

# Nothing compiled may depend on where the checkout lies: __FILE__, which
# every GoogleTest assertion and the driver's asserts carry, is written
# relative to the source root, so every clone compiles the same text and hits
# the same cache entries.
add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)

# Multiplies and adds are never fused into one instruction: a loop built for
# several processors (some of which have fused multiply-adds) gives the same
# values on each.
add_compile_options(-ffp-contract=off)

add_compile_options(-Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # The dev and tsan builds compile with clang, the release build with GCC.
  # Four of clang's warnings that GCC does not give are about style the
  # code keeps: a class declared ahead as a struct (or the reverse), a
  # member function that hides a base's overloads of its name, a member kept
  # for a layout or a later use, and "&" or "|" between truth values where
  # every operand is to be evaluated. And the C++ library of GCC 12
  # calls a deprecated function of its own inside std::stable_sort, which
  # clang reports at every sort; GCC still reports the package's own uses of
  # deprecated declarations.
  add_compile_options(-Wno-mismatched-tags -Wno-overloaded-virtual -Wno-unused-private-field
    -Wno-bitwise-instead-of-logical -Wno-deprecated-declarations)
endif()
if(MV_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()

# MV_SANITIZE names the sanitizers as -fsanitize takes them
# ("address,undefined", "thread"); a failed undefined-behaviour check stops
# the program like the other sanitizers do. With "undefined" the conversion
# of a floating value that its integer type cannot hold (not a number, an
# infinity, out of range) is checked too: clang counts it as undefined
# behaviour, GCC asks for it apart.
string(TOUPPER "${MV_SANITIZE}" sanitize_upper)
if(sanitize_upper MATCHES "^(ON|YES|TRUE|Y|1)$")
  message(FATAL_ERROR "MV_SANITIZE takes the sanitizers' names (address,undefined or thread), not '${MV_SANITIZE}'")
endif()
set(MV_SANITIZER_RUNTIME_FLAGS)
# The link option of the installed shared libraries that refuses a symbol
# nothing they link defines; none under clang's ThreadSanitizer, whose run
# time the programs bring (below).
set(MV_NO_UNDEFINED -Wl,--no-undefined)
set(MV_TSAN_SHARED_RUNTIME_FLAGS)
if(MV_SANITIZE)
  set(MV_SANITIZER_FLAGS -fsanitize=${MV_SANITIZE} -fno-omit-frame-pointer)
  if(MV_SANITIZE MATCHES "undefined")
    list(APPEND MV_SANITIZER_FLAGS -fsanitize=float-cast-overflow
      -fno-sanitize-recover=undefined,float-cast-overflow)
  endif()
  add_compile_options(${MV_SANITIZER_FLAGS})
  add_link_options(-fsanitize=${MV_SANITIZE})
  # GCC links every program and library against the sanitizers' shared run
  # times; clang by default puts a static copy into each program and none
  # into a shared library, whose links then fail on the run time's symbols
  # (MV_NO_UNDEFINED). With clang, everything takes the shared run time
  # too, found through the program's run path; but ThreadSanitizer's lacks
  # the operator new and delete of its static one, so an allocation Qt
  # makes (the event carrying a queued signal's arguments) would reach
  # malloc through the C++ library, whose calls the suppressions do not
  # ignore, and every queued signal would show as a race. Under clang's
  # ThreadSanitizer each program takes the static run time and exports it,
  # and the shared libraries find its symbols there when they are loaded;
  # only a test that replaces operator new (mv_keep_replaced_new) takes the
  # shared one.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
      OUTPUT_VARIABLE mv_sanitizer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(mv_sanitizer_runtime_dir "${mv_sanitizer_runtime}" DIRECTORY)
    set(mv_shared_runtime_flags -shared-libsan -Xlinker -rpath -Xlinker ${mv_sanitizer_runtime_dir})
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND MV_SANITIZE MATCHES "thread")
    set(MV_NO_UNDEFINED)
    set(MV_TSAN_SHARED_RUNTIME_FLAGS ${mv_shared_runtime_flags})
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # No commas: the install tests receive these flags joined by commas.
    set(MV_SANITIZER_RUNTIME_FLAGS ${mv_shared_runtime_flags})
    add_link_options(${MV_SANITIZER_RUNTIME_FLAGS})
    # Clang's AddressSanitizer also moves locals to the heap to catch their
    # use after their function returned, a check GCC's leaves off unless
    # asked for at run time; it cost the tests up to a sixth of their time.
    if(MV_SANITIZE MATCHES "address")
      add_compile_options(-fsanitize-address-use-after-return=never)
    endif()
  endif()
  # Under AddressSanitizer and UndefinedBehaviorSanitizer the programs (tests,
  # benchmarks run once, tools) are linked at a fixed address: as
  # position-independent executables their check data needs millions of
  # load-time relocations, a quarter of each link. The shared libraries stay
  # position-independent.
  if(MV_SANITIZE MATCHES "address|undefined")
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -no-pie")
  endif()
endif()

if(MV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # Qt's test library defines the test's source and build folders in every
  # file that links it (for QFINDTESTDATA, which no test uses): such a
  # compile depends on where the checkout lies, and a second clone misses
  # the compiler cache for it. Found here, its targets serve every folder.
  find_package(Qt6 REQUIRED COMPONENTS Core Test)
  get_target_property(mv_qt_test_macros Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER mv_qt_test_macros EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${mv_qt_test_macros}")
endif()

# Under clang the libraries, test executables and benchmark programs compile
# against precompiled headers of the C++ library (with GoogleTest for the
# tests, Google Benchmark for the benchmarks, and Qt's core classes where a
# target links Qt): parsing those headers took a third of the test batches'
# compile time. Each header is built once, with every option its users
# share (position-independent code, which Qt asks for, is given to the
# programs too); none of them defines a macro those headers read. The
# compiler cache hashes a sum of the text a header preprocesses to in place
# of the precompiled header, which names the folder it was built in, so
# that a second clone still hits; the precompiled headers themselves are
# built outside the cache, which would otherwise hand a clone another
# clone's. GCC's precompiled headers saved nothing over the unity batches,
# so GCC builds do without.
set(MV_CLANG_PCH OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(MV_CLANG_PCH ON)
endif()
# The thread-checked build compiles the libraries with their own includes
# alone: with the headers in every file, a source that uses a standard
# header it does not include would compile in every checking build and
# fail only in the release build.
set(MV_LIBRARY_PCH ${MV_CLANG_PCH})
if(MV_SANITIZE MATCHES "thread")
  set(MV_LIBRARY_PCH OFF)
endif()
set(MV_PCH_STD_HEADERS <vector> <string> <memory> <cstdint> <algorithm> <cstring> <functional>
  <array> <cmath> <thread> <atomic> <cstdio> <optional> <cstdlib> <map> <random> <limits>
  <utility> <fstream> <filesystem> <chrono> <sstream> <set> <iterator> <mutex>)
set(MV_PCH_QT_HEADERS <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile>
  <QFileInfo> <QList> <QObject> <QRegularExpression> <QSettings> <QString> <QStringList>
  <QTemporaryDir> <QThread> <QTimer> <QVariant>)

# The environment of tests under AddressSanitizer: leaks fail them, except
# those the suppressions file lists (in libraries the package calls).
set(MV_LEAK_CHECK_ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1"
    "LSAN_OPTIONS=suppressions='${CMAKE_SOURCE_DIR}/scripts/lsan.supp'")

# mv_pch(<name> HEADERS <header>... [LIBRARIES <lib>...]): a precompiled
# header of the headers, which the targets given it by mv_use_pch include.
function(mv_pch name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBRARIES" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "")
  add_library(${name} OBJECT ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF CXX_COMPILER_LAUNCHER "" MV_NO_PCH ON)
  target_compile_options(${name} PRIVATE -fPIC -Xclang -fno-pch-timestamp)
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${name}.dir)
  add_custom_command(OUTPUT ${folder}/cmake_pch.hxx.pch.sum
    COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER}
      "-DINCLUDES=$<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>"
      "-DDEFINES=$<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>"
      -DHEADER=${folder}/cmake_pch.hxx -DPCH=${folder}/cmake_pch.hxx.pch
      -P ${CMAKE_SOURCE_DIR}/cmake/MvPchSum.cmake
    DEPENDS ${folder}/cmake_pch.hxx.pch ${CMAKE_SOURCE_DIR}/cmake/MvPchSum.cmake VERBATIM)
  add_custom_target(${name}Sum DEPENDS ${folder}/cmake_pch.hxx.pch.sum)
  add_dependencies(${name}Sum ${name})
  set_property(GLOBAL PROPERTY MV_PCH_FILE_${name} ${folder}/cmake_pch.hxx.pch)
endfunction()

# mv_use_pch(<target> <pch>): the target's C++ files include the precompiled
# header made by mv_pch(<pch>). The option and its file stay one group; the
# file is quoted in it, since the group is split like a shell's words and a
# checkout may lie in a folder whose name has a space.
function(mv_use_pch target pch)
  get_property(file GLOBAL PROPERTY MV_PCH_FILE_${pch})
  target_compile_options(${target} PRIVATE -fPIC "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include-pch \"${file}\">")
  add_dependencies(${target} ${pch}Sum)
endfunction()

if(MV_CLANG_PCH)
  find_package(Qt6 REQUIRED COMPONENTS Core)
  if(MV_LIBRARY_PCH)
    mv_pch(MvPch HEADERS ${MV_PCH_STD_HEADERS})
    mv_pch(MvPchQt HEADERS ${MV_PCH_STD_HEADERS} ${MV_PCH_QT_HEADERS} LIBRARIES Qt6::Core)
  endif()
  if(MV_BUILD_TESTS)
    mv_pch(MvTestPch HEADERS <gtest/gtest.h> ${MV_PCH_STD_HEADERS} LIBRARIES GTest::gtest)
    mv_pch(MvTestPchQt HEADERS <gtest/gtest.h> ${MV_PCH_STD_HEADERS} ${MV_PCH_QT_HEADERS}
      LIBRARIES GTest::gtest Qt6::Core)
  endif()
endif()

# mv_links_qt(<result> <lib>...): whether any of the libraries, or what they
# link, is one of Qt's. A library not defined yet counts as not linking Qt.
function(mv_links_qt result)
  set(seen)
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo lib)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(lib MATCHES "^Qt6?::")
      set(${result} ON PARENT_SCOPE)
      return()
    endif()
    if(lib IN_LIST seen OR NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(imported ${lib} IMPORTED)
    if(imported)
      continue()
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${lib} ${property})
      if(libs)
        list(APPEND todo ${libs})
      endif()
    endforeach()
  endwhile()
  set(${result} OFF PARENT_SCOPE)
endfunction()

# Test files that start threads of their own; their tests are the ones
# ThreadSanitizer has to see. The test helpers that run work on a thread
# beside the test's own calls count too (a reader at another file's end,
# the guard that releases a pipe, the call held beside another): a file
# that only names them starts threads all the same.
set(MV_THREAD_START_PATTERN
  "std::(thread|jthread|async)|QThread|QtConcurrent|pthread_create|InterruptController|Watchdog|FileReadsAtTheirEnd|UnderPipeGuard|CallBeside|HeldMachineCheck|HeldChannelTest")

if(MV_BUILD_TESTS)
  # Builds the test executables of the files that start threads, and nothing
  # they do not need (scripts/test builds it under ThreadSanitizer).
  add_custom_target(threaded-tests)
endif()

# mv_relative_unity(<target> <batch size>)
# Compiles the target's sources in unity batches that include each source by
# its path from the batch, not by the absolute path CMake's own batches
# carry: a batch then reads the same in every clone whose build folder lies
# where the presets put it, so the compiler cache serves a second clone in
# direct mode, without running the preprocessor. No include path is added,
# so a folder still sees only the headers of its own level and below.
# Does nothing where unity builds are off. Sources CMake would leave out of
# its batches (generated ones, those marked SKIP_UNITY_BUILD_INCLUSION) are
# compiled on their own, as CMake compiles them. May be called from any
# folder: paths are taken from the target's own folders.
function(mv_relative_unity target batch_size)
  get_target_property(unity ${target} UNITY_BUILD)
  if(NOT unity)
    return()
  endif()
  if(NOT batch_size MATCHES "^[0-9]+$")
    # CMake's default.
    set(batch_size 8)
  elseif(batch_size EQUAL 0)
    # CMake's 0: one batch for all.
    set(batch_size 1000000)
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(folder ${binary_dir}/${target}.unity)
  set(kept)
  set(batch)
  set(index 0)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    if(NOT path MATCHES "\\.cpp$" OR NOT EXISTS ${path})
      list(APPEND kept ${source})
      continue()
    endif()
    get_source_file_property(skip ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(generated ${path} TARGET_DIRECTORY ${target} GENERATED)
    if(skip OR generated)
      list(APPEND kept ${path})
      continue()
    endif()
    file(RELATIVE_PATH relative ${folder} ${path})
    string(APPEND batch "#include \"${relative}\"\n")
    math(EXPR filled "${index} % ${batch_size} + 1")
    math(EXPR index "${index} + 1")
    if(filled EQUAL batch_size)
      math(EXPR number "${index} / ${batch_size}")
      file(CONFIGURE OUTPUT ${folder}/unity_${number}.cpp CONTENT "${batch}")
      list(APPEND kept ${folder}/unity_${number}.cpp)
      set(batch)
    endif()
  endforeach()
  if(batch)
    math(EXPR number "${index} / ${batch_size} + 1")
    file(CONFIGURE OUTPUT ${folder}/unity_${number}.cpp CONTENT "${batch}")
    list(APPEND kept ${folder}/unity_${number}.cpp)
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF SOURCES "${kept}")
endfunction()

# mv_optimise_sources(<target> <source>...)
# Compiles the named sources of <target> at -O2 in the builds that otherwise
# do not optimise (the dev and tsan presets, Debug), each on its own rather
# than in a unity batch. Meant for the simulated instruments' loops over
# every simulated hit or sample: unoptimised and under the sanitizers they
# took most of the test phases' CPU, and optimised they keep every
# sanitizer check. Paths are taken from the target's folder.
function(mv_optimise_sources target)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
  endif()
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "mv_optimise_sources: no source ${path}")
    endif()
    set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES
      COMPILE_OPTIONS -O2 SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  # An optimised file cannot take the unoptimised precompiled headers.
  set_target_properties(${target} PROPERTIES MV_NO_PCH ON)
endfunction()

# mv_tree_targets(<result> <type>...): every target of those types
# (EXECUTABLE, SHARED_LIBRARY, ...) the tree's folders define.
function(mv_tree_targets result)
  set(all)
  set(folders ${CMAKE_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${children})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type IN_LIST ARGN)
        list(APPEND all ${target})
      endif()
    endforeach()
  endwhile()
  set(${result} ${all} PARENT_SCOPE)
endfunction()

# mv_relative_unity_everywhere()
# Called once, after every folder is added: gives every other target that is
# built in unity batches (the libraries, the driver's folders, benchmarks)
# the batches of mv_relative_unity, of the batch size it has. A target whose
# moc or uic reads its sources keeps CMake's batches, since moc finds a
# class's header through the class's source.
function(mv_relative_unity_everywhere)
  mv_tree_targets(targets STATIC_LIBRARY SHARED_LIBRARY MODULE_LIBRARY OBJECT_LIBRARY EXECUTABLE)
  foreach(target IN LISTS targets)
    get_target_property(moc ${target} AUTOMOC)
    get_target_property(uic ${target} AUTOUIC)
    if(moc OR uic)
      continue()
    endif()
    get_target_property(batch_size ${target} UNITY_BUILD_BATCH_SIZE)
    mv_relative_unity(${target} "${batch_size}")
  endforeach()
endfunction()

# mv_pch_everywhere()
# Called once, after every folder is added: gives every library the
# precompiled header of the C++ library, with Qt's where the library links
# Qt. Left out are libraries whose code is built with other options than the
# headers were (default visibility, files compiled optimised) and those
# marked MV_NO_PCH (the headers themselves, the check that each installed
# header compiles alone).
function(mv_pch_everywhere)
  if(NOT MV_LIBRARY_PCH)
    return()
  endif()
  mv_tree_targets(targets STATIC_LIBRARY SHARED_LIBRARY MODULE_LIBRARY OBJECT_LIBRARY)
  foreach(target IN LISTS targets)
    get_target_property(skip ${target} MV_NO_PCH)
    get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
    get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
    if(skip OR NOT visibility STREQUAL "hidden" OR NOT pic)
      continue()
    endif()
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(NOT libraries)
      set(libraries)
    endif()
    mv_links_qt(qt ${libraries})
    if(qt)
      mv_use_pch(${target} MvPchQt)
    else()
      mv_use_pch(${target} MvPch)
    endif()
  endforeach()
endfunction()

# mv_give_runtime_folder(<test>...)
# A runtime folder of each test's own in the build tree, named by
# XDG_RUNTIME_DIR, for the programs that make a Qt application and are no
# test programs with an environment of their own (hosts, examples, a
# benchmark): where none is named Qt makes one in the temporary folder,
# and it stays there after the run. Qt takes one only with mode 0700. Call
# it after the test's environment is set, which it extends.
function(mv_give_runtime_folder)
  foreach(test IN LISTS ARGN)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/${test}.runtime)
    file(MAKE_DIRECTORY ${folder})
    file(CHMOD ${folder} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "XDG_RUNTIME_DIR=${folder}")
  endforeach()
endfunction()

# mv_write_unloading_host_home(<folder> <simulation>)
# The home folder of a host that loads a client library at run time and has
# the in-process server made under the application "MvUnloadingHost": the
# network settings keep the server on the loopback, on ports the system
# picks, so that hosts running at once do not meet, and the simulation file
# names the simulated instruments (a property text "[IS_Simulation=...]").
function(mv_write_unloading_host_home folder simulation)
  file(WRITE ${folder}/config/Vornell/Morvane.conf
    "[MvUnloadingHost]\nMvISl/Network/BindAddress=127.0.0.1\nMvISl/Network/Ports/TCP=0\n"
    "MvISl/Network/Ports/UDPBroadcast=0\n")
  file(WRITE ${folder}/MvUnloadingHost/IS_simulation.MvConfig "${simulation}")
endfunction()

# mv_add_ending_host(<name> <library> <source> <label> <simulation>)
# A C99 host of a client library that ends with exit while its thread is
# inside a call of the library, on the in-process server; its home is
# written as the unloading host's is (the shared calls are in
# client/tests).
function(mv_add_ending_host name library source label simulation)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${library} Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/client/tests)
  set_target_properties(${name} PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
  target_compile_options(${name} PRIVATE -std=c99 -pedantic -Werror)
  set(home ${CMAKE_CURRENT_BINARY_DIR}/${name}Home)
  mv_write_unloading_host_home(${home} "${simulation}")
  add_test(NAME ${name} COMMAND ${name} ${home})
  set_tests_properties(${name} PROPERTIES LABELS ${label} ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_CONFIG_HOME=${home}/config")
endfunction()

# mv_add_test_module(<name> LABELS <label>... SOURCES <file>... LIBRARIES <lib>...
#                    [SHARDS <count>])
# One GoogleTest executable per module, carrying the module's labels, so
# `ctest -L <label>` runs one subsystem. The module's test files that start
# threads (MV_THREAD_START_PATTERN) make a second executable, named with
# "ThreadedTests" for "Tests" (MvKmodThreadedTests), whose entries also carry
# the label "threaded", so that ThreadSanitizer builds and runs only those;
# files without tests (rigs, fixtures) go into both. A file that only
# instantiates shared typed cases holds tests: in both, the other executable
# would register cases it never instantiates, which GoogleTest fails. Sources are compiled in
# unity batches of MV_TEST_UNITY_BATCH_SIZE files, so no batch sets the
# critical path of a parallel build. A module whose tests take longer than a
# few seconds is run as <count> ctest entries per executable
# (<name>-<i>of<count>), each running its share of the tests through
# GoogleTest's sharding, so that no entry bounds the test phase.
function(mv_add_test_module name)
  cmake_parse_arguments(ARG "" "SHARDS" "LABELS;SOURCES;LIBRARIES" ${ARGN})
  set(plain_sources)
  set(threaded_sources)
  set(shared_sources)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(path ${source} ABSOLUTE)
    if(NOT EXISTS ${path})
      # Generator expressions (object libraries) serve every test.
      list(APPEND shared_sources ${source})
      continue()
    endif()
    file(STRINGS ${path} tests REGEX "^((TYPED_)?TEST(_F|_P)?|INSTANTIATE_[A-Z_]+)\\(" LIMIT_COUNT 1)
    file(STRINGS ${path} thread_starts REGEX "${MV_THREAD_START_PATTERN}" LIMIT_COUNT 1)
    if(NOT tests)
      list(APPEND shared_sources ${source})
    elseif(thread_starts)
      list(APPEND threaded_sources ${source})
    else()
      list(APPEND plain_sources ${source})
    endif()
  endforeach()
  set(environment "QT_QPA_PLATFORM=offscreen")
  if(MV_SANITIZE MATCHES "address")
    list(APPEND environment ${MV_LEAK_CHECK_ENVIRONMENT})
  endif()
  if(threaded_sources)
    string(REGEX REPLACE "Tests$" "" threaded_name ${name})
    string(APPEND threaded_name "ThreadedTests")
    mv_add_test_executable(${threaded_name} "${ARG_LABELS};threaded" "${environment}" "${ARG_SHARDS}"
      SOURCES ${threaded_sources} ${shared_sources} LIBRARIES ${ARG_LIBRARIES})
  endif()
  if(plain_sources)
    mv_add_test_executable(${name} "${ARG_LABELS}" "${environment}" "${ARG_SHARDS}"
      SOURCES ${plain_sources} ${shared_sources} LIBRARIES ${ARG_LIBRARIES})
  endif()
endfunction()

# mv_keep_replaced_new(<target> <source>...): under clang's ThreadSanitizer,
# the shared run time for a program with a source that replaces operator
# new (FailingAllocations.h, ArrayAllocationCeilingNew.h), since the static
# run time's own comes first in the link and would be the one called.
function(mv_keep_replaced_new target)
  if(NOT MV_TSAN_SHARED_RUNTIME_FLAGS)
    return()
  endif()
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE)
    if(EXISTS ${path})
      file(STRINGS ${path} replaces REGEX "#include \"(FailingAllocations|ArrayAllocationCeilingNew)\\.h\"" LIMIT_COUNT 1)
      if(replaces)
        target_link_options(${target} PRIVATE ${MV_TSAN_SHARED_RUNTIME_FLAGS})
        return()
      endif()
    endif()
  endforeach()
endfunction()

# mv_add_test_executable(<name> <labels> <environment> <shards> SOURCES <file>...
#                        LIBRARIES <lib>...): one test executable of a module
# and its ctest entries.
function(mv_add_test_executable name labels environment shards)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main)
  mv_relative_unity(${name} ${MV_TEST_UNITY_BATCH_SIZE})
  mv_keep_replaced_new(${name} ${ARG_SOURCES})
  # GCC 12 optimising reports overlaps, bounds and reads past the end
  # inside its own C++ library's inlined code ("literal" + std::string,
  # std::vector::insert) on paths the code never takes; the tests use those
  # forms freely, so an optimised GCC build of them would not compile at
  # all. The libraries keep the three warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${name} PRIVATE -Wno-restrict -Wno-array-bounds -Wno-stringop-overread)
  endif()
  if(MV_CLANG_PCH)
    mv_links_qt(qt ${ARG_LIBRARIES})
    if(qt)
      mv_use_pch(${name} MvTestPchQt)
    else()
      mv_use_pch(${name} MvTestPch)
    endif()
  endif()
  # ThreadSanitizer builds only what threaded-tests names: an executable a
  # module labels threaded by hand belongs there too.
  if("threaded" IN_LIST labels)
    add_dependencies(threaded-tests ${name})
  endif()
  if(NOT shards OR shards LESS_EQUAL 1)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" ENVIRONMENT "${environment}")
    return()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(test ${name}-${number}of${shards})
    add_test(NAME ${test} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${test} PROPERTIES LABELS "${labels}"
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
  endforeach()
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

# mv_add_driver_module(<folder> LEVEL <level> [LABEL <label>] [USES <folder>...]
#                      [TEST_SHARDS <count>])
# A folder of the driver library MvDrv4 (driver/core, driver/hw ...): its
# class files become an object library, and all of them together make
# MvDrvInternal (static, for tests and for the shared library). The folders
# are linked as one unit; only what each may include is restricted.
# The module's tests in <folder>/tests/*.cpp become one test executable, run
# in <count> shards (see mv_add_test_module).
function(mv_add_driver_module folder)
  cmake_parse_arguments(ARG "" "LABEL;LEVEL;TEST_SHARDS" "USES" ${ARGN})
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
  if(NOT ARG_TEST_SHARDS)
    set(ARG_TEST_SHARDS 1)
  endif()
  set_property(GLOBAL APPEND PROPERTY MV_DRIVER_TEST_MODULES "${folder}|${ARG_LABEL}|${ARG_TEST_SHARDS}")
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
# library (driver/testing/), linked only into the test executables; each
# executable also gets the tests' environment (driver/testing/environment/),
# which registers itself when the program starts and so is compiled in
# rather than taken from a library.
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
    list(GET parts 2 shards)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/tests/*.cpp)
    if(tests)
      string(REPLACE "/" "" name ${folder})
      mv_add_test_module(MvDrv${name}Tests LABELS ${label} SHARDS ${shards}
        SOURCES ${tests} ${CMAKE_CURRENT_SOURCE_DIR}/testing/environment/DriverTestEnvironment.cpp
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
    LABELS layers PASS_REGULAR_EXPRESSION "${escaped}: No such file|'${escaped}' file not found")
endfunction()
