/* The waveform metadata record of the client library's waveform handles:
 * 480 bytes, the layout of the trace metadata block of the trace replies.
 * The library fills it field by field from that block. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
struct IC_DataDescriptor
#else
typedef struct IC_DataDescriptor
#endif
{
    int32_t reserved0;
    int32_t lastMvNum;
    int32_t numSegments;
    int32_t numSamples;
    /* 1, 2, 4 or 8. */
    int32_t bytesPerSample;
    int32_t reserved20;
    double sampFreq;
    double triggerDelay;
    double timeOffset;
    double time2ndOffset;
    double time3rdOffset;
    double gain;
    double offset;
    double attenuation;
    double scaleFactor;
    double scale2ndFactor;
    double scaleOffset;
    double minValue;
    double maxValue;
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t millisecond;
    /* Zero-terminated 8-bit texts. */
    char unit[64];
    char model[64];
    char instrumentName[64];
    char channelName[64];
    char runMode[64];
    int32_t reserved476;
#ifdef __cplusplus
};
#else
} IC_DataDescriptor;
#endif
