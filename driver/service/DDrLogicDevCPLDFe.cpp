#include "DDrLogicDevCPLDFe.h"

#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"

namespace {

// TDI, TCK, TMS, enable (none here), TRST, TDO.
constexpr uint32_t FrontEndPinBits[6] = {1u << 17, 1u << 19, 1u << 18, 0, 1u << 31, 1u << 16};
constexpr uint32_t SelectMask = ~0u << DDrLogicDevCPLDFe::SelectShift;

} // namespace

DDrLogicDevCPLDFe::DDrLogicDevCPLDFe(HW_Control* control)
    : DDrLogicDevCPLDA(control, CPLDFrontEnd),
      m_register(std::make_unique<HW_Reg32Bit>(control, "Mezzanine JTAG Control Register", ControlRegister))
{}

DDrLogicDevCPLDFe::~DDrLogicDevCPLDFe() = default;

DDrStatus DDrLogicDevCPLDFe::Open(int32_t device)
{
    if (device < 1 || device > 9) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    m_openDevice = device;
    m_controlWord = static_cast<uint32_t>(device) << SelectShift;
    return DDrStatus();
}

void DDrLogicDevCPLDFe::WritePort(int32_t pins, uint8_t value)
{
    SetPins(pins, value, FrontEndPinBits);
    m_cntrlP->XListAdd(0u, HW_Control::Wait1us, 1);
    m_cntrlP->XListAdd(*m_register, HW_Control::WriteDev, m_controlWord);
}

uint8_t DDrLogicDevCPLDFe::ReadPort()
{
    Execute(nullptr);
    m_cntrlP->XListAdd(*m_register, HW_Control::ReadDev, 1);
    uint32_t value = 0;
    Execute(&value);
    return static_cast<uint8_t>((value >> TdoBit) & 1);
}

DDrStatus DDrLogicDevCPLDFe::Close()
{
    if (m_openDevice < 0) {
        return DDrStatus();
    }
    m_controlWord &= ~SelectMask;
    WritePort(0, 0);
    m_openDevice = -1;
    Execute(nullptr);
    return DDrStatus();
}
