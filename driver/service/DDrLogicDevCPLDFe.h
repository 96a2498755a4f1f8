#pragma once

#include "DDrLogicDevCPLDA.h"

#include <memory>

class HW_Reg32Bit;

// A front-end CPLD of a mezzanine, one of up to nine behind the "Mezzanine
// JTAG Control Register" (0xB10): the open device's number in bits 20 and
// up selects it; TDI 17, TCK 19, TMS 18, TRST 31; TDO read in bit 16.
class DDrLogicDevCPLDFe : public DDrLogicDevCPLDA
{
public:
    static constexpr int32_t ControlRegister = 0xB10;
    static constexpr uint32_t TdoBit = 16;
    static constexpr uint32_t SelectShift = 20;

    explicit DDrLogicDevCPLDFe(HW_Control* control);
    ~DDrLogicDevCPLDFe() override;

    // Devices 1 to 9; another number answers
    // MORVANE_ERROR_PARAM_STRING_INVALID and changes nothing.
    DDrStatus Open(int32_t device) override;
    DDrStatus Close() override;
    uint8_t ReadPort() override;
    void WritePort(int32_t pins, uint8_t value) override;

    int32_t GetOpenDevice() const { return m_openDevice; }

private:
    int32_t m_openDevice = -1;
    std::unique_ptr<HW_Reg32Bit> m_register;
};
