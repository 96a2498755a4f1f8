#pragma once

#include <cstdint>

// The setup of one generator channel; for now the settings the memory
// controller's generator control reads: interpolation ("chInterpolated"),
// output enable ("chOutputEnabled"), operation mode ("chOperationMode") and
// the arbitrary-waveform handle ("chArbWaveformHandle").
class GEnChannelSetup
{
public:
    bool GetInterpolated() const { return m_interpolated; }
    bool GetOutputEnabled() const { return m_outputEnabled; }
    int32_t GetOperationMode() const { return m_operationMode; }
    int32_t GetArbWaveformHandle() const { return m_arbWaveformHandle; }
    void SetInterpolated(bool interpolated) { m_interpolated = interpolated; }
    void SetOutputEnabled(bool enabled) { m_outputEnabled = enabled; }
    void SetOperationMode(int32_t mode) { m_operationMode = mode; }
    void SetArbWaveformHandle(int32_t handle) { m_arbWaveformHandle = handle; }

private:
    bool m_interpolated = false;
    bool m_outputEnabled = false;
    int32_t m_operationMode = 0;
    int32_t m_arbWaveformHandle = 0;
};
