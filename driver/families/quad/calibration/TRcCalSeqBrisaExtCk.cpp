#include "TRcCalSeqBrisaExtCk.h"

#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"

TRcCalSeqBrisaExtCk::TRcCalSeqBrisaExtCk(const char* name, const TRcCalPartList& parts,
                                         const CalibrateWhichDDR& which, TRcCalibratorMeasuresA& measures,
                                         const TRcDescBoardA& boardDesc, const TRcDescBrisa&,
                                         const TRcCalDescBrisa& calDesc, const TRcCalFlags& flags)
    : TRcCalSeqBrisa(name, parts)
{
    AddBanksAndChannels(which, flags, measures, boardDesc,
                        [&](const TRcChanDesc& channel) { AddChannel_ExtCk(channel, calDesc, measures); });
    if (!measures.IsAnZKBUSSlave()) {
        TRcCalSeqSetup input;
        input.Add_s32(TRcCalSeqSetupItem::AttrExtClockFreq, TRcCalibratorMeasuresA::ExtCkInput);
        AddStep(TRcCal::IdFEN863_BaseBoard_CalTDC, input);
    }
}

TRcCalSeqBrisaExtCk::~TRcCalSeqBrisaExtCk() = default;

void TRcCalSeqBrisaExtCk::AddChannel_ExtCk(const TRcChanDesc& channel, const TRcCalDescBrisa&,
                                           TRcCalibratorMeasuresA& measures)
{
    TRcCalSeqSetup setup;
    UserChannel user{};
    if (!StartUserChannel(channel, measures, setup, user)) {
        return;
    }
    setup.Add_s32(TRcCalSeqSetupItem::AttrExtClockFreq, TRcCalibratorMeasuresA::ExtCkUser);
    const TRcInstrSetup* userSetup = measures.GetUserSetupP();
    if (userSetup != nullptr && userSetup->GetLUVSetup().IsChannelValid(channel)) {
        if (measures.GetChanConfCal(channel).nbrAdc >= 2) {
            AddStep(TRcCal::IdAdc_Delay, setup);
        }
        AddStep(TRcCal::IdMezzanine00, setup);
        if (UseTriggerBandwidth(channel, user, setup)) {
            AddStep(TRcCal::IdMezzanine00, setup);
        }
    } else {
        UseTriggerBandwidth(channel, user, setup);
    }
    AddTrigger(setup, measures, channel, user.fullScale, user.impIndex);
}
