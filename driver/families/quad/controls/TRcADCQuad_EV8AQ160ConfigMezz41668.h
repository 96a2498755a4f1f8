#pragma once

#include "DDrBoardId.h"
#include "TRcADCQuad_EV8AQ160ConfigA.h"

// The quad ADC of the two-channel Brisa mezzanine: on path "Combine1" cores
// 0 and 1 sample the first channel and cores 2 and 3 the second; on the two
// "Combine2" paths all four cores interleave on one channel.
class TRcADCQuad_EV8AQ160ConfigMezz41668 : public TRcADCQuad_EV8AQ160ConfigA
{
public:
    TRcADCQuad_EV8AQ160ConfigMezz41668(const DDrBoardId& board, int32_t firstChannel)
        : m_board(board), m_firstChannel(firstChannel)
    {}

    uint32_t CodeCtrlReg(MvPath path, int32_t interleave) const override;
    const TRcChannelSetup* GetChanSetupForAdc(int32_t adc, MvPath path, int32_t interleave,
                                              const TRcInstrSetup& setup) const override;

private:
    DDrBoardId m_board;
    int32_t m_firstChannel;
};
