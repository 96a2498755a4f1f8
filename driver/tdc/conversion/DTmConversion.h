#pragma once

#include "DDrStatus.h"
#include "MvDrvT3.h"

class DTmCaliberSine;
struct DTmSine;
struct DTmParametersTDC;
struct UTlFittedSine;

// The conversions of a read's raw events (13 records each: the common
// channel, then timing channels 1 to 12) into the 12 stop times of each
// event, measured from the common channel, in place in the caller's buffer
// and in one forward pass. Each event's values are written at the start of
// its output slot in reverse timing order (channel 12 first). The descriptor
// says what the buffer then holds; a buffer of fewer than 13 records gives
// no values and stays as it is. The buffer need only be 4-byte aligned:
// records and values are moved as bytes.
class DTmConversion
{
public:
    static constexpr int32_t RecordsPerEvent = 13;
    static constexpr int32_t ValuesPerEvent = 12;
    static constexpr int32_t InvalidInt32 = 0;
    static constexpr double InvalidReal64 = 1e10;

    // Ramps into times in 50 ps units; a time that does not fit 32 bits keeps
    // its low 32 bits and gives MORVANE_WARN_NUMERIC_OVERFLOW.
    static DDrStatus RampsToInt32(MvT3DataDescriptor& dataDesc, const DTmParametersTDC& parameters);
    // Ramps into times in seconds.
    static DDrStatus RampsToReal64(MvT3DataDescriptor& dataDesc, const DTmParametersTDC& parameters);
    // Sines into times in seconds, each sine fitted with its channel's
    // parameters of the caliber.
    static DDrStatus SinesToReal64(MvT3DataDescriptor& dataDesc, const DTmParametersTDC& parameters,
                                   const DTmCaliberSine& caliber);
    // The fit of a sine's samples 3 to 27 (bytes 7 to 31) with the caliber's
    // parameters of a timing channel.
    static UTlFittedSine FitSine(const DTmSine& sine, const DTmCaliberSine& caliber, int32_t channel);
    // Whether a sine fit is usable for a time.
    static bool IsValid(const UTlFittedSine& fit);
};
