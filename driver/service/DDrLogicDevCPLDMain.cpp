#include "DDrLogicDevCPLDMain.h"

#include "HW_Control.h"

namespace {

// TDI, TCK, TMS, enable, TRST, TDO.
constexpr uint32_t MainPinBits[6] = {1u << 26, 1u << 24, 1u << 16, (1u << 18) | (1u << 19),
                                     1u << 31, 1u << 17};
constexpr uint32_t MainEnableBits = (1u << 18) | (1u << 19);

} // namespace

DDrLogicDevCPLDMain::DDrLogicDevCPLDMain(HW_Control* control) : DDrLogicDevCPLDA(control, CPLDMain) {}

DDrStatus DDrLogicDevCPLDMain::Open(int32_t)
{
    m_controlWord = MainEnableBits;
    return DDrStatus();
}

void DDrLogicDevCPLDMain::WritePort(int32_t pins, uint8_t value)
{
    SetPins(pins, value, MainPinBits);
    m_cntrlP->XListAdd(ControlRegister, HW_Control::Wait1us, 1);
    m_cntrlP->XListAdd(ControlRegister, HW_Control::WriteIfc, m_controlWord);
}

uint8_t DDrLogicDevCPLDMain::ReadPort()
{
    Execute(nullptr);
    m_cntrlP->XListAdd(ControlRegister, HW_Control::ReadIfc, 1);
    uint32_t value = 0;
    Execute(&value);
    return static_cast<uint8_t>((value >> TdoBit) & 1);
}

DDrStatus DDrLogicDevCPLDMain::Close()
{
    Execute(nullptr);
    return DDrStatus();
}
