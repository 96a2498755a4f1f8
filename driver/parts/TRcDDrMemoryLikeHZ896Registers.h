#pragma once

#include <cstdint>

// The user registers of the board FPGA through which the DDR memory of the
// HZ896 boards is reached, and the layouts of their values.
class TRcDDrMemoryLikeHZ896Registers
{
public:
    static constexpr int32_t RegInit = 3;
    static constexpr int32_t RegCheck = 6;
    static constexpr int32_t RegReadyA = 44;
    static constexpr int32_t RegSelfTestA = 45;
    static constexpr int32_t RegErrorsA = 50;
    static constexpr int32_t RegReadyB = 52;
    static constexpr int32_t RegSelfTestB = 53;
    static constexpr int32_t RegErrorsB = 58;
    static constexpr int32_t RegShift = 60;
    static constexpr int32_t RegStart = 64;

    static constexpr uint32_t InitFirst = 0x80FC0000;
    static constexpr uint32_t InitSecond = 0x80FF0000;
    static constexpr uint32_t CheckBit = 1u << 17;
    static constexpr uint32_t ReadyBit = 1u << 0;

    // A phase-shift request of both axes: steps, direction (set for a
    // positive move) and the axis's enable bit. One request moves at most
    // this many steps per axis.
    static constexpr int32_t MaxStepsPerRequest = 255;
    static constexpr uint32_t ShiftRequest(int32_t dx, int32_t dy)
    {
        return AxisField(dx) | AxisField(dy) << 16;
    }
    // One step down on both axes.
    static constexpr uint32_t StepDownBoth = 0x02010201;
    static constexpr uint32_t XRequestMask = 0x000003FF;
    static constexpr uint32_t YRequestMask = 0x03FF0000;
    // The shift state read back.
    static constexpr uint32_t XBusyBit = 1u << 0;
    static constexpr uint32_t YBusyBit = 1u << 16;
    static constexpr uint32_t XAtLimitBit = 1u << 1;
    static constexpr uint32_t YAtLimitBit = 1u << 17;

    // Both phases run from -256 to +255.
    static constexpr int32_t PhaseMin = -256;
    static constexpr int32_t PhaseMax = 255;
    static constexpr int32_t PhaseSpan = PhaseMax - PhaseMin;

protected:
    ~TRcDDrMemoryLikeHZ896Registers() = default;

private:
    static constexpr uint32_t AxisField(int32_t steps)
    {
        const uint32_t magnitude = static_cast<uint32_t>(steps < 0 ? -steps : steps) & 0xFF;
        return magnitude | (steps > 0 ? 0x100u : 0u) | 0x200u;
    }
};
