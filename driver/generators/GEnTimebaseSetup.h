#pragma once

#include <cstdint>

// The instrument-wide generator setup; for now its output mode
// ("OutputMode": 0 standard functions, 1 arbitrary waveform, 501 FPGA
// generation), its reference clock ("RefClockSource": 0 internal, 1
// external reference, 101 RTSI clock, 501 external clock, 502 start/stop
// clock) with the external clock's frequency ("ExtClockFrequency"), the
// FPGA generation mode ("FpgaMode") and the arbitrary waveform size
// ("ArbWaveformSize").
class GEnTimebaseSetup
{
public:
    static constexpr int32_t OutputStandard = 0;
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

    double GetExtClockFrequency() const { return m_extClockFrequency; }
    void SetExtClockFrequency(double frequency) { m_extClockFrequency = frequency; }
    int32_t GetFpgaMode() const { return m_fpgaMode; }
    void SetFpgaMode(int32_t mode) { m_fpgaMode = mode; }
    int32_t GetArbWaveformSize() const { return m_arbWaveformSize; }
    void SetArbWaveformSize(int32_t size) { m_arbWaveformSize = size; }

    // The sample clock in Hz: the external clock's frequency when the
    // reference is the external or start/stop clock, else 1 GHz.
    double GetFrequencySamples() const;

private:
    int32_t m_outputMode = 0;
    double m_extClockFrequency = 500e6;
    int32_t m_fpgaMode = 0;
    int32_t m_arbWaveformSize = 24;
    int32_t m_refClockSource = RefClkInternal;
};
