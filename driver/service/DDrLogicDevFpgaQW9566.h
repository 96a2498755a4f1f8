#pragma once

#include "DDrFpgaFirmwareQW9566.h"
#include "DDrLogicDevFpgaA.h"

// The FPGA of the QW9566 mezzanine: configured through the registers at
// 0x200 + 0x400 n (register configuration 4, programming mode 0); its
// firmware model takes the register configuration given.
class DDrLogicDevFpgaQW9566 : public DDrLogicDevFpgaA
{
public:
    DDrLogicDevFpgaQW9566(HW_Control* control, const MvFPGARegConf& regConf, int32_t fpgaNbr);
    ~DDrLogicDevFpgaQW9566() override;

    DDrFpgaFirmwareQW9566* GetFirmwareP() override { return m_firmware.get(); }
    DDrStatus LoadFull();

private:
    std::unique_ptr<DDrFpgaFirmwareQW9566> m_firmware;
};
