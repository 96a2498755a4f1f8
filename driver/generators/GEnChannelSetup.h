#pragma once

#include "UTlSetupBase.h"

#include <cstdint>

class TRcChanDesc;
class UTlAttrList;

// The setup of one generator channel; for now the settings the channel's
// parts read: interpolation ("chInterpolated"), output enable
// ("chOutputEnabled"), operation mode ("chOperationMode"), the
// arbitrary-waveform handle ("chArbWaveformHandle"), the standard function
// ("chFuncWaveform" 1 sine, 2 square, 3 triangle, 4 ramp up, 5 ramp down,
// 6 constant; "chFuncAmplitude" and "chFuncDCOffset" in volts,
// "chFuncFrequency" in Hz, "chFuncStartPhase" in degrees) and the frequency
// of the FPGA generation modes ("chFpgaFrequency").
class GEnChannelSetup
{
public:
    GEnChannelSetup() = default;
    // The setup of the channel the descriptor names, with its DAC's bits.
    GEnChannelSetup(UTlAttrList& attrList, const TRcChanDesc& chanDesc,
                    const UTlSetupBase::Visibility& visibility);

    int32_t GetUserChanNbr() const { return m_userChanNbr; }
    int32_t GetGenDACBits() const { return m_genDacBits; }

    bool GetInterpolated() const { return m_interpolated; }
    bool GetOutputEnabled() const { return m_outputEnabled; }
    int32_t GetOperationMode() const { return m_operationMode; }
    int32_t GetArbWaveformHandle() const { return m_arbWaveformHandle; }
    void SetInterpolated(bool interpolated) { m_interpolated = interpolated; }
    void SetOutputEnabled(bool enabled) { m_outputEnabled = enabled; }
    void SetOperationMode(int32_t mode) { m_operationMode = mode; }
    void SetArbWaveformHandle(int32_t handle) { m_arbWaveformHandle = handle; }

    // The standard function's waveform, amplitude, DC offset, frequency and
    // start phase.
    struct StdFunction
    {
        int32_t waveform = 1;
        double amplitude = 0.4;
        double offset = 0.0;
        double frequency = 100e6;
        double startPhase = 0.0;
    };
    const StdFunction& GetStdFunction() const { return m_stdFunction; }
    void SetStdFunction(const StdFunction& function) { m_stdFunction = function; }
    double GetFpgaFrequency() const { return m_fpgaFrequency; }
    void SetFpgaFrequency(double frequency) { m_fpgaFrequency = frequency; }

private:
    StdFunction m_stdFunction;
    double m_fpgaFrequency = 100e6;
    bool m_interpolated = false;
    bool m_outputEnabled = false;
    int32_t m_operationMode = 0;
    int32_t m_arbWaveformHandle = 0;
    int32_t m_userChanNbr = 0;
    int32_t m_genDacBits = 0;
};
