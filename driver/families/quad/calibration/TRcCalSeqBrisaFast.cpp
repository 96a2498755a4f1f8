#include "TRcCalSeqBrisaFast.h"

#include "TRcCalDescBrisa.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanDesc.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"

TRcCalSeqBrisaFast::TRcCalSeqBrisaFast(const char* name, const TRcCalPartList& parts,
                                       const CalibrateWhichDDR& which, TRcCalibratorMeasuresA& measures,
                                       const TRcDescBoardA& boardDesc, const TRcDescBrisa&,
                                       const TRcCalDescBrisa& calDesc, const TRcCalFlags& flags)
    : TRcCalSeqBrisa(name, parts)
{
    AddBanksAndChannels(which, flags, measures, boardDesc,
                        [&](const TRcChanDesc& channel) { AddChannel_Fast(channel, calDesc, measures); });
    if (!measures.IsAnZKBUSSlave()) {
        AddTdc(TRcCalSeqSetup(), measures, boardDesc, calDesc);
    }
}

TRcCalSeqBrisaFast::~TRcCalSeqBrisaFast() = default;

void TRcCalSeqBrisaFast::AddChannel_Fast(const TRcChanDesc& channel, const TRcCalDescBrisa& calDesc,
                                         TRcCalibratorMeasuresA& measures)
{
    TRcCalSeqSetup setup;
    UserChannel user{};
    if (!StartUserChannel(channel, measures, setup, user)) {
        return;
    }
    const TRcInstrSetup* userSetup = measures.GetUserSetupP();
    if (userSetup != nullptr && userSetup->GetLUVSetup().IsChannelValid(channel)) {
        for (const double frequency :
             calDesc.GetCalibrationFrequencies(user.path, TRcCalDescA::FreqGainOffsetResync)) {
            if (!measures.SetTimeBaseConfigIntCk(frequency)) {
                continue;
            }
            TRcCalSeqSetup step(setup);
            step.Add_f64(TRcCalSeqSetupItem::AttrIntClockFreq, frequency);
            if (!calDesc.GetSkipDelay()) {
                AddDelay(user.path, step, measures, calDesc, channel);
            }
            AddMezzanineCal(user.path, measures, step, channel, calDesc);
            if (UseTriggerBandwidth(channel, user, step)) {
                AddMezzanineCal(user.path, measures, step, channel, calDesc);
            }
        }
    }
    UseTriggerBandwidth(channel, user, setup);
    AddTrigger(setup, measures, channel, user.fullScale, user.impIndex);
}
