#pragma once

#include "DDrFpgaFirmwareQW1066.h"
#include "DDrLogicDevFpgaA.h"

// The FPGA of the QW1066 mezzanine: configured through the registers at
// 0x200 + 0x400 n (register configuration 4, programming mode 0); its
// firmware model takes the register configuration given.
class DDrLogicDevFpgaQW1066 : public DDrLogicDevFpgaA
{
public:
    DDrLogicDevFpgaQW1066(HW_Control* control, const MvFPGARegConf& regConf, int32_t fpgaNbr);
    ~DDrLogicDevFpgaQW1066() override;

    DDrFpgaFirmwareQW1066* GetFirmwareP() override { return m_firmware.get(); }
    DDrStatus LoadFull(bool skipCheck);

private:
    std::unique_ptr<DDrFpgaFirmwareQW1066> m_firmware;
};
