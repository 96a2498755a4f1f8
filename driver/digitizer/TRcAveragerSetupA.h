#pragma once

#include "UTlSetupBase.h"
#include "UTlVar.h"

#include <cstdint>

// The averager setup of an instrument as the instrument and the engines see
// it: waveforms to accumulate, record length, segments, start and stop
// delays. The getters read the requested, coherent or saved value; the
// setters request a value and update it.
class TRcAveragerSetupA : public UTlSetupBase
{
public:
    virtual int32_t GetMemSamples(const UTlVar::Status& status) const = 0;
    virtual int32_t GetMemSegments(const UTlVar::Status& status) const = 0;
    virtual int32_t GetNbrWaveforms(const UTlVar::Status& status) const = 0;
    virtual int32_t GetStartDelay(const UTlVar::Status& status) const = 0;
    virtual int32_t GetStopDelay(const UTlVar::Status& status) const = 0;
    virtual DDrStatus SetMemSamples(int32_t samples) = 0;
    virtual DDrStatus SetMemSegments(int32_t segments) = 0;
    virtual DDrStatus SetNbrWaveforms(int32_t waveforms) = 0;
    virtual DDrStatus SetStartDelay(int32_t delay) = 0;
    virtual DDrStatus SetStopDelay(int32_t delay) = 0;
    // Takes the other's state when it is of the same class.
    virtual TRcAveragerSetupA& Copy(const TRcAveragerSetupA& other) = 0;
};
