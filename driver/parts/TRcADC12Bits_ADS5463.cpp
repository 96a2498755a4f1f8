#include "TRcADC12Bits_ADS5463.h"

#include "DDrStatus.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"
#include "TRcChanDesc.h"
#include "TRcQW1066ADCDelays.h"

#include <cstdio>
#include <string>

namespace {

std::string Ads5463Name(const char* format, int32_t channel)
{
    char name[100];
    std::snprintf(name, sizeof name, format, channel);
    return name;
}

} // namespace

TRcADC12Bits_ADS5463::TRcADC12Bits_ADS5463(DDrPartList& list, const UTlIniFile&, const TRcDescBoardA&,
                                           const TRcChanDesc& chanDesc, HW_Control* control)
    : DDrPart(list, "TRcADC12Bits_ADS5463", 30, 30 + 30 * chanDesc.GetIntChanNbr(), 5, 20, 20),
      m_control(control), m_clockDelay(std::make_unique<HW_Reg32BitWO>(
                              control, Ads5463Name("ADC%d Clock Delay", chanDesc.GetIntChanNbr()).c_str(),
                              chanDesc.GetADCAddress() + 0x48)),
      m_adcControl(std::make_unique<HW_Reg32Bit>(
          control, Ads5463Name("ADC%d Control", chanDesc.GetIntChanNbr()).c_str(),
          chanDesc.GetADCAddress() + 0x5C)),
      m_channel(chanDesc.GetIntChanNbr())
{}

TRcADC12Bits_ADS5463::~TRcADC12Bits_ADS5463() = default;

DDrStatus TRcADC12Bits_ADS5463::Power(HW_ListExec&, const PowerState&)
{
    return DDrStatus();
}

DDrStatus TRcADC12Bits_ADS5463::Init(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcADC12Bits_ADS5463::Reset(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcADC12Bits_ADS5463::DeviceIO(DDrPartIO&)
{
    return DDrStatus();
}

DDrStatus TRcADC12Bits_ADS5463::GetRegisters(std::list<HW_RegisterA*>&)
{
    return DDrStatus();
}

void TRcADC12Bits_ADS5463::AddToLoadLists(HW_Control*) {}

DDrSettlingTime TRcADC12Bits_ADS5463::ConfigureForNewSetup(const TRcChannelSetup&, const TRcLUVSetup&,
                                                           const TRcBoardConfA&, const TRcCalibratorA*)
{
    return DDrSettlingTime();
}

DDrStatus TRcADC12Bits_ADS5463::LoadADCDelays(const TRcQW1066ADCDelays& delays, uint16_t)
{
    // The mezzanine's delay values are in converter order 0, 3, 1, 2.
    static constexpr int32_t valueIndex[4] = {0, 2, 3, 1};
    if (m_channel < 0 || m_channel >= 4) {
        return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
    }
    const auto value = static_cast<uint32_t>(delays.GetValues()[valueIndex[m_channel]]);
    HW_ListExec list("DDrFpgaFirmwareQW1066::LoadADCDelays");
    WriteFE(list, *m_clockDelay, value);
    return list.Execute(m_control->GetDevice());
}
