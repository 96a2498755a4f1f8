/* The codes of a digitizer read request that choose what comes back: the
 * sample type of the data and how the segments are laid out in the caller's
 * array. Both travel as 32-bit integers. */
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
