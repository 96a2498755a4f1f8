#pragma once

#include <cstdint>

// One calibration entry of a generator channel: the offset and gain codes
// of one full scale at one calibration rate.
class AWgChannelCal
{
public:
    static constexpr int32_t InitialCode = 128;

    virtual ~AWgChannelCal();

    int32_t offsetCode = InitialCode;
    int32_t gainCode = InitialCode;
};
