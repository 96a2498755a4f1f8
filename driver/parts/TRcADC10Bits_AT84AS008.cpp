#include "TRcADC10Bits_AT84AS008.h"

#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitWO.h"
#include "TRcBoardConfA.h"
#include "TRcCalAdcIndex.h"
#include "TRcCalAdcMap.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcLUVSetup.h"

#include <cstdio>
#include <string>

namespace {

constexpr TRcChanDesc::FrontEndType At84HighFreqQW8066 = 14;

std::string At84Name(const char* format, int32_t channel)
{
    char name[100];
    std::snprintf(name, sizeof name, format, channel);
    return name;
}

} // namespace

TRcADC10Bits_AT84AS008::TRcADC10Bits_AT84AS008(const UTlIniFile&, const TRcDescBoardA&,
                                               const TRcChanDesc& chanDesc, const TRcCalAdcMap& adcMap,
                                               HW_Control* control)
    : m_adcMap(&adcMap), m_channel(chanDesc.GetIntChanNbr())
{
    const int32_t address = chanDesc.GetADCAddress();
    m_gainDac = std::make_unique<HW_Reg32BitWO>(control, At84Name("ADC%d Gain DAC", m_channel).c_str(),
                                                address + 0x40);
    if (chanDesc.GetFrontEndType() != At84HighFreqQW8066) {
        m_offsetDac = std::make_unique<HW_Reg32BitWO>(
            control, At84Name("ADC%d Offset DAC", m_channel).c_str(), address + 0x44);
    } else {
        m_setting = std::make_unique<HW_Reg32Bit>(control, At84Name("ADC%d Setting", m_channel).c_str(),
                                                  address + 0x5C);
        m_temperature = std::make_unique<HW_Reg32Bit>(
            control, At84Name("ADC%d Temperature", m_channel).c_str(), address + 0x58);
    }
}

TRcADC10Bits_AT84AS008::~TRcADC10Bits_AT84AS008() = default;

void TRcADC10Bits_AT84AS008::AddToLoadLists(HW_Control* control)
{
    control->AddToList(m_gainDac.get(), "FullSetup");
    if (m_offsetDac) {
        control->AddToList(m_offsetDac.get(), "FullSetup");
    }
}

DDrSettlingTime TRcADC10Bits_AT84AS008::ConfigureForNewSetup(const TRcChannelSetup& channel,
                                                             const TRcLUVSetup& luv,
                                                             const TRcBoardConfA& conf, const TRcCalibratorA*)
{
    const double rate = conf.GetADCSampleRate();
    const TRcCalibratorOffsetRelAndGain* cal = m_adcMap->Get(TRcCalAdcIndex(
        channel.GetMultiInput(), channel.GetCalImpIndex(), luv.GetPath(), channel.GetBandWidthLimit(),
        channel.GetFullScale(UTlVar::Status::Coherent), conf.GetDelayCase()));
    m_gainDac->SetVal(cal != nullptr ? static_cast<uint32_t>(cal->GetADCGain(m_channel, rate)) << 20 : 0);
    if (m_offsetDac && cal != nullptr) {
        const uint32_t offset = static_cast<uint32_t>(cal->GetADCRelativeOffset(m_channel, rate)) & 0xFF;
        const int32_t shift = (m_channel & 1) != 0 ? 24 : 16;
        m_offsetDac->SetVal((m_offsetDac->RequestedVal() & ~(0xFFu << shift)) | (offset << shift));
    }
    return DDrSettlingTime();
}
