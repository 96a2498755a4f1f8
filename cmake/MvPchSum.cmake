# cmake -DCOMPILER=<c++ compiler> -DINCLUDES=<folders> -DDEFINES=<macros>
#       -DHEADER=<precompiled header's source> -DPCH=<precompiled header>
#       -P MvPchSum.cmake
# Writes <PCH>.sum, which the compiler cache hashes in place of the
# precompiled header (pch_external_checksum): the sum of the text the header
# preprocesses to, which is the same in every clone, while the precompiled
# header names the folder it was built in. The options that shape the
# header are on every command line that uses it, which the cache hashes.
cmake_policy(SET CMP0007 NEW)
# The compiler's own folders stay out: named again, they would change the
# order its headers find each other in.
list(FILTER INCLUDES EXCLUDE REGEX "^/usr(/local)?/include/?$")
list(FILTER DEFINES EXCLUDE REGEX "^$")
set(arguments -std=c++20 -w)
foreach(folder IN LISTS INCLUDES)
  list(APPEND arguments -isystem ${folder})
endforeach()
foreach(macro IN LISTS DEFINES)
  list(APPEND arguments -D${macro})
endforeach()
execute_process(COMMAND ${COMPILER} ${arguments} -E -P -x c++-header ${HEADER}
  OUTPUT_VARIABLE text RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot preprocess ${HEADER}")
endif()
string(SHA256 sum "${text}")
file(WRITE ${PCH}.sum "${sum}\n")
