#include "TRcCalSeqKX858ExtCk.h"

#include "TRcBoard.h"
#include "TRcCalDescKX858.h"
#include "TRcCalFlags.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcDescBoardA.h"

TRcCalSeqKX858ExtCk::TRcCalSeqKX858ExtCk(const char* serial, int32_t nbrMemories, bool generator,
                                         TRcCalibratorMeasuresA& measures, const TRcDescBoardA& boardDesc,
                                         const DDrDescA&, const TRcCalDescKX858& calDesc,
                                         const TRcCalPartList& parts, const TRcCalFlags& flags)
    : TRcCalSeqKX858(serial, parts)
{
    if (nbrMemories != 0)
        AddDDR(nbrMemories);
    if (generator)
        AddGEn();
    const bool allChannels = flags.GetChannelNbr() == 0;
    if (!measures.IsAnZKBUSSlave() && allChannels) {
        TRcCalSeqSetup input;
        input.Add_s32(TRcCalSeqSetupItem::AttrExtClockFreq, TRcCalibratorMeasuresA::ExtCkInput);
        AddStep(TRcCal::IdFEN863_BaseBoard_CalTDC, input);
        if (!calDesc.GetSingleTdc()) {
            measures.SetTimeBaseConfigExtCk(TRcCalibratorMeasuresA::ExtCkInputHalf);
            TRcCalSeqSetup half;
            half.Add_s32(TRcCalSeqSetupItem::AttrExtClockFreq, TRcCalibratorMeasuresA::ExtCkInputHalf);
            AddStep(TRcCal::IdFEN863_BaseBoard_CalTDC, half);
        }
    }
    measures.SetTimeBaseConfigExtCk(TRcCalibratorMeasuresA::ExtCkUser);
    TRcCalSeqSetup user;
    user.Add_s32(TRcCalSeqSetupItem::AttrExtClockFreq, TRcCalibratorMeasuresA::ExtCkUser);
    for (const TRcChanDesc* chanDesc : ChannelsToCalibrate(flags, measures, boardDesc))
        AddChannel_ExtCk(user, *chanDesc, calDesc, measures);
    if (allChannels)
        AddExtTrigOfBoard(boardDesc);
}

TRcCalSeqKX858ExtCk::~TRcCalSeqKX858ExtCk() = default;

void TRcCalSeqKX858ExtCk::AddBoardStep(const TRcCalSeqSetup& setup, const TRcCalDescKX858& calDesc)
{
    AddStep(TRcCal::IdBoard_CalAdcGainOffset, setup);
    if (calDesc.GetIbias() != 0)
        AddStep(TRcCal::IdBoard_CalIbias, setup);
}

void TRcCalSeqKX858ExtCk::AddChannel_ExtCk(const TRcCalSeqSetup& setup, const TRcChanDesc& chanDesc,
                                           const TRcCalDescKX858& calDesc, TRcCalibratorMeasuresA& measures)
{
    TRcCalSeqSetup step(setup);
    FastChannel user{};
    if (!StartFastChannel(chanDesc, measures, step, user, false))
        return;
    const int32_t converters = measures.GetChanConfCal(chanDesc).nbrAdc;
    if (converters > 1 && !calDesc.GetSkipDelay())
        AddStep(TRcCal::IdBoard_CalDelay, step);
    AddBoardStep(step, calDesc);
    const MvBandWidthLimit triggerBandwidth = chanDesc.GetDigSetupCalP()->SetBandWidthLimitForTrigCal();
    if (triggerBandwidth != user.bandwidth) {
        step.Replace_s32(TRcCalSeqSetupItem::AttrBwLimit, user.bandwidth, triggerBandwidth);
        AddBoardStep(step, calDesc);
    }
    AddTrigger(step, measures, chanDesc, user.input, user.fullScale, user.impIndex);
    if (converters > 1) {
        if (!calDesc.GetSkipSampEffCal())
            AddStep(TRcCal::IdBoard_CalSampEfficiency, step);
        if (!calDesc.GetSkipDelay() && calDesc.GetSecondDelay())
            AddStep(TRcCal::IdBoard_CalDelay, step);
    }
}
