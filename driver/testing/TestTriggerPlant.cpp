#include "TestTriggerPlant.h"

#include <cmath>

int32_t TestTriggerPlant::InputCode() const
{
    const Setting now = setting();
    const double percent = -now.offsetVolts / now.fullScaleVolts * 100.0;
    return origin + static_cast<int32_t>(std::lround(percent * codesPerPercent)) + (now.ac ? acShift : 0);
}

int32_t TestTriggerPlant::LowerToggle() const
{
    return InputCode() - hysteresis / 2;
}

int32_t TestTriggerPlant::UpperToggle() const
{
    return LowerToggle() + hysteresis;
}

void TestTriggerPlant::Level(int32_t level)
{
    ++levelWrites;
    if (level <= LowerToggle()) {
        m_state = true;
    } else if (level >= UpperToggle()) {
        m_state = false;
    }
    if (afterWrite) {
        afterWrite(levelWrites);
    }
}

void TestTriggerPlant::Write(uint32_t address, uint32_t value)
{
    if (jibLevelsAddress != 0 && address == jibLevelsAddress) {
        m_comparator = (value & 0x00FF0000) == 0x00FF0000 && (value >> 24) != 0 ? 1 : 0;
        Level(static_cast<int32_t>((value >> (m_comparator != 0 ? 24 : 16)) & 0xFF));
    } else if (thresholdAddress != 0 && address == thresholdAddress) {
        m_comparator = setting().secondComparator ? 1 : 0;
        m_threshold = static_cast<int32_t>((value >> 20) & 0xFF);
        Level(m_threshold);
    }
}

uint32_t TestTriggerPlant::Status(uint32_t word)
{
    ++statusReads;
    bool state = m_state;
    if (deafReads > 0) {
        --deafReads;
        state = false;
    }
    const bool bit = m_comparator != 0 ? !state : state;
    return (word & ~ComparatorBit) | (bit ? ComparatorBit : 0);
}

bool TestTriggerPlant::Running() const
{
    return setting().negativeSlope ? m_threshold < UpperToggle() : m_threshold > LowerToggle();
}
