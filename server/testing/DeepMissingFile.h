#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// A path of the given length that names no file, starting at start: the
// driver names such a file in the message of the failed load, so a deep
// one makes a message longer than most. Its folders are of 100 characters,
// which keeps every name within the system's limit for one name.
std::string DeepMissingFile(std::string start, size_t length);

// Missing files under start for a message's tests: one of each length, and
// files named beyond ASCII in the file system's bytes, which the message
// names in those bytes.
std::vector<std::string> MissingFiles(const std::string& start, std::initializer_list<size_t> lengths);

// The driver's message of a status, read into a buffer no message of a
// test outgrows, and as file names are read.
QString WholeDriverMessage(int32_t status);
