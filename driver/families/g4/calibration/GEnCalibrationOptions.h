#pragma once

#include <cstdint>

// The option bits of a generator calibration: bit 0 calibrates on the
// start/stop clock instead of the internal reference, bit 1 is set by
// default and read by nothing, bit 2 runs the DMY search.
class GEnCalibrationOptions
{
public:
    static constexpr uint8_t StartStopClock = 0x1;
    static constexpr uint8_t DefaultMarker = 0x2;
    static constexpr uint8_t DmySearch = 0x4;

    // The options every generator calibration starts from, constant from
    // the library's load.
    static const GEnCalibrationOptions Default;

    // No option set.
    constexpr GEnCalibrationOptions() = default;
    constexpr explicit GEnCalibrationOptions(uint8_t bits) : m_bits(bits) {}

    // Bits 1 and 2: the DMY search on the internal reference.
    static constexpr GEnCalibrationOptions MakeDefault()
    {
        return GEnCalibrationOptions(DefaultMarker | DmySearch);
    }

    uint8_t GetBits() const { return m_bits; }
    bool UsesStartStopClock() const { return (m_bits & StartStopClock) != 0; }
    bool RunsDmySearch() const { return (m_bits & DmySearch) != 0; }
    // Set when the board calibrates on an external clock.
    void SetStartStopClock(bool on);

private:
    uint8_t m_bits = 0;
};
