#pragma once

#include "TRcDescTrigA.h"

#include <cstdint>

class TRcCalibratorMeasuresA;
class TRcChanDesc;
class TRcTriggerSetup;
class TRcTriggerSource;

// The trigger settings a calibration changes on the calibration setup, kept
// when it starts: the trigger class, the source pattern and the slope,
// level, coupling and hysteresis of the channel's trigger source.
class TRcCalTriggerSettings
{
public:
    TRcCalTriggerSettings(TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc);

    // Null when the calibration setup has no source for the channel.
    TRcTriggerSource* GetSource() const { return m_source; }
    TRcTriggerSetup* GetSetup() const { return m_setup; }
    // Class 0 on the channel's pattern, and the source's coupling.
    void TriggerOnChannel(int32_t coupling) const;
    // Class 0 on the channel's pattern, DC coupling, positive slope at
    // level 0: the trigger of the TDC measures.
    void TriggerOnChannelAtZero() const;
    // Puts the kept settings back; the caller updates the setups.
    void Restore() const;

private:
    TRcTriggerSetup* m_setup;
    TRcTriggerSource* m_source;
    const TRcChanDesc& m_chanDesc;
    int32_t m_trigClass = 0;
    uint32_t m_pattern = 0;
    TRcDescTrigA::TrgSlope m_slope = 0;
    double m_level = 0.0;
    int32_t m_coupling = 0;
    int32_t m_hysteresis = 0;
};
