#pragma once

#include <cstdint>

// Programs a module's Tundra Tsi148 through its mapped CR/CSR window and
// the PCI device behind it through its mapped configuration window, each
// word through the process's bridge port. The Tsi148's registers above its
// PCI header (0x7F100 on) are big-endian: their words are stored
// byte-reversed.
class DDrTundra
{
public:
    static constexpr uint32_t HeaderEnd = 0x7F100;

    // The word the processor stores for a register at a CR/CSR offset.
    static uint32_t BusWord(uint32_t offset, uint32_t value)
    {
        return offset >= HeaderEnd ? __builtin_bswap32(value) : value;
    }

    static void InitConfig(uint8_t* crcsr, uint32_t base);
    static void ClearConfig(uint8_t* crcsr);
    static void Init(uint8_t* crcsr, uint32_t registers, uint32_t data, uint32_t group);
    static void Clear(uint8_t* crcsr);
    static void InitDeviceConfig(uint8_t* config, uint32_t registers, uint32_t data);

private:
    static void Store(uint8_t* crcsr, uint32_t offset, uint32_t value);
};
