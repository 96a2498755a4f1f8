/* The time-to-digital converter functions (prefix MorvnT3_): the records of
 * a read. One layout on every 64-bit host: the address first, then seven
 * 32-bit fields, 40 bytes in all. */
#pragma once

#include "MvExport.h"
#include "MvVisaTypes.h"

MV_BEGIN_C_DECLS

/* The caller's read request, only read by the driver. dataType: 2 32-bit
 * integer times, 3 64-bit real times (4 accepted by the integer read for
 * reads without conversion); readMode: 0 standard times, 1 time-of-flight
 * hits, 30 standard mode without conversion, 31 calibration-mode samples.
 * reserved1 is only logged; the others are not read. */
typedef struct
{
    ViAddr dataArray;
    ViUInt32 dataSizeInBytes;
    ViInt32 reserved1;
    ViInt32 dataType;
    ViInt32 readMode;
    ViInt32 reserved2;
    ViInt32 reserved3;
    ViInt32 reserved4;
} MvT3ReadParameters;

/* What a read returned: the values begin at dataPtr (dataArray rounded up to
 * a multiple of 4); valueType: 0 64-bit real times in seconds, 1 32-bit
 * integer times in 50 ps, 3 raw hits, 0x8000 raw samples, 0x8001 raw ramps,
 * 0x8002 raw sines. The reserved fields are never written. */
typedef struct
{
    ViAddr dataPtr;
    ViInt32 nbrValues;
    ViInt32 valueSize;
    ViInt32 valueType;
    ViUInt32 readFlags;
    ViInt32 reserved1;
    ViInt32 reserved2;
    ViInt32 reserved3;
} MvT3DataDescriptor;

MV_END_C_DECLS
