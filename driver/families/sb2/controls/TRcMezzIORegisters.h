#pragma once

#include <cstdint>

// The words of the mezzanine I/O's processing-FPGA registers.
class TRcMezzIORegisters
{
public:
    // The ADC control and status word: its status bits and the commands
    // written to it.
    struct AdcCS
    {
        static constexpr uint32_t Empty = 1u << 0;
        static constexpr uint32_t Full = 1u << 1;
        static constexpr uint32_t Flush = 1u << 30;
        static constexpr uint32_t Disable = 0;
        static constexpr uint32_t FlushCore = 0x40000000;
        static constexpr uint32_t StartCore = 0x80000000;
    };

protected:
    ~TRcMezzIORegisters() = default;
};
