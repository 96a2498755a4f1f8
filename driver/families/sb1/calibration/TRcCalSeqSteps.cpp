#include "TRcCalSeqSteps.h"

#include "TRcBoard.h"
#include "TRcCalDescA.h"
#include "TRcCalFlags.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlA.h"
#include "TRcChannelSetup.h"
#include "TRcDescBoardA.h"
#include "TRcInstrSetup.h"
#include "TRcJib368.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetup.h"

#include <map>

namespace {

constexpr MvPath seqStepsTdcPath = 0;
constexpr int32_t seqStepsTdcChannel = 0;
constexpr MvCalImpIndex seqStepsOneMegOhm = 1;
constexpr int32_t seqStepsApplyChannel = -1;
// Only these trigger types have one trigger calibration per channel, and
// only for the channels 0 to 3.
constexpr int32_t seqStepsFirstChannelTrigType = 2;
constexpr int32_t seqStepsLastChannelTrigType = 4;
constexpr int32_t seqStepsChannelTriggers = 4;
// These trigger types have no external trigger to calibrate.
constexpr int32_t seqStepsStdTrigType = 1;
constexpr int32_t seqStepsNoExtTrigType = 3;

TRcCalSeqSetup SeqStepsWith(const TRcCalSeqSetup& setup, const TRcCalSeqSetupItem::Attribute& attribute,
                            double value)
{
    TRcCalSeqSetup extended(setup);
    extended.Add_f64(attribute, value);
    return extended;
}

TRcCalSeqSetup SeqStepsWith(const TRcCalSeqSetup& setup, const TRcCalSeqSetupItem::Attribute& attribute,
                            int32_t value)
{
    TRcCalSeqSetup extended(setup);
    extended.Add_s32(attribute, value);
    return extended;
}

} // namespace

TRcCalSeqSteps::TRcCalSeqSteps(const TRcCalPartList& parts, const char* serial) : TRcCalSeq(parts, serial) {}

TRcCalSeqSteps::~TRcCalSeqSteps() = default;

void TRcCalSeqSteps::AddExtTrig()
{
    AddStep(TRcCal::IdTrigExt1_CalTrigger, TRcCalSeqSetup());
}

void TRcCalSeqSteps::AddExtTrigOfBoard(const TRcDescBoardA& boardDesc)
{
    const int32_t triggerType = boardDesc.GetTriggerType();
    if (triggerType != seqStepsStdTrigType && triggerType != seqStepsNoExtTrigType)
        AddExtTrig();
}

void TRcCalSeqSteps::AddTdcSteps(TRcCalibratorMeasuresA& measures, const TRcCalDescA& calDesc,
                                 bool withResync)
{
    measures.SetPath(seqStepsTdcPath);
    TRcCalSeqSetup base;
    base.Add_s32(TRcCalSeqSetupItem::AttrPath, seqStepsTdcPath);
    std::set<double> frequencies;
    calDesc.GetTDCFrequencies(frequencies);
    for (auto frequency = frequencies.rbegin(); frequency != frequencies.rend(); ++frequency) {
        measures.SetTimeBaseConfigIntCk(*frequency);
        const TRcCalSeqSetup tdc = SeqStepsWith(base, TRcCalSeqSetupItem::AttrIntClockFreq, *frequency);
        if (withResync)
            AddStep(TRcCal::IdFEN863_BaseBoard_CalResync,
                    SeqStepsWith(tdc, TRcCalSeqSetupItem::AttrChannel, seqStepsTdcChannel));
        AddStep(TRcCal::IdFEN863_BaseBoard_CalTDC, tdc);
    }
}

void TRcCalSeqSteps::AddBoard(const std::set<double>& frequencies, const TRcCalSeqSetup& setup,
                              const TRcCalDescA& calDesc)
{
    for (auto frequency = frequencies.rbegin(); frequency != frequencies.rend(); ++frequency) {
        const TRcCalSeqSetup step = SeqStepsWith(setup, TRcCalSeqSetupItem::AttrIntClockFreq, *frequency);
        AddStep(TRcCal::IdBoard_CalAdcGainOffset, step);
        if (calDesc.GetIbias() != 0)
            AddStep(TRcCal::IdBoard_CalIbias, step);
    }
}

void TRcCalSeqSteps::AddBoard_AllBw(const std::set<double>& frequencies, TRcCalibratorMeasuresA& measures,
                                    const TRcCalSeqSetup& setup, const TRcChanDesc& chanDesc,
                                    const TRcCalDescA& calDesc)
{
    const int32_t bandwidths = measures.GetNbrBandwidths(chanDesc);
    for (int32_t i = 0; i < bandwidths; ++i) {
        const MvBandWidthLimit bandwidth = measures.GetBandwidth(chanDesc, i);
        measures.SetChannelBwLimit(chanDesc, bandwidth);
        AddBoard(frequencies, SeqStepsWith(setup, TRcCalSeqSetupItem::AttrBwLimit, bandwidth), calDesc);
    }
}

void TRcCalSeqSteps::AddSampEff(const TRcCalSeqSetup& setup, double frequency)
{
    AddStep(TRcCal::IdBoard_CalSampEfficiency,
            SeqStepsWith(setup, TRcCalSeqSetupItem::AttrIntClockFreq, frequency));
}

void TRcCalSeqSteps::AddDelay(const std::set<double>& frequencies, const TRcCalSeqSetup& setup)
{
    for (auto frequency = frequencies.rbegin(); frequency != frequencies.rend(); ++frequency)
        AddStep(TRcCal::IdBoard_CalDelay,
                SeqStepsWith(setup, TRcCalSeqSetupItem::AttrIntClockFreq, *frequency));
}

void TRcCalSeqSteps::AddTrigger(const TRcCalSeqSetup& setup, TRcCalibratorMeasuresA& measures,
                                const TRcChanDesc& chanDesc, int32_t input, const MvFixedFS& fullScale,
                                const MvCalImpIndex& impIndex)
{
    TRcChannelSetup* calChannel = chanDesc.GetDigSetupCalP();
    const MvBandWidthLimit bandwidth = calChannel != nullptr ? calChannel->SetBandWidthLimitForTrigCal() : 0;
    measures.SetChannelFullScaleAndImp(chanDesc, input, fullScale, impIndex);
    const TRcCalSeqSetup step = SeqStepsWith(setup, TRcCalSeqSetupItem::AttrBwLimit, bandwidth);
    const TRcBoard* board = measures.GetBoardP();
    const int32_t triggerType = board != nullptr ? board->GetBoardDesc().GetTriggerType() : 0;
    if (triggerType < seqStepsFirstChannelTrigType || triggerType > seqStepsLastChannelTrigType) {
        AddStep(TRcCal::IdTrigger_CalTrigger, step);
        return;
    }
    // Past channel 3 the next identities are the external trigger's and the
    // common trigger's: such a channel has no trigger of its own to calibrate.
    const int32_t channel = chanDesc.GetIntChanNbr();
    if (channel >= 0 && channel < seqStepsChannelTriggers)
        AddStep(static_cast<TRcCal::Id>(TRcCal::IdJib368_00_CalTrigger + channel), step);
}

std::vector<const TRcChanDesc*> TRcCalSeqSteps::ChannelsToCalibrate(const TRcCalFlags& flags,
                                                                    TRcCalibratorMeasuresA& measures,
                                                                    const TRcDescBoardA& boardDesc)
{
    std::vector<const TRcChanDesc*> channels;
    if (flags.GetChannelNbr() != 0) {
        if (const TRcChanDesc* chanDesc = flags.GetChanDesc())
            channels.push_back(chanDesc);
        return channels;
    }
    for (int32_t channel = 0; channel < boardDesc.GetNbrOfDigChannels(); ++channel) {
        if (const TRcChanDesc* chanDesc = measures.GetDigChanDesc(channel))
            channels.push_back(chanDesc);
    }
    return channels;
}

std::vector<const TRcChanDesc*> TRcCalSeqSteps::ChannelsInUse(TRcCalibratorMeasuresA& measures)
{
    std::vector<const TRcChanDesc*> channels;
    const TRcLUVSetup* luv = measures.GetLUVSetup();
    const TRcBoard* board = measures.GetBoardP();
    if (luv == nullptr || board == nullptr)
        return channels;
    std::map<int32_t, int32_t> available;
    luv->GetAvailChanMap(available);
    for (const auto& [channelNbr, converters] : available) {
        const TRcChannelCntrlA* control = converters != 0 ? board->GetChannelCntrl(channelNbr) : nullptr;
        if (control != nullptr)
            channels.push_back(&control->GetChanDesc());
    }
    return channels;
}

void TRcCalSeqSteps::AddFullScales(int32_t inputs, int32_t impedances, TRcCalibratorMeasuresA& measures,
                                   const TRcCalDescA& calDesc, const TRcChanDesc& chanDesc,
                                   const TRcCalSeqSetup& channelSetup,
                                   const std::set<double>& gainFrequencies)
{
    for (int32_t input = 0; input < inputs; ++input) {
        for (MvCalImpIndex impIndex = 0; impIndex < impedances; ++impIndex) {
            const TRcChanDesc::FullScaleMap& fullScales =
                impIndex == seqStepsOneMegOhm ? chanDesc.GetFullScales1M() : chanDesc.GetFullScales50();
            for (auto entry = fullScales.rbegin(); entry != fullScales.rend(); ++entry) {
                const MvFixedFS fullScale = entry->first;
                measures.SetChannelFullScaleAndImp(chanDesc, input, fullScale, impIndex);
                TRcCalSeqSetup fullScaleSetup(channelSetup);
                fullScaleSetup.Add_s32(TRcCalSeqSetupItem::AttrInput, input);
                fullScaleSetup.Add_s32(TRcCalSeqSetupItem::AttrImpIndex, impIndex);
                fullScaleSetup.Add_s32(TRcCalSeqSetupItem::AttrFullScale, fullScale);
                fullScaleSetup.Add_s32(TRcCalSeqSetupItem::AttrApplyChannel, seqStepsApplyChannel);
                AddBoard_AllBw(gainFrequencies, measures, fullScaleSetup, chanDesc, calDesc);
                if (TRcJib368::IsFSAcceptedForTrigCal(impIndex, fullScale))
                    AddTrigger(fullScaleSetup, measures, chanDesc, input, fullScale, impIndex);
            }
        }
    }
}

void TRcCalSeqSteps::AddSampEffIfListed(const std::set<double>& delayFrequencies, const TRcCalSeqSetup& setup,
                                        TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc,
                                        const TRcCalDescA& calDesc)
{
    if (TRcTbSetup* timebase = measures.GetTimeBaseSetup()) {
        timebase->SetSampInterval(0.0);
        timebase->Update(false);
    }
    const double sampEffFrequency =
        calDesc.GetAdcFreqForSampEffCal() * measures.GetChanConfCal(chanDesc).nbrTor;
    if (delayFrequencies.count(sampEffFrequency) != 0 && !calDesc.GetSkipSampEffCal())
        AddSampEff(setup, sampEffFrequency);
}

bool TRcCalSeqSteps::StartFastChannel(const TRcChanDesc& chanDesc, TRcCalibratorMeasuresA& measures,
                                      TRcCalSeqSetup& setup, FastChannel& channel, bool withUserInput)
{
    const TRcChannelSetup* user = chanDesc.GetDigSetupUserP();
    TRcChannelSetup* calibration = chanDesc.GetDigSetupCalP();
    const TRcInstrSetup* userSetup = measures.GetUserSetupP();
    if (user == nullptr || calibration == nullptr || userSetup == nullptr)
        return false;
    channel.fullScale = user->GetFullScale(UTlVar::Status::Coherent);
    channel.bandwidth = user->GetBandWidthLimit();
    channel.impIndex = user->GetCalImpIndex();
    channel.input = user->GetMultiInput();
    measures.SetChannelFullScaleAndImp(chanDesc, channel.input, channel.fullScale, channel.impIndex);
    const TRcLUVSetup& userLuv = userSetup->GetLUVSetup();
    channel.path = userLuv.GetPath();

    setup.Add_s32(TRcCalSeqSetupItem::AttrPath, channel.path);
    measures.SetPath(channel.path);
    setup.Add_s32(TRcCalSeqSetupItem::AttrInput, withUserInput ? channel.input : 0);
    setup.Add_s32(TRcCalSeqSetupItem::AttrFullScale, channel.fullScale);
    setup.Add_s32(TRcCalSeqSetupItem::AttrImpIndex, channel.impIndex);
    setup.Add_s32(TRcCalSeqSetupItem::AttrChannel, chanDesc.GetIntChanNbr());
    measures.SetChannelFullScale(channel.fullScale, chanDesc);
    calibration->SetBandWidthLimit(channel.bandwidth);
    setup.Add_s32(TRcCalSeqSetupItem::AttrBwLimit, channel.bandwidth);
    return userLuv.IsChannelValid(chanDesc);
}
