#pragma once

#include <cstdint>

// The instrument-wide generator setup; for now its output mode
// ("OutputMode": 0 standard functions, 1 arbitrary waveform, 501 FPGA
// generation).
class GEnTimebaseSetup
{
public:
    static constexpr int32_t OutputArbitrary = 1;
    static constexpr int32_t OutputFpga = 501;

    int32_t GetOutputMode() const { return m_outputMode; }
    void SetOutputMode(int32_t mode) { m_outputMode = mode; }

private:
    int32_t m_outputMode = 0;
};
