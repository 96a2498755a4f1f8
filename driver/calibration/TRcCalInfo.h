#pragma once

#include "TRcCalStatus.h"

#include <cstdint>

class DDrStatus;
class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;

// When and under which conditions one calibrated point was measured.
class TRcCalInfo
{
public:
    // The record's size in a calibration file.
    static constexpr uint32_t EncodedSize = 14;

    int32_t time = 0;       // seconds since 1970-01-01 UTC, low 32 bits (see Seconds)
    float boardTemp = 0.0f; // degrees Celsius, 0 for none
    int8_t iterNb = 0;
    int16_t intChan = -2; // -2 for none
    int8_t nbr = -1;      // -1 for none
    TRcCalStatus status;

    // The seconds since 1970-01-01 UTC of a record's time. The file keeps 32
    // bits, read unsigned: a calibration from 2038-01-19 03:14:08 UTC on
    // (until 2106) comes after the ones before it, not in 1901.
    static int64_t Seconds(int32_t time) { return static_cast<uint32_t>(time); }

    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& out) const;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& in);
};
