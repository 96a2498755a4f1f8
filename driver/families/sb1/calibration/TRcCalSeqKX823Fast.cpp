#include "TRcCalSeqKX823Fast.h"

#include "TRcCalDescA.h"
#include "TRcCalFlags.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcDescBoardA.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"

TRcCalSeqKX823Fast::TRcCalSeqKX823Fast(const char* serial, bool ddrPresent, TRcCalibratorMeasuresA& measures,
                                       const TRcDescBoardA& boardDesc, const TRcCalDescA& calDesc,
                                       const TRcCalPartList& parts, const TRcCalFlags& flags)
    : TRcCalSeqKX823(parts, serial)
{
    AddDDRAndTdc(ddrPresent, measures, calDesc);
    if (flags.GetChannelNbr() != 0) {
        if (const TRcChanDesc* chanDesc = flags.GetChanDesc())
            AddChannel_Fast(*chanDesc, calDesc, measures);
    } else {
        for (int32_t channel = 0; channel < boardDesc.GetNbrOfDigChannels(); ++channel) {
            if (const TRcChanDesc* chanDesc = measures.GetDigChanDesc(channel))
                AddChannel_Fast(*chanDesc, calDesc, measures);
        }
    }
    AddExtTrigOfBoard(boardDesc);
}

TRcCalSeqKX823Fast::~TRcCalSeqKX823Fast() = default;

void TRcCalSeqKX823Fast::AddChannel_Fast(const TRcChanDesc& chanDesc, const TRcCalDescA& calDesc,
                                         TRcCalibratorMeasuresA& measures)
{
    const TRcChannelSetup* user = chanDesc.GetDigSetupUserP();
    TRcChannelSetup* calibration = chanDesc.GetDigSetupCalP();
    const TRcInstrSetup* userSetup = measures.GetUserSetupP();
    if (user == nullptr || calibration == nullptr || userSetup == nullptr)
        return;
    const MvFixedFS fullScale = user->GetFullScale(UTlVar::Status::Coherent);
    const MvBandWidthLimit bandwidth = user->GetBandWidthLimit();
    const MvCalImpIndex impIndex = user->GetCalImpIndex();
    const int32_t input = user->GetMultiInput();
    measures.SetChannelFullScaleAndImp(chanDesc, input, fullScale, impIndex);
    const TRcLUVSetup& userLuv = userSetup->GetLUVSetup();
    const MvPath path = userLuv.GetPath();

    TRcCalSeqSetup setup;
    setup.Add_s32(TRcCalSeqSetupItem::AttrPath, path);
    measures.SetPath(path);
    setup.Add_s32(TRcCalSeqSetupItem::AttrInput, input);
    setup.Add_s32(TRcCalSeqSetupItem::AttrFullScale, fullScale);
    setup.Add_s32(TRcCalSeqSetupItem::AttrImpIndex, impIndex);
    setup.Add_s32(TRcCalSeqSetupItem::AttrChannel, chanDesc.GetIntChanNbr());
    measures.SetChannelFullScale(fullScale, chanDesc);
    calibration->SetBandWidthLimit(bandwidth);
    setup.Add_s32(TRcCalSeqSetupItem::AttrBwLimit, bandwidth);
    if (!userLuv.IsChannelValid(chanDesc))
        return;

    const std::set<double>& gainFrequencies =
        calDesc.GetCalibrationFrequencies(path, TRcCalDescA::FreqGainOffsetResync);
    const std::set<double>& delayFrequencies =
        calDesc.GetCalibrationFrequencies(path, TRcCalDescA::FreqDelaySampEff);
    if (!measures.IsAnZKBUSSlave())
        AddResync(gainFrequencies, setup);
    AddBoard(gainFrequencies, setup, calDesc);
    const MvBandWidthLimit triggerBandwidth = calibration->SetBandWidthLimitForTrigCal();
    if (triggerBandwidth != bandwidth) {
        setup.Replace_s32(TRcCalSeqSetupItem::AttrBwLimit, bandwidth, triggerBandwidth);
        AddBoard(gainFrequencies, setup, calDesc);
    }
    AddSampEffAndDelay(delayFrequencies, setup, measures, chanDesc, calDesc);
    AddTrigger(setup, measures, chanDesc, input, fullScale, impIndex);
}
