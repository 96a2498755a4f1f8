#include "DDrLogicDevFpgaQW9566.h"

DDrLogicDevFpgaQW9566::DDrLogicDevFpgaQW9566(HW_Control* control, const MvFPGARegConf& regConf,
                                             int32_t fpgaNbr)
    : DDrLogicDevFpgaA(control, fpgaNbr, MvFPGATypeXCV400E, MezzanineRegConf, MezzanineProgMode),
      m_firmware(std::make_unique<DDrFpgaFirmwareQW9566>(control, regConf, fpgaNbr))
{}

DDrLogicDevFpgaQW9566::~DDrLogicDevFpgaQW9566() = default;

DDrStatus DDrLogicDevFpgaQW9566::LoadFull()
{
    return m_firmware->LoadFull();
}
