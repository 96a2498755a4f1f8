#pragma once

// Keeps the binary that holds the server's code loaded until the process
// ends: the client library, whose host may unload it (dlclose) while the
// server it made lives on. Nothing to do for a program that links the
// server's static libraries.
void IS_KeepServerBinaryLoaded();
