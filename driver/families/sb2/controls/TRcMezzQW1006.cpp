#include "TRcMezzQW1006.h"

#include "MvStatusCodes.h"
#include "TRcBoard.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlLikeFRT1006.h"
#include "TRcDescBoardA.h"

#include <algorithm>

namespace {

int32_t Qw1006ChannelCount(const TRcDescBoardA& desc)
{
    const int32_t mezzanines = desc.GetNbrOfMezzanines();
    const int32_t share = mezzanines > 0 ? desc.GetNbrOfChannels() / mezzanines : 0;
    return std::clamp(share, 0, TRcMezzQW1006::MaxChannels);
}

} // namespace

TRcMezzQW1006::TRcMezzQW1006(UTlAttrList&, TRcBoard* board, TRcCalTimers&, int32_t index,
                             int32_t firstChannel, int32_t userBase, int32_t trigBase,
                             const UTlIniFile& iniFile)
    : TRcMezzanineA(board->GetParts(), "TRcMezzQW1006", index, 0, 0, 5, 150, 200),
      m_firstChannel(firstChannel), m_nbrChannels(Qw1006ChannelCount(board->GetBoardDesc()))
{
    for (int32_t k = 0; k < m_nbrChannels; ++k) {
        const auto slot = static_cast<size_t>(k);
        m_chanDescs[slot] =
            std::make_unique<TRcChanDesc>(board->GetBoardDesc(), board->GetChannelsDesc(), board,
                                          firstChannel + k, userBase, trigBase, FrontEndType);
        m_channels[slot] = std::make_unique<TRcChannelCntrlLikeFRT1006>(
            board->GetParts(), iniFile, board->GetBoardDesc(), *m_chanDescs[slot], board->GetHW_Control());
    }
}

TRcMezzQW1006::~TRcMezzQW1006() = default;

DDrStatus TRcMezzQW1006::Power(HW_ListExec&, const PowerState&)
{
    return DDrStatus();
}

DDrStatus TRcMezzQW1006::Init(HW_ListExec& list)
{
    return Power(list, PowerUp);
}

DDrStatus TRcMezzQW1006::Reset(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcMezzQW1006::DeviceIO(DDrPartIO&)
{
    return DDrStatus();
}

DDrStatus TRcMezzQW1006::GetRegisters(std::list<HW_RegisterA*>&)
{
    return DDrStatus();
}

DDrStatus TRcMezzQW1006::ConfFull(HW_ListExec& list, const TRcInstrSetup& setup, const TRcBoardConfA& conf)
{
    DDrStatus status;
    for (int32_t k = 0; k < m_nbrChannels; ++k) {
        status.KeepWorse(m_channels[static_cast<size_t>(k)]->ConfFull(list, setup, conf));
    }
    return status;
}

DDrStatus TRcMezzQW1006::ConfReload(HW_ListExec&)
{
    return DDrStatus();
}

bool TRcMezzQW1006::ContainsChannel(int32_t intChan) const
{
    return intChan >= m_firstChannel && intChan < m_firstChannel + m_nbrChannels;
}

TRcChannelCntrlA* TRcMezzQW1006::GetChannelCntrl(int32_t intChan) const
{
    return ContainsChannel(intChan) ? m_channels[static_cast<size_t>(intChan - m_firstChannel)].get()
                                    : nullptr;
}

const TRcChanDesc* TRcMezzQW1006::GetChanDesc(int32_t intChan) const
{
    const TRcChannelCntrlA* cntrl = GetChannelCntrl(intChan);
    return cntrl != nullptr ? &cntrl->GetChanDesc() : nullptr;
}

DDrStatus TRcMezzQW1006::GetAdcTemperature(int32_t, double& temperature) const
{
    temperature = 0.0;
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcMezzQW1006::TestCalParam(const TRcChanConf&, const MvCalParam&, MvFixedFS, MvBandWidthLimit,
                                      int32_t, int32_t, int32_t, int32_t, int32_t*, double*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcMezzQW1006::TestDelayCurve(TRcCalibratorMeasuresA&, const TRcChanDesc&, MvPath, int32_t, double,
                                        int32_t, double, double, double*, double*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcMezzQW1006::TestCurrentDelays(TRcCalibratorMeasuresA&, const TRcChanDesc&, MvPath, double,
                                           int32_t, double*, double*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}
