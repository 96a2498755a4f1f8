#pragma once

#include "DDrLogicDevFpgaQW9566.h"
#include "TRcChannelCntrlMezzFRT.h"
#include "TRcClkDist_AD9514.h"

#include <cstdint>

// The channel control of front-end type 18, the FRT9566 mezzanine: an
// AD9514 clock distribution in place of the master clock part, the
// mezzanine FPGA on the channel that heads each half of the board, and
// no filter, delays or look-up table of its own.
class TRcChannelCntrlLikeFRT9566 : public TRcChannelCntrlMezzFRT<TRcClkDist_AD9514, DDrLogicDevFpgaQW9566>
{
public:
    using TestPattern = int32_t;

    TRcChannelCntrlLikeFRT9566(DDrPartList& parts, const UTlIniFile& ini, const TRcDescBoardA& boardDesc,
                               const TRcChanDesc& chanDesc, HW_Control* control);
    ~TRcChannelCntrlLikeFRT9566() override;

protected:
    DDrStatus LoadFpga(DDrLogicDevFpgaQW9566& fpga, bool internalClock) override;

private:
    static FpgaPlace PlaceOf(const TRcDescBoardA& boardDesc, const TRcChanDesc& chanDesc);
};
