#pragma once

#include <cstdint>
#include <string>

// The ini file's D-port words of the memory controllers' readout and of its
// end: the read's setting, the flush and the idle setting. The words are
// one set for the whole process, read when a controller is made.
std::string TestTor866PortWords(int32_t read, int32_t flush, int32_t idle);
