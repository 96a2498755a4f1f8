#pragma once

#include <cstdint>

// The registers of the DDR memory FPGA of the KX858 digitizers, reached
// through port D of a TOR866 chip, and the layouts of their values.
class TRcDDrMemoryLikeKX858Registers
{
public:
    // Port-D addresses.
    static constexpr int32_t AddrVersion = 0;
    static constexpr int32_t AddrStatus = 2;
    static constexpr int32_t AddrSelfTestA = 6;
    static constexpr int32_t AddrErrorsA = 12;
    static constexpr int32_t AddrShiftX = 14;
    static constexpr int32_t AddrShiftY = 15;
    static constexpr int32_t AddrSelfTestB = 22;
    static constexpr int32_t AddrErrorsB = 28;

    // The first version whose phases can be moved.
    static constexpr uint32_t CalibratableVersion = 0x310;
    static constexpr uint32_t StatusReadyBit = 1u << 0;

    // A phase-shift request: the step count and the direction (set for a
    // positive move). One request moves at most this many steps.
    static constexpr int32_t MaxStepsPerRequest = 255;
    static constexpr uint32_t ShiftRequest(int32_t steps)
    {
        const uint32_t magnitude = static_cast<uint32_t>(steps < 0 ? -steps : steps) & 0xFF;
        return magnitude | (steps > 0 ? 0x100u : 0u);
    }
    // The phase-shift state read back.
    static constexpr uint32_t ShiftPending(uint32_t state) { return state & 0xFF; }
    static constexpr uint32_t ShiftLockState(uint32_t state) { return (state >> 8) & 0xF; }
    static constexpr uint32_t ShiftOverflowBit = 1u << 12;
    static constexpr uint32_t ShiftClockStoppedBit = 1u << 13;

protected:
    ~TRcDDrMemoryLikeKX858Registers() = default;
};
