#pragma once

// The name under which the run-time linker loaded the binary that holds the
// server's code: the client library's, empty for the program that links the
// server's static libraries, null when it cannot be told.
const char* IS_ServerBinaryName();
