#include "TRcIoRocket.h"

#include "DDrStatus.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32BitWO.h"

namespace {

constexpr int32_t RocketReferenceAddress = 0xB30;
constexpr uint32_t RocketReferences[] = {0x00000000, 0x82110000, 0x84190000, 0x84140000,
                                         0x84110000, 0x86110000, 0x82200000, 0x82200000};

} // namespace

TRcIoRocket::TRcIoRocket(HW_Control* control, bool enableAtInit, DDrPartList& list)
    : DDrPart(list, "TRcIoRocket", 50, 50, 50, 10, 10), m_control(control),
      m_refRegister(
          std::make_unique<HW_Reg32BitWO>(control, "Rocket IO PLL Reference", RocketReferenceAddress)),
      m_enableAtInit(enableAtInit)
{}

TRcIoRocket::~TRcIoRocket() = default;

DDrStatus TRcIoRocket::Init(HW_ListExec& list)
{
    if (m_enableAtInit) {
        Write(list, *m_refRegister, EnabledReference, " -> Enable the rocket IO PLL");
    } else {
        Write(list, *m_refRegister, 0);
    }
    return DDrStatus();
}

DDrStatus TRcIoRocket::Power(HW_ListExec& list, const PowerState& state)
{
    if (state == PowerDown) {
        Write(list, *m_refRegister, 0);
        return DDrStatus();
    }
    DDrStatus status;
    status.KeepWorse(Init(list));
    return status;
}

DDrStatus TRcIoRocket::Reset(HW_ListExec& list)
{
    Power(list, PowerDown);
    Power(list, PowerUp);
    return DDrStatus();
}

DDrStatus TRcIoRocket::DeviceIO(DDrPartIO&)
{
    return DDrStatus();
}

DDrStatus TRcIoRocket::GetRegisters(std::list<HW_RegisterA*>& registers)
{
    registers.push_back(m_refRegister.get());
    return DDrStatus();
}

int32_t TRcIoRocket::GetOdlTxDataRateValue(const TRcSupportSetup::OdlTxBitRateType& rate) const
{
    const auto code = static_cast<uint32_t>(rate);
    return code < std::size(RocketReferences) ? static_cast<int32_t>(RocketReferences[code]) : 0;
}

DDrStatus TRcIoRocket::SetOdlTxDataRateRegister(const TRcSupportSetup::OdlTxBitRateType& rate)
{
    HW_ListExec list("LoadIoRocketPLL");
    Write(list, *m_refRegister, static_cast<uint32_t>(GetOdlTxDataRateValue(rate)));
    return list.Execute(m_control->GetDevice());
}
