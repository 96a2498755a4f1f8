#include "TRcChannelCntrlLikeFRT1066.h"

#include "TRcDescBoardA.h"

namespace {

constexpr int32_t Frt1066BoardChannels = 4;
constexpr int32_t Frt1066ChannelsPerFpga = 2;
constexpr MvFPGARegConf Frt1066FirstRegConf = 5;
constexpr MvFPGARegConf Frt1066OtherRegConf = 4;
constexpr int32_t Frt1066FirstFpga = 16;

} // namespace

TRcChannelCntrlLikeFRT1066::FpgaPlace TRcChannelCntrlLikeFRT1066::PlaceOf(const TRcDescBoardA& boardDesc,
                                                                          const TRcChanDesc& chanDesc)
{
    const int32_t position = chanDesc.GetPhysicalPosition();
    FpgaPlace place;
    if (boardDesc.GetNbrOfDigChannels() == Frt1066BoardChannels && position % Frt1066ChannelsPerFpga == 0) {
        const int32_t half = position / Frt1066ChannelsPerFpga;
        place.present = true;
        place.regConf = half == 0 ? Frt1066FirstRegConf : Frt1066OtherRegConf;
        place.number = half + Frt1066FirstFpga;
    }
    return place;
}

TRcChannelCntrlLikeFRT1066::TRcChannelCntrlLikeFRT1066(DDrPartList& parts, const UTlIniFile& ini,
                                                       const TRcDescBoardA& boardDesc,
                                                       const TRcChanDesc& chanDesc, HW_Control* control)
    : TRcChannelCntrlMezzFRT(parts, ini, boardDesc, chanDesc, control, PlaceOf(boardDesc, chanDesc))
{}

TRcChannelCntrlLikeFRT1066::~TRcChannelCntrlLikeFRT1066() = default;

DDrStatus TRcChannelCntrlLikeFRT1066::LoadFpga(DDrLogicDevFpgaQW1066& fpga, bool internalClock)
{
    return fpga.LoadFull(internalClock);
}

DDrStatus TRcChannelCntrlLikeFRT1066::ConfFullMezzanine(const TRcInstrSetup&, const TRcBoardConfA&)
{
    DDrStatus status;
    if (m_adcDelays) {
        status.KeepWorse(GetAdc()->LoadADCDelays(*m_adcDelays, 0));
    }
    if (m_firFilter && GetFpga() != nullptr && GetFpga()->GetFirmwareP() != nullptr) {
        status.KeepWorse(GetFpga()->GetFirmwareP()->LoadFIRFilter(*m_firFilter, 0));
    }
    return status;
}

DDrStatus TRcChannelCntrlLikeFRT1066::HasTestPatterns(uint16_t* out)
{
    if (GetFpga() == nullptr || GetFpga()->GetFirmwareP() == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    uint32_t version = 0;
    const DDrStatus status = GetFpga()->GetFirmwareP()->GetVersion(&version);
    if (status.GetCode() == 0 && out != nullptr) {
        *out = version == TestPatternVersion ? 1 : 0;
    }
    return status;
}

DDrStatus TRcChannelCntrlLikeFRT1066::LoadFIRFilter(const TRcQW1066FIRFilter& filter,
                                                    uint16_t coefficients16Bit)
{
    if (!m_firFilter) {
        m_firFilter = std::make_unique<TRcQW1066FIRFilter>();
    }
    *m_firFilter = filter;
    if (GetFpga() == nullptr || GetFpga()->GetFirmwareP() == nullptr) {
        return DDrStatus();
    }
    return GetFpga()->GetFirmwareP()->LoadFIRFilter(*m_firFilter, coefficients16Bit);
}

DDrStatus TRcChannelCntrlLikeFRT1066::LoadADCDelays(const TRcQW1066ADCDelays& delays, uint16_t unused)
{
    if (!m_adcDelays) {
        m_adcDelays = std::make_unique<TRcQW1066ADCDelays>();
    }
    *m_adcDelays = delays;
    return GetAdc()->LoadADCDelays(*m_adcDelays, unused);
}

DDrStatus TRcChannelCntrlLikeFRT1066::LoadLookup(int32_t index, const TRcQW1066LookUpTable& table)
{
    if (GetFpga() == nullptr || GetFpga()->GetFirmwareP() == nullptr) {
        return DDrStatus();
    }
    return GetFpga()->GetFirmwareP()->LoadLookup(index, table);
}
