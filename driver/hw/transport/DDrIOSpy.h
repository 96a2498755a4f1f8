#pragma once

#include <cstdint>

// Writes one kernel request to the I/O-control log category. The request
// carries the device number in bits 16 to 27; the lengths are in bytes. Each
// read command of a list shows the next output word, one per command whatever
// its count, so after a read of several words the values shown drift from
// the commands that read them. Only words the blocks hold are read: a read
// command past the end of the output is logged without its value. Returns the command count of a read-write
// list (bounded by the input), 0 for other requests.
int32_t DDrIOSpy(int32_t request, const int32_t* in, uint32_t inLength, const int32_t* out,
                 uint32_t outLength);
