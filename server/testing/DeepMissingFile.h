#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

// A path of the given length that names no file, starting at start: the
// driver names such a file in the message of the failed load, so a deep
// one makes a message longer than most. Its folders are of 100 characters,
// which keeps every name within the system's limit for one name.
std::string DeepMissingFile(std::string start, size_t length);

// The driver's message of a status, read into a buffer no message of a
// test outgrows.
QString WholeDriverMessage(int32_t status);
