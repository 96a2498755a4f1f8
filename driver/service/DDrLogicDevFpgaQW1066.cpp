#include "DDrLogicDevFpgaQW1066.h"

DDrLogicDevFpgaQW1066::DDrLogicDevFpgaQW1066(HW_Control* control, const MvFPGARegConf& regConf,
                                             int32_t fpgaNbr)
    : DDrLogicDevFpgaA(control, fpgaNbr, MvFPGATypeXCV400E, MezzanineRegConf, MezzanineProgMode),
      m_firmware(std::make_unique<DDrFpgaFirmwareQW1066>(control, regConf, fpgaNbr))
{}

DDrLogicDevFpgaQW1066::~DDrLogicDevFpgaQW1066() = default;

DDrStatus DDrLogicDevFpgaQW1066::LoadFull(bool skipCheck)
{
    return m_firmware->LoadFull(skipCheck);
}
