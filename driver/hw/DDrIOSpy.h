#ifndef DDR_IO_SPY_H
#define DDR_IO_SPY_H

#include <cstdint>

class DDrIOLogSink;

// Writes one kernel request to the request log: its name, and for a list
// request one line per operation with the words it read. The request carries
// the device number in bits 16-27, under which the lines are filed. Returns
// the number of operations of a list request, 0 for any other request.
int32_t DDrIOSpy(uint32_t request, const void* in, uint32_t inLength, const void* out, uint32_t outLength,
                 DDrIOLogSink& log);

#endif
