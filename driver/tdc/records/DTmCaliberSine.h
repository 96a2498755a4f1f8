#pragma once

#include <array>
#include <cstdint>

struct UTlFitterSineParam;

// The sine parameters of the 13 timing channels of a sine-interpolating
// converter, the starting points of its sine fits.
class DTmCaliberSine
{
public:
    static constexpr int32_t NbrTimings = 13;
    static constexpr double SamplingFrequency = 2e8;

    struct Record
    {
        double frequency;    // Hz
        double amplitude;    // sample codes
        double offset;       // sample codes
        double attenuation;  // damping of the recorded sine
        double discriminant; // radians: a fitted phase below it is raised by 2 pi
    };

    DTmCaliberSine(double frequency, double amplitude, double offset, double attenuation);

    // Fills a fit's starting point from record t; a null record or a timing
    // outside 0-12 changes nothing.
    void GetFitterParam(int32_t t, UTlFitterSineParam* param) const;

    std::array<Record, NbrTimings> records;
};

// Byte by byte over the 13 records.
bool operator==(const DTmCaliberSine& a, const DTmCaliberSine& b);
