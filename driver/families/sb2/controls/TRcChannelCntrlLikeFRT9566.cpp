#include "TRcChannelCntrlLikeFRT9566.h"

#include "TRcDescBoardA.h"

namespace {

constexpr MvFPGARegConf Frt9566FirstRegConf = 6;
constexpr MvFPGARegConf Frt9566OtherRegConf = 4;
constexpr int32_t Frt9566FirstFpga = 16;

} // namespace

TRcChannelCntrlLikeFRT9566::FpgaPlace TRcChannelCntrlLikeFRT9566::PlaceOf(const TRcDescBoardA& boardDesc,
                                                                          const TRcChanDesc& chanDesc)
{
    const int32_t half = boardDesc.GetNbrOfDigChannels() / 2;
    const int32_t position = chanDesc.GetPhysicalPosition();
    FpgaPlace place;
    if (half > 0 && position % half == 0) {
        place.present = true;
        place.regConf = position / half == 0 ? Frt9566FirstRegConf : Frt9566OtherRegConf;
        place.number = position / half + Frt9566FirstFpga;
    }
    return place;
}

TRcChannelCntrlLikeFRT9566::TRcChannelCntrlLikeFRT9566(DDrPartList& parts, const UTlIniFile& ini,
                                                       const TRcDescBoardA& boardDesc,
                                                       const TRcChanDesc& chanDesc, HW_Control* control)
    : TRcChannelCntrlMezzFRT(parts, ini, boardDesc, chanDesc, control, PlaceOf(boardDesc, chanDesc))
{}

TRcChannelCntrlLikeFRT9566::~TRcChannelCntrlLikeFRT9566() = default;

DDrStatus TRcChannelCntrlLikeFRT9566::LoadFpga(DDrLogicDevFpgaQW9566& fpga, bool)
{
    return fpga.LoadFull();
}
