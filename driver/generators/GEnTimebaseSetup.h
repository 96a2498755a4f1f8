#pragma once

#include <cstdint>

// The instrument-wide generator setup; for now its output mode
// ("OutputMode": 0 standard functions, 1 arbitrary waveform, 501 FPGA
// generation) and its reference clock ("RefClockSource": 0 internal, 1
// external reference, 101 RTSI clock, 501 external clock, 502 start/stop
// clock).
class GEnTimebaseSetup
{
public:
    static constexpr int32_t OutputArbitrary = 1;
    static constexpr int32_t OutputFpga = 501;

    static constexpr int32_t RefClkInternal = 0;
    static constexpr int32_t RefClkExternal = 1;
    static constexpr int32_t RefClkRtsi = 101;
    static constexpr int32_t RefClkExternalClock = 501;
    static constexpr int32_t RefClkStartStopClock = 502;

    int32_t GetOutputMode() const { return m_outputMode; }
    void SetOutputMode(int32_t mode) { m_outputMode = mode; }

    int32_t GetRefClockSource() const { return m_refClockSource; }
    // A value out of the list is refused and the source kept.
    bool SetRefClockSource(int32_t source);

private:
    int32_t m_outputMode = 0;
    int32_t m_refClockSource = RefClkInternal;
};
