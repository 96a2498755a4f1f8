#pragma once

#include "DDrLogicDevCPLDA.h"

// The main CPLD of a module, its JTAG lines wired to user pins of the PCI
// bridge: bits of the bridge's control register 0x6C (TDI 26, TCK 24, TMS
// 16, the line drivers' enable 18 and 19, TRST 31; TDO read in bit 17).
class DDrLogicDevCPLDMain : public DDrLogicDevCPLDA
{
public:
    static constexpr uint32_t ControlRegister = 0x6C;
    static constexpr uint32_t TdoBit = 17;

    explicit DDrLogicDevCPLDMain(HW_Control* control);

    // Turns the line drivers on, every other line low; any device number.
    DDrStatus Open(int32_t device) override;
    DDrStatus Close() override;
    uint8_t ReadPort() override;
    void WritePort(int32_t pins, uint8_t value) override;
};
