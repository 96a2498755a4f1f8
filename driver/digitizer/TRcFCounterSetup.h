#pragma once

#include <cstdint>

// The settings of the frequency counter some digitizer modules carry; the
// trigger controls read what it measures.
class TRcFCounterSetup
{
public:
    TRcFCounterSetup(const TRcFCounterSetup&) = delete;
    TRcFCounterSetup& operator=(const TRcFCounterSetup&) = delete;
    virtual ~TRcFCounterSetup();

    // The coherent measure: 0 "Frequency", 1 "Period", 2 "TotalizeByTime",
    // 3 "TotalizeByGate".
    int32_t GetMeasureType() const { return m_measureType; }

protected:
    TRcFCounterSetup() = default;

    int32_t m_measureType = 0;
};
