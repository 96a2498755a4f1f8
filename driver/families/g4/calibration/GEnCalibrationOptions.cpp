#include "GEnCalibrationOptions.h"

constinit const GEnCalibrationOptions GEnCalibrationOptions::Default = GEnCalibrationOptions::MakeDefault();

void GEnCalibrationOptions::SetStartStopClock(bool on)
{
    m_bits = static_cast<uint8_t>(on ? m_bits | StartStopClock : m_bits & ~StartStopClock);
}
