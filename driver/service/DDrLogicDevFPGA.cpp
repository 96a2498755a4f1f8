#include "DDrLogicDevFPGA.h"

#include "UTlFunc.h"

#include <array>

namespace {

constexpr std::array<const char*, 16> FpgaTypeNames = {
    "XCV400E", "XCV600E", "XC2V250", "XC2V500", "XC2V1000", "XC2V3000",  "XC2V6000", "XC2VP7",
    "XC2VP20", "XC2VP30", "XC2VP40", "XC2VP50", "XC2VP70",  "XC4VFX100", "XC4VSX55", "XC4VFX140",
};

} // namespace

DDrLogicDevFPGA::DDrLogicDevFPGA(HW_Control* control, int32_t fpgaNbr, const MvFPGAType& fpgaType,
                                 const MvFPGARegConf& regConf, const MvFPGAProg& progMode)
    : DDrLogicDevFpgaA(control, fpgaNbr, fpgaType, regConf, progMode),
      m_firmware(std::make_unique<DDrFpgaFirmwareGeneric>(control, regConf, fpgaNbr))
{}

DDrLogicDevFPGA::~DDrLogicDevFPGA() = default;

int32_t DDrLogicDevFPGA::GetFPGATypeString(const MvFPGAType& fpgaType, char* buffer)
{
    const bool known = fpgaType >= 0 && static_cast<size_t>(fpgaType) < FpgaTypeNames.size();
    return UTlFunc::ClipStringIntoChar(buffer, HdrInfoSize,
                                       known ? FpgaTypeNames[static_cast<size_t>(fpgaType)] : "FGPAUnknown");
}
