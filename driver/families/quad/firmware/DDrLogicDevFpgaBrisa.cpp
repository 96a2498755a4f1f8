#include "DDrLogicDevFpgaBrisa.h"

#include "MvStatusCodes.h"

DDrLogicDevFpgaBrisa::DDrLogicDevFpgaBrisa(HW_Control* control, int32_t fpgaNbr, const MvFPGAType& fpgaType,
                                           const MvFPGARegConf& regConf, const MvFPGAProg& progMode)
    : DDrLogicDevFpgaA(control, fpgaNbr, fpgaType, regConf, progMode),
      m_firmware(std::make_unique<TRcFpgaFirmwareBrisa>(control, regConf, fpgaNbr))
{}

DDrLogicDevFpgaBrisa::~DDrLogicDevFpgaBrisa() = default;

std::unique_ptr<DDrLogicDevFpgaA> DDrLogicDevFpgaBrisa::Make(HW_Control* control, int32_t fpgaNbr,
                                                             const MvFPGAType& fpgaType,
                                                             const MvFPGARegConf& regConf,
                                                             const MvFPGAProg& progMode)
{
    return std::make_unique<DDrLogicDevFpgaBrisa>(control, fpgaNbr, fpgaType, regConf, progMode);
}

std::string DDrLogicDevFpgaBrisa::GetFPGAInfos()
{
    return "Loaded from attached FPGA EEPROM";
}

DDrStatus DDrLogicDevFpgaBrisa::GetHdrInfo(const char*, char*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}
