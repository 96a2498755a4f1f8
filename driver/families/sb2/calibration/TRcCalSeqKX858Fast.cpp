#include "TRcCalSeqKX858Fast.h"

#include "TRcCalDescKX858.h"
#include "TRcCalFlags.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcDescBoardA.h"

TRcCalSeqKX858Fast::TRcCalSeqKX858Fast(const char* serial, int32_t nbrMemories, bool generator,
                                       TRcCalibratorMeasuresA& measures, const TRcDescBoardA& boardDesc,
                                       const DDrDescA&, const TRcCalDescKX858& calDesc,
                                       const TRcCalPartList& parts, const TRcCalFlags& flags)
    : TRcCalSeqKX858(serial, parts)
{
    AddFrameStart(nbrMemories, generator, measures, calDesc);
    for (const TRcChanDesc* chanDesc : ChannelsToCalibrate(flags, measures, boardDesc))
        AddChannel_Fast(*chanDesc, calDesc, measures);
    AddExtTrigOfBoard(boardDesc);
}

TRcCalSeqKX858Fast::~TRcCalSeqKX858Fast() = default;

void TRcCalSeqKX858Fast::AddChannel_Fast(const TRcChanDesc& chanDesc, const TRcCalDescKX858& calDesc,
                                         TRcCalibratorMeasuresA& measures)
{
    TRcCalSeqSetup setup;
    FastChannel user{};
    if (!StartFastChannel(chanDesc, measures, setup, user))
        return;
    const std::set<double>& gainFrequencies =
        calDesc.GetCalibrationFrequencies(user.path, TRcCalDescA::FreqGainOffsetResync);
    const std::set<double>& delayFrequencies =
        calDesc.GetCalibrationFrequencies(user.path, TRcCalDescA::FreqDelaySampEff);
    if (!calDesc.GetSkipDelay())
        AddDelay(delayFrequencies, setup);
    AddBoard(gainFrequencies, setup, calDesc);
    const MvBandWidthLimit triggerBandwidth = chanDesc.GetDigSetupCalP()->SetBandWidthLimitForTrigCal();
    if (triggerBandwidth != user.bandwidth) {
        setup.Replace_s32(TRcCalSeqSetupItem::AttrBwLimit, user.bandwidth, triggerBandwidth);
        AddBoard(gainFrequencies, setup, calDesc);
    }
    AddSampEffIfListed(delayFrequencies, setup, measures, chanDesc, calDesc);
    AddSecondDelay(delayFrequencies, setup, calDesc);
    AddTrigger(setup, measures, chanDesc, user.input, user.fullScale, user.impIndex);
}
