#include "MvDrvReadMemory.h"

#include <algorithm>

#include "MvStatusCodes.h"
#include "TRcTbSetup.h"

MvDrvReadMemory::MvDrvReadMemory(const TRcTbSetup& timebase)
    : m_segments(timebase.GetMemSegments(UTlVar::Status::Saved)),
      m_samples(timebase.GetMemSamples(UTlVar::Status::Saved))
{}

DDrStatus MvDrvReadMemory::WformTests(int32_t segment, int32_t firstSample, int32_t nbrSamples) const
{
    if (segment < 0 || segment >= m_segments) {
        return VI_ERROR_PARAMETER3;
    }
    if (firstSample < 0 || firstSample >= m_samples) {
        return VI_ERROR_PARAMETER4;
    }
    if (nbrSamples < 1) {
        return VI_ERROR_PARAMETER5;
    }
    return DDrStatus();
}

int32_t MvDrvReadMemory::SamplesAfter(int32_t firstSample, int32_t nbrSamples) const
{
    return std::min(nbrSamples, m_samples - firstSample);
}
