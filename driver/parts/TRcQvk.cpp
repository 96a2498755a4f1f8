#include "TRcQvk.h"

#include "HW_Reg32Bit.h"
#include "HW_Reg32BitWO.h"
#include "TRcChanDesc.h"

#include <cstdio>

namespace {

std::string QvkPrefix(const TRcChanDesc& chanDesc)
{
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Ch%1d QVK", chanDesc.GetIntChanNbr());
    return prefix;
}

} // namespace

TRcQvk::TRcQvk(HW_Control* control, const TRcChanDesc& chanDesc)
    : m_spiControl(std::make_unique<HW_Reg32BitWO>(control, QvkPrefix(chanDesc).c_str(),
                                                   "SPI Control Register",
                                                   chanDesc.GetMezzanineAddress() + 0xF0)),
      m_controlReg(std::make_unique<HW_Reg32Bit>(control, QvkPrefix(chanDesc).c_str(), "Control Register",
                                                 chanDesc.GetMezzanineAddress() + 0xF4)),
      m_dacCalibration(std::make_unique<HW_Reg32BitWO>(control, QvkPrefix(chanDesc).c_str(),
                                                       "DAC Calibration Register",
                                                       chanDesc.GetMezzanineAddress() + 0xF8)),
      m_control(control)
{}

TRcQvk::~TRcQvk() = default;

HW_RegisterA* TRcQvk::SetRawTrigLevel(int32_t, int32_t)
{
    return m_spiControl.get();
}
