/* One segment of a waveform as the client library's waveform handles give
 * it: 24 bytes, the layout of a segment entry of the trace replies, filled
 * field by field from it. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
struct IC_SegmentDescriptor
#else
typedef struct IC_SegmentDescriptor
#endif
{
    int32_t segmentIndex;
    int32_t byteCount;
    /* The horizontal position of the segment's trigger, seconds. */
    double horPos;
    /* The trigger time stamp in picoseconds. */
    uint32_t timeStampLo;
    uint32_t timeStampHi;
#ifdef __cplusplus
};
#else
} IC_SegmentDescriptor;
#endif
