#pragma once

#include <QString>

// The folder of the binary that holds the server's code: the client
// library, or the program that links the server's static libraries. The
// outside libraries the server loads by name are sought there first. Empty
// when that folder is not known for sure: the system's search then finds
// them alone.
QString IS_ServerBinaryFolder();
