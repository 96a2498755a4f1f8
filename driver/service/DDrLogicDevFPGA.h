#pragma once

#include "DDrFpgaFirmwareGeneric.h"
#include "DDrLogicDevFpgaA.h"

// Any FPGA of a logic-device block whose design is known only by its
// numbered registers.
class DDrLogicDevFPGA : public DDrLogicDevFpgaA
{
public:
    DDrLogicDevFPGA(HW_Control* control, int32_t fpgaNbr, const MvFPGAType& fpgaType,
                    const MvFPGARegConf& regConf, const MvFPGAProg& progMode);
    ~DDrLogicDevFPGA() override;

    DDrFpgaFirmwareGeneric* GetFirmwareP() override { return m_firmware.get(); }

    // The part's name ("FGPAUnknown" for a type without one) into a buffer
    // of 256 bytes; returns a status code.
    static int32_t GetFPGATypeString(const MvFPGAType& fpgaType, char* buffer);

private:
    std::unique_ptr<DDrFpgaFirmwareGeneric> m_firmware;
};
