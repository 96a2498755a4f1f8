#include "GEnTimebaseSetup.h"

bool GEnTimebaseSetup::SetRefClockSource(int32_t source)
{
    for (const int32_t known :
         {RefClkInternal, RefClkExternal, RefClkRtsi, RefClkExternalClock, RefClkStartStopClock}) {
        if (source == known) {
            m_refClockSource = source;
            return true;
        }
    }
    return false;
}

double GEnTimebaseSetup::GetFrequencySamples() const
{
    constexpr double InternalSampleClock = 1e9;
    return m_refClockSource == RefClkExternalClock || m_refClockSource == RefClkStartStopClock
               ? m_extClockFrequency
               : InternalSampleClock;
}
