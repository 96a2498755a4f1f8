#pragma once

#include <cstdint>

#include "DDrStatus.h"

class TRcTbSetup;

// The acquisition memory of a digitizer's user setup as its readers see it
// (segments and samples per segment), for the tests of the older waveform
// functions.
class MvDrvReadMemory
{
public:
    explicit MvDrvReadMemory(const TRcTbSetup& timebase);

    int32_t GetSegments() const { return m_segments; }
    int32_t GetSamples() const { return m_samples; }

    // The segment (position 3), the first sample (4) and the number of
    // samples (5) of one waveform.
    DDrStatus WformTests(int32_t segment, int32_t firstSample, int32_t nbrSamples) const;
    // The samples read: those asked for, at most those after the first.
    int32_t SamplesAfter(int32_t firstSample, int32_t nbrSamples) const;

private:
    int32_t m_segments;
    int32_t m_samples;
};
