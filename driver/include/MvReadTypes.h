/* The codes and records of a digitizer read request: the sample type of the
 * data and how the segments are laid out in the caller's array (both travel
 * as 32-bit integers), the read flags, the request itself and the
 * descriptors a read returns. */
#pragma once

#include "MvVisaTypes.h"

/* Sample type of the returned data. Any other value counts 8 bytes per
 * sample in size computations and is refused by the board. */
typedef ViInt32 MvReadType;
enum
{
    ReadInt8 = 0,
    ReadInt16 = 1,
    ReadInt32 = 2, /* averaged data */
    ReadReal64 = 3 /* samples converted to volts */
};

/* How the segments are returned. Modes 2 to 10 are those of the averager
 * family's reader. */
typedef ViInt32 MvReadDataMode;
enum
{
    ReadModeStdW = 0, /* one segment in time order */
    ReadModeSeqW = 1, /* consecutive segments, each in time order, at a fixed stride */
    ReadModeAvgW = 2,
    ReadModeGateW = 3,
    ReadModePeak = 4,
    ReadModeShAvgW = 5,
    ReadModeSShAvgW = 6,
    ReadModeSSRW = 7,
    ReadModeZsW = 8,
    ReadModeHistogram = 9,
    ReadModePeakPic = 10,
    ReadModeSeqRawW = 11 /* the memory image of all segments, left circular */
};

/* Read flags: bits of the flags word of MvReadParameters. The bit 0x10 is
 * accepted and handed to the board readers unchanged; any other bit clears
 * the whole word with a warning. */
enum
{
    MvIgnoreTDC = 0x1,
    MvIgnoreLookUp = 0x2,
    MvSkipCircular2Linear = 0x8 /* leave sequences in memory order */
};

/* The records below are caller-owned memory in native byte order without
 * gaps: callers state array sizes in bytes, so their sizes are part of the
 * interface and are checked at compile time at the end of this header. */

/* One read request, fifteen 32-bit words. */
typedef struct MvReadParameters
{
    MvReadType dataType;
    MvReadDataMode readMode;
    ViInt32 firstSegment;
    ViInt32 nbrSegments;
    ViInt32 firstSample;
    ViInt32 nbrSamplesPerSeg;
    ViInt32 segmentOffset;    /* stride between segments in the data array, in samples */
    ViInt32 dataArraySize;    /* bytes */
    ViInt32 segDescArraySize; /* bytes */
    ViUInt32 flags;
    ViInt32 reserved[5];
} MvReadParameters;

/* What a read returned. volts = raw x vGain - vOffset. */
typedef struct MvDataDescriptor
{
    ViInt32 nbrReturnedSamples;
    ViInt32 indexFirstPoint; /* in samples from the start of the data array */
    ViReal64 sampInterval;
    ViReal64 vGain;
    ViReal64 vOffset;
    ViInt32 nbrReturnedSegments;
    ViInt32 nbrAveragedWaveforms;
    ViInt32 nbrActualTriggersLo;
    ViInt32 nbrActualTriggersHi;
    ViUInt32 familyWords[4];
} MvDataDescriptor;

/* One segment of ReadModeStdW and ReadModeSeqW reads. */
typedef struct MvSegmentDescriptor
{
    ViReal64 horPos; /* trigger time relative to the first returned sample, seconds */
    ViUInt32 timeStampLo;
    ViUInt32 timeStampHi;
} MvSegmentDescriptor;

/* One segment of a ReadModeSeqRawW read. Records follow each other every 28
 * bytes, so from the second record on horPos is not aligned to 8 bytes:
 * copy the record out before using its double. */
#pragma pack(push, 4)
typedef struct MvSegmentDescriptorRaw
{
    ViReal64 horPos;
    ViUInt32 timeStampLo;
    ViUInt32 timeStampHi;
    ViInt32 indexFirstPoint;   /* the segment's first sample within its part of the image */
    ViInt32 actualSegmentSize; /* samples of the segment's image, pad included */
    ViInt32 reserved;
} MvSegmentDescriptorRaw;
#pragma pack(pop)

/* One segment of the averaged reads of the averager family. */
typedef struct MvSegmentDescriptorAvg
{
    ViReal64 horPos;
    ViUInt32 timeStampLo;
    ViUInt32 timeStampHi;
    ViInt32 nbrAveragedInSeg;
    ViInt32 reserved1[3];
    ViUInt32 avgSegmentInfo;
    ViInt32 reserved2;
} MvSegmentDescriptorAvg;

/* C99 has no static assertion: an array of negative size stops the build. */
typedef char MvReadParametersSizeCheck[sizeof(MvReadParameters) == 60 ? 1 : -1];
typedef char MvDataDescriptorSizeCheck[sizeof(MvDataDescriptor) == 64 ? 1 : -1];
typedef char MvSegmentDescriptorSizeCheck[sizeof(MvSegmentDescriptor) == 16 ? 1 : -1];
typedef char MvSegmentDescriptorRawSizeCheck[sizeof(MvSegmentDescriptorRaw) == 28 ? 1 : -1];
typedef char MvSegmentDescriptorAvgSizeCheck[sizeof(MvSegmentDescriptorAvg) == 40 ? 1 : -1];
