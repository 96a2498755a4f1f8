#pragma once

#include <cstdint>
#include <string>

// Base of every calibrated value.
class TRcCalibratorValueA
{
public:
    // "Not calibrated" for 0, else the C library's time text without its
    // line feed.
    static std::string GetTimeString(const int32_t& t);
};
