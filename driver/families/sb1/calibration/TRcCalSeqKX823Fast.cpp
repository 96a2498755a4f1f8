#include "TRcCalSeqKX823Fast.h"

#include "TRcCalDescA.h"
#include "TRcCalFlags.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcDescBoardA.h"

TRcCalSeqKX823Fast::TRcCalSeqKX823Fast(const char* serial, bool ddrPresent, TRcCalibratorMeasuresA& measures,
                                       const TRcDescBoardA& boardDesc, const TRcCalDescA& calDesc,
                                       const TRcCalPartList& parts, const TRcCalFlags& flags)
    : TRcCalSeqKX823(parts, serial)
{
    AddDDRAndTdc(ddrPresent, measures, calDesc);
    for (const TRcChanDesc* chanDesc : ChannelsToCalibrate(flags, measures, boardDesc))
        AddChannel_Fast(*chanDesc, calDesc, measures);
    AddExtTrigOfBoard(boardDesc);
}

TRcCalSeqKX823Fast::~TRcCalSeqKX823Fast() = default;

void TRcCalSeqKX823Fast::AddChannel_Fast(const TRcChanDesc& chanDesc, const TRcCalDescA& calDesc,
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
    if (!measures.IsAnZKBUSSlave())
        AddResync(gainFrequencies, setup);
    AddBoard(gainFrequencies, setup, calDesc);
    TRcChannelSetup* calibration = chanDesc.GetDigSetupCalP();
    const MvBandWidthLimit triggerBandwidth = calibration->SetBandWidthLimitForTrigCal();
    if (triggerBandwidth != user.bandwidth) {
        setup.Replace_s32(TRcCalSeqSetupItem::AttrBwLimit, user.bandwidth, triggerBandwidth);
        AddBoard(gainFrequencies, setup, calDesc);
    }
    AddSampEffAndDelay(delayFrequencies, setup, measures, chanDesc, calDesc);
    AddTrigger(setup, measures, chanDesc, user.input, user.fullScale, user.impIndex);
}
