#pragma once

#include "IS_SoftwareSettingsBase.h"

// The software attributes of digitizers: run storage, buffer blocks, the
// sampling interval, external sampling rate and time window, the software
// trigger thresholds in volts and percent, and the channel scaling values.
class IS_SoftwareSettingsDigitizer : public IS_SoftwareSettingsBase
{
public:
    IS_SoftwareSettingsDigitizer();
    ~IS_SoftwareSettingsDigitizer() override;
};
