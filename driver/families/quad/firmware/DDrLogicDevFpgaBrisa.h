#pragma once

#include "DDrLogicDevFpgaA.h"
#include "TRcFpgaFirmwareBrisa.h"

#include <memory>

// The FPGA of a Brisa board (register configuration 3): it configures itself
// from its own EEPROM, so it has no configuration registers and no bit-file
// header; its firmware model is the Brisa one.
class DDrLogicDevFpgaBrisa : public DDrLogicDevFpgaA
{
public:
    DDrLogicDevFpgaBrisa(HW_Control* control, int32_t fpgaNbr, const MvFPGAType& fpgaType,
                         const MvFPGARegConf& regConf, const MvFPGAProg& progMode);
    ~DDrLogicDevFpgaBrisa() override;

    // The maker the support controller calls for register configuration 3.
    static std::unique_ptr<DDrLogicDevFpgaA> Make(HW_Control* control, int32_t fpgaNbr,
                                                  const MvFPGAType& fpgaType, const MvFPGARegConf& regConf,
                                                  const MvFPGAProg& progMode);

    TRcFpgaFirmwareBrisa* GetFirmwareP() override { return m_firmware.get(); }
    // "Loaded from attached FPGA EEPROM".
    std::string GetFPGAInfos() override;
    // No header: always MORVANE_ERROR_NOT_SUPPORTED.
    DDrStatus GetHdrInfo(const char* query, char* buffer) override;

private:
    std::unique_ptr<TRcFpgaFirmwareBrisa> m_firmware;
};
