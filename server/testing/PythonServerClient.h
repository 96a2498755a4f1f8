#pragma once

#include <QString>

// The start of a script for a client of Python's standard library:
// `connect(port)` opens the TCP connection to the server on loopback,
// `frame(kind, body, word2)` sends a frame and gives the reply's kind, second
// word and body, `command(function, *params)` sends a request and gives the
// reply's text. The script given follows it.
QString PythonServerClient(const char* script);
