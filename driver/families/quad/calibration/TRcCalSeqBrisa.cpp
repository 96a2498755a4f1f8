#include "TRcCalSeqBrisa.h"

#include "TRcCalDescBrisa.h"
#include "TRcCalFlags.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcDescBoardA.h"
#include "TRcInstrSetup.h"
#include "TRcJib368.h"
#include "TRcLUVSetup.h"

#include <map>
#include <set>

namespace {

using Item = TRcCalSeqSetupItem;
constexpr MvCalImpIndex BrisaSeq1MOhm = 1;

const TRcChanDesc::FullScaleMap& BrisaSeqFullScales(const TRcChanDesc& channel, MvCalImpIndex impIndex)
{
    return impIndex == BrisaSeq1MOhm ? channel.GetFullScales1M() : channel.GetFullScales50();
}

} // namespace

TRcCalSeqBrisa::TRcCalSeqBrisa(const char* name, const TRcCalPartList& parts) : TRcCalSeq(parts, name) {}

TRcCalSeqBrisa::~TRcCalSeqBrisa() = default;

void TRcCalSeqBrisa::AddDDR(const CalibrateWhichDDR& which)
{
    if (which == 1 || which == 2) {
        AddStep(TRcCal::IdDDrMemory00, TRcCalSeqSetup());
    }
    if (which == 2) {
        AddStep(TRcCal::IdDDrMemory01, TRcCalSeqSetup());
    }
}

void TRcCalSeqBrisa::AddDelay(MvPath, const TRcCalSeqSetup& setup, TRcCalibratorMeasuresA& measures,
                              const TRcCalDescBrisa&, const TRcChanDesc& channel)
{
    if (measures.GetChanConfCal(channel).nbrAdc >= 2) {
        AddStep(TRcCal::IdAdc_Delay, setup);
    }
}

void TRcCalSeqBrisa::AddMezzanineCal(MvPath, TRcCalibratorMeasuresA&, const TRcCalSeqSetup& setup,
                                     const TRcChanDesc&, const TRcCalDescBrisa&)
{
    AddStep(TRcCal::IdMezzanine00, setup);
}

void TRcCalSeqBrisa::AddMezzanineCal_AllBw(MvPath path, TRcCalibratorMeasuresA& measures,
                                           const TRcCalSeqSetup& setup, const TRcChanDesc& channel,
                                           const TRcCalDescBrisa& calDesc)
{
    // Every limit the channel offers at the full scale and impedance being
    // stepped, the channel without limit too: a reset channel has none.
    const int32_t bandwidths = measures.GetNbrBandwidths(channel);
    for (int32_t index = 0; index < bandwidths; ++index) {
        const MvBandWidthLimit bandwidth = measures.GetBandwidth(channel, index);
        if (TRcChannelSetup* calibration = channel.GetDigSetupCalP(); calibration != nullptr) {
            calibration->SetBandWidthLimit(bandwidth);
        }
        TRcCalSeqSetup step(setup);
        step.Add_s32(Item::AttrBwLimit, bandwidth);
        AddMezzanineCal(path, measures, step, channel, calDesc);
    }
}

void TRcCalSeqBrisa::AddTrigger(const TRcCalSeqSetup& setup, TRcCalibratorMeasuresA& measures,
                                const TRcChanDesc& channel, MvFixedFS fullScale, MvCalImpIndex impIndex)
{
    TRcChannelSetup* calibration = channel.GetDigSetupCalP();
    const MvBandWidthLimit limit = calibration != nullptr ? calibration->SetBandWidthLimitForTrigCal() : 0;
    measures.SetChannelFullScaleAndImp(channel, 0, fullScale, impIndex);
    TRcCalSeqSetup step(setup);
    step.Add_s32(Item::AttrBwLimit, limit);
    AddStep(static_cast<TRcCal::Id>(TRcCal::IdJib368_00_CalTrigger + channel.GetIntChanNbr()), step);
}

void TRcCalSeqBrisa::AddTdc(const TRcCalSeqSetup& setup, TRcCalibratorMeasuresA& measures,
                            const TRcDescBoardA&, const TRcCalDescBrisa& calDesc)
{
    measures.SetPath(0);
    TRcCalSeqSetup base(setup);
    base.Add_s32(Item::AttrPath, 0);
    std::set<double> frequencies;
    calDesc.GetTDCFrequencies(frequencies);
    for (const double frequency : frequencies) {
        measures.SetTimeBaseConfigIntCk(frequency);
        TRcCalSeqSetup step(base);
        step.Add_f64(Item::AttrIntClockFreq, frequency);
        AddStep(TRcCal::IdFEN863_BaseBoard_CalTDC, step);
    }
}

void TRcCalSeqBrisa::AddPath(int32_t nbrImpedances, TRcCalibratorMeasuresA& measures,
                             const TRcCalDescBrisa& calDesc, MvPath path)
{
    measures.SetPath(path);
    TRcCalSeqSetup pathSetup;
    pathSetup.Add_s32(Item::AttrPath, path);
    std::map<int32_t, int32_t> available;
    if (const TRcLUVSetup* luv = measures.GetLUVSetup(); luv != nullptr) {
        luv->GetAvailChanMap(available);
    }
    std::vector<std::pair<const TRcChanDesc*, bool>> channels;
    for (const auto& [controller, used] : available) {
        if (const TRcChanDesc* channel = measures.GetDigChanDesc(controller); channel != nullptr) {
            channels.emplace_back(channel, used != 0);
        }
    }
    const auto forEachFullScale = [&](const TRcChanDesc& channel, const TRcCalSeqSetup& setup, auto action) {
        for (MvCalImpIndex impIndex = 0; impIndex < nbrImpedances; ++impIndex) {
            for (const auto& [fullScale, range] : BrisaSeqFullScales(channel, impIndex)) {
                measures.SetChannelFullScaleAndImp(channel, 0, fullScale, impIndex);
                TRcCalSeqSetup step(setup);
                step.Add_s32(Item::AttrImpIndex, impIndex);
                step.Add_s32(Item::AttrFullScale, fullScale);
                step.Add_s32(Item::AttrApplyChannel, -1);
                action(step, fullScale, impIndex);
            }
        }
    };
    for (const double frequency :
         calDesc.GetCalibrationFrequencies(path, TRcCalDescA::FreqGainOffsetResync)) {
        if (!measures.SetTimeBaseConfigIntCk(frequency)) {
            continue;
        }
        TRcCalSeqSetup frequencySetup(pathSetup);
        frequencySetup.Add_f64(Item::AttrIntClockFreq, frequency);
        for (const auto& [channel, used] : channels) {
            TRcCalSeqSetup channelSetup(frequencySetup);
            channelSetup.Add_s32(Item::AttrInput, 0);
            channelSetup.Add_s32(Item::AttrChannel, channel->GetIntChanNbr());
            if (!calDesc.GetSkipDelay()) {
                AddDelay(path, channelSetup, measures, calDesc, *channel);
            }
            forEachFullScale(*channel, channelSetup,
                             [&](const TRcCalSeqSetup& step, MvFixedFS, MvCalImpIndex) {
                                 if (used) {
                                     AddMezzanineCal_AllBw(path, measures, step, *channel, calDesc);
                                 }
                             });
        }
    }
    for (const auto& [channel, used] : channels) {
        TRcCalSeqSetup triggerSetup(pathSetup);
        triggerSetup.Add_s32(Item::AttrInput, 0);
        triggerSetup.Add_s32(Item::AttrChannel, channel->GetIntChanNbr());
        forEachFullScale(*channel, triggerSetup,
                         [&](const TRcCalSeqSetup& step, MvFixedFS fullScale, MvCalImpIndex impIndex) {
                             if (TRcJib368::IsFSAcceptedForTrigCal(impIndex, fullScale)) {
                                 AddTrigger(step, measures, *channel, fullScale, impIndex);
                             }
                         });
    }
}

bool TRcCalSeqBrisa::StartUserChannel(const TRcChanDesc& channel, TRcCalibratorMeasuresA& measures,
                                      TRcCalSeqSetup& setup, UserChannel& user)
{
    const TRcChannelSetup* userSetup = channel.GetDigSetupUserP();
    TRcChannelSetup* calibration = channel.GetDigSetupCalP();
    if (userSetup == nullptr || calibration == nullptr) {
        return false;
    }
    user.fullScale = userSetup->GetFullScale(UTlVar::Status::Coherent);
    user.bandwidth = userSetup->GetBandWidthLimit();
    user.impIndex = userSetup->GetCalImpIndex();
    const TRcLUVSetup* luv =
        measures.GetUserSetupP() != nullptr ? &measures.GetUserSetupP()->GetLUVSetup() : nullptr;
    user.path = luv != nullptr ? luv->GetPath() : 0;
    measures.SetChannelFullScaleAndImp(channel, 0, user.fullScale, user.impIndex);
    setup.Add_s32(Item::AttrPath, user.path);
    setup.Add_s32(Item::AttrInput, 0);
    setup.Add_s32(Item::AttrFullScale, user.fullScale);
    setup.Add_s32(Item::AttrImpIndex, user.impIndex);
    setup.Add_s32(Item::AttrChannel, channel.GetIntChanNbr());
    measures.SetPath(user.path);
    calibration->SetBandWidthLimit(user.bandwidth);
    setup.Add_s32(Item::AttrBwLimit, user.bandwidth);
    return true;
}

bool TRcCalSeqBrisa::UseTriggerBandwidth(const TRcChanDesc& channel, const UserChannel& user,
                                         TRcCalSeqSetup& setup)
{
    const MvBandWidthLimit limit = channel.GetDigSetupCalP()->SetBandWidthLimitForTrigCal();
    if (limit == user.bandwidth) {
        return false;
    }
    setup.Replace_s32(Item::AttrBwLimit, user.bandwidth, limit);
    return true;
}

void TRcCalSeqBrisa::AddBanksAndChannels(const CalibrateWhichDDR& which, const TRcCalFlags& flags,
                                         TRcCalibratorMeasuresA& measures, const TRcDescBoardA& boardDesc,
                                         const std::function<void(const TRcChanDesc&)>& addChannel)
{
    AddDDR(which);
    for (const TRcChanDesc* channel : ChannelsToCalibrate(flags, measures, boardDesc)) {
        addChannel(*channel);
    }
}

std::vector<const TRcChanDesc*> TRcCalSeqBrisa::ChannelsToCalibrate(const TRcCalFlags& flags,
                                                                    TRcCalibratorMeasuresA& measures,
                                                                    const TRcDescBoardA& boardDesc)
{
    std::vector<const TRcChanDesc*> channels;
    if (flags.GetChannelNbr() != 0) {
        if (const TRcChanDesc* channel = flags.GetChanDesc(); channel != nullptr) {
            channels.push_back(channel);
        }
        return channels;
    }
    for (int32_t channel = 0; channel < boardDesc.GetNbrOfDigChannels(); ++channel) {
        if (const TRcChanDesc* desc = measures.GetDigChanDesc(channel); desc != nullptr) {
            channels.push_back(desc);
        }
    }
    return channels;
}
