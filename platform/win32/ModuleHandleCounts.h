#pragma once

#include <cstddef>

// What the module functions of the stand-in have given out and not been
// given back, so that tests can show a caller that leaves a snapshot open or
// a library loaded on some way out.
namespace module_handle_counts {

// The tool-help snapshots made and not yet closed with CloseHandle.
size_t OpenSnapshots();
// The loads of the library of that name ("kernel32" or "psapi", without
// regard to case) that FreeLibrary has not undone.
long LoadsOf(const char* library);

} // namespace module_handle_counts
