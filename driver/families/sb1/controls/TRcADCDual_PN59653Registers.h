#pragma once

#include <cstdint>

// The register definitions of the PN59653 dual 1 GS/s converter as the
// KX823 boards map it: eight registers in a 32-byte block, listed in the
// order the digitizer control holds and loads them.
class TRcADCDual_PN59653Registers
{
protected:
    enum ChipRegister : int32_t
    {
        ChipControl,
        ChipGainDac,
        ChipOffsetDac,
        ChipDataReadyAndDelayDac,
        ChipGainCompensation,
        ChipTestability,
        ChipBuiltInTest,
        ChipSettlingAdjustment,
        NbrChipRegisters
    };

    struct ChipRegisterDefinition
    {
        const char* name;
        int32_t offset;
    };

    // By ChipRegister; the names take the converters' global indices.
    static constexpr ChipRegisterDefinition s_chipRegisters[NbrChipRegisters] = {
        {"ADC%1ld+%1ld Control", 0},
        {"ADC%1ld+%1ld Gain DAC", 4},
        {"ADC%1ld+%1ld Offset DAC", 8},
        {"ADC%1ld+%1ld Data Ready and Delay DAC", 28},
        {"ADC%1ld+%1ld Gain Compensation", 12},
        {"ADC%1ld+%1ld Testability", 20},
        {"ADC%1ld+%1ld Build-In Test", 24},
        {"ADC%1ld+%1ld Internal settling adjustment", 16},
    };
    static constexpr int32_t ChipBase = 0x900;
    static constexpr int32_t ChipStride = 32;
    static constexpr uint32_t ChipSettlingAdjustmentValue = 0x84240000;
    static constexpr uint32_t ChipGainCompensationValue = 0x400000;
};
