#pragma once

#include <cstdint>

class AWgCalibratorA;
class AWgChannelSetupA;
class AWgCommonCntrlStd;
class AWgTimebaseSetupA;
class HW_Control;

// The control of one generator output channel: codes the channel's
// front-end and DAC registers from its setup and its calibration entries,
// and forwards to the memory controllers of its DACs.
class AWgChannelCntrlA
{
public:
    virtual ~AWgChannelCntrlA();

    virtual void AddToLoadLists(HW_Control& control) = 0;
    // The settling time in microseconds.
    virtual int32_t ConfigureForNewSetup(const AWgChannelSetupA& channel, const AWgTimebaseSetupA& timebase,
                                         const AWgCommonCntrlStd& boardConf,
                                         const AWgCalibratorA& calibrator) = 0;
    virtual void ConfigureForSetupReload() = 0;
    virtual void CorrectFixGain(int32_t entry, double ratio) = 0;
    virtual void CorrectOffset(int32_t entry, int32_t fullScale, double level) = 0;
    virtual void ForcedTriggerSet() = 0;
    virtual int32_t GetDataDestinationPattern() const = 0;
    virtual int32_t GetFormattedPortAddress() const = 0;
    // The register address the samples go to; the caller checks the
    // register set's direct status.
    virtual uint32_t PrepareForDataWrite(int32_t segment, int64_t address) = 0;
    virtual int32_t ReadNbrGeneratedSegments(bool running, bool stopped) const = 0;
    // The level of the last read of "GenCalibrationRead", in ADC counts.
    virtual int32_t ReadOutputLevel() const = 0;

    // The value clamped to 0 to span - 1.
    static int32_t ClipDAC(int32_t value, int32_t span);
};
