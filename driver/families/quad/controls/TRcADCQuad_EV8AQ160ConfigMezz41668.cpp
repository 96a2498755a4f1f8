#include "TRcADCQuad_EV8AQ160ConfigMezz41668.h"

#include "TRcInstrSetup.h"

namespace {

constexpr MvPath Mezz41668Combine1 = 0;
constexpr MvPath Mezz41668Combine2Ch1 = 1;
constexpr MvPath Mezz41668Combine2Ch2 = 2;

} // namespace

uint32_t TRcADCQuad_EV8AQ160ConfigMezz41668::CodeCtrlReg(MvPath path, int32_t) const
{
    switch (path) {
    case Mezz41668Combine2Ch1:
        return 0x3CB;
    case Mezz41668Combine2Ch2:
        return 0x3C8;
    default:
        return 0x3C6;
    }
}

const TRcChannelSetup*
TRcADCQuad_EV8AQ160ConfigMezz41668::GetChanSetupForAdc(int32_t adc, MvPath path, int32_t,
                                                       const TRcInstrSetup& setup) const
{
    int32_t channel = m_firstChannel;
    if (path == Mezz41668Combine1) {
        channel = m_firstChannel + adc / 2;
    } else if (path == Mezz41668Combine2Ch1) {
        channel = m_firstChannel + 1;
    }
    return setup.GetSetupOfChannel_IntNb(m_board, channel);
}
