#include "TRcCalSeqKX823.h"

#include "TRcBoard.h"
#include "TRcCalDescA.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlA.h"
#include "TRcChannelSetup.h"
#include "TRcDescBoardA.h"
#include "TRcJib368.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetup.h"

#include <map>

namespace {

constexpr MvPath seqKx823TdcPath = 0;
constexpr int32_t seqKx823TdcChannel = 0;
constexpr MvCalImpIndex seqKx823OneMegOhm = 1;
constexpr int32_t seqKx823ApplyChannel = -1;
// Only these trigger types have one trigger calibration per channel, and
// only for the channels 0 to 3.
constexpr int32_t seqKx823FirstChannelTrigType = 2;
constexpr int32_t seqKx823LastChannelTrigType = 4;
constexpr int32_t seqKx823ChannelTriggers = 4;
// These trigger types have no external trigger to calibrate.
constexpr int32_t seqKx823StdTrigType = 1;
constexpr int32_t seqKx823NoExtTrigType = 3;

TRcCalSeqSetup SeqKx823With(const TRcCalSeqSetup& setup, const TRcCalSeqSetupItem::Attribute& attribute,
                            double value)
{
    TRcCalSeqSetup extended(setup);
    extended.Add_f64(attribute, value);
    return extended;
}

TRcCalSeqSetup SeqKx823With(const TRcCalSeqSetup& setup, const TRcCalSeqSetupItem::Attribute& attribute,
                            int32_t value)
{
    TRcCalSeqSetup extended(setup);
    extended.Add_s32(attribute, value);
    return extended;
}

} // namespace

TRcCalSeqKX823::TRcCalSeqKX823(const TRcCalPartList& parts, const char* serial) : TRcCalSeq(parts, serial) {}

TRcCalSeqKX823::~TRcCalSeqKX823() = default;

void TRcCalSeqKX823::AddDDR()
{
    AddStep(TRcCal::IdDDrMemory00, TRcCalSeqSetup());
}

void TRcCalSeqKX823::AddExtTrig()
{
    AddStep(TRcCal::IdTrigExt1_CalTrigger, TRcCalSeqSetup());
}

void TRcCalSeqKX823::AddDDRAndTdc(bool ddrPresent, TRcCalibratorMeasuresA& measures,
                                  const TRcCalDescA& calDesc)
{
    if (ddrPresent)
        AddDDR();
    if (!measures.IsAnZKBUSSlave())
        AddTdc(measures, calDesc);
}

void TRcCalSeqKX823::AddExtTrigOfBoard(const TRcDescBoardA& boardDesc)
{
    const int32_t triggerType = boardDesc.GetTriggerType();
    if (triggerType != seqKx823StdTrigType && triggerType != seqKx823NoExtTrigType)
        AddExtTrig();
}

void TRcCalSeqKX823::AddTdc(TRcCalibratorMeasuresA& measures, const TRcCalDescA& calDesc)
{
    measures.SetPath(seqKx823TdcPath);
    TRcCalSeqSetup base;
    base.Add_s32(TRcCalSeqSetupItem::AttrPath, seqKx823TdcPath);
    std::set<double> frequencies;
    calDesc.GetTDCFrequencies(frequencies);
    for (auto frequency = frequencies.rbegin(); frequency != frequencies.rend(); ++frequency) {
        measures.SetTimeBaseConfigIntCk(*frequency);
        const TRcCalSeqSetup tdc = SeqKx823With(base, TRcCalSeqSetupItem::AttrIntClockFreq, *frequency);
        AddStep(TRcCal::IdFEN863_BaseBoard_CalResync,
                SeqKx823With(tdc, TRcCalSeqSetupItem::AttrChannel, seqKx823TdcChannel));
        AddStep(TRcCal::IdFEN863_BaseBoard_CalTDC, tdc);
    }
}

void TRcCalSeqKX823::AddResync(const std::set<double>& frequencies, const TRcCalSeqSetup& setup)
{
    for (auto frequency = frequencies.rbegin(); frequency != frequencies.rend(); ++frequency)
        AddStep(TRcCal::IdFEN863_BaseBoard_CalResync,
                SeqKx823With(setup, TRcCalSeqSetupItem::AttrIntClockFreq, *frequency));
}

void TRcCalSeqKX823::AddBoard(const std::set<double>& frequencies, const TRcCalSeqSetup& setup,
                              const TRcCalDescA& calDesc)
{
    for (auto frequency = frequencies.rbegin(); frequency != frequencies.rend(); ++frequency) {
        const TRcCalSeqSetup step = SeqKx823With(setup, TRcCalSeqSetupItem::AttrIntClockFreq, *frequency);
        AddStep(TRcCal::IdBoard_CalAdcGainOffset, step);
        if (calDesc.GetIbias() != 0)
            AddStep(TRcCal::IdBoard_CalIbias, step);
    }
}

void TRcCalSeqKX823::AddBoard_AllBw(const std::set<double>& frequencies, TRcCalibratorMeasuresA& measures,
                                    const TRcCalSeqSetup& setup, const TRcChanDesc& chanDesc,
                                    const TRcCalDescA& calDesc)
{
    const int32_t bandwidths = measures.GetNbrBandwidths(chanDesc);
    for (int32_t i = 0; i < bandwidths; ++i) {
        const MvBandWidthLimit bandwidth = measures.GetBandwidth(chanDesc, i);
        measures.SetChannelBwLimit(chanDesc, bandwidth);
        AddBoard(frequencies, SeqKx823With(setup, TRcCalSeqSetupItem::AttrBwLimit, bandwidth), calDesc);
    }
}

void TRcCalSeqKX823::AddSampEff(const TRcCalSeqSetup& setup, double frequency)
{
    AddStep(TRcCal::IdBoard_CalSampEfficiency,
            SeqKx823With(setup, TRcCalSeqSetupItem::AttrIntClockFreq, frequency));
}

void TRcCalSeqKX823::AddDelay(const std::set<double>& frequencies, const TRcCalSeqSetup& setup)
{
    for (auto frequency = frequencies.rbegin(); frequency != frequencies.rend(); ++frequency)
        AddStep(TRcCal::IdBoard_CalDelay,
                SeqKx823With(setup, TRcCalSeqSetupItem::AttrIntClockFreq, *frequency));
}

void TRcCalSeqKX823::AddTrigger(const TRcCalSeqSetup& setup, TRcCalibratorMeasuresA& measures,
                                const TRcChanDesc& chanDesc, int32_t input, const MvFixedFS& fullScale,
                                const MvCalImpIndex& impIndex)
{
    TRcChannelSetup* calChannel = chanDesc.GetDigSetupCalP();
    const MvBandWidthLimit bandwidth = calChannel != nullptr ? calChannel->SetBandWidthLimitForTrigCal() : 0;
    measures.SetChannelFullScaleAndImp(chanDesc, input, fullScale, impIndex);
    const TRcCalSeqSetup step = SeqKx823With(setup, TRcCalSeqSetupItem::AttrBwLimit, bandwidth);
    const TRcBoard* board = measures.GetBoardP();
    const int32_t triggerType = board != nullptr ? board->GetBoardDesc().GetTriggerType() : 0;
    if (triggerType < seqKx823FirstChannelTrigType || triggerType > seqKx823LastChannelTrigType) {
        AddStep(TRcCal::IdTrigger_CalTrigger, step);
        return;
    }
    // Past channel 3 the next identities are the external trigger's and the
    // common trigger's: such a channel has no trigger of its own to calibrate.
    const int32_t channel = chanDesc.GetIntChanNbr();
    if (channel >= 0 && channel < seqKx823ChannelTriggers)
        AddStep(static_cast<TRcCal::Id>(TRcCal::IdJib368_00_CalTrigger + channel), step);
}

void TRcCalSeqKX823::AddSampEffAndDelay(const std::set<double>& delayFrequencies, const TRcCalSeqSetup& setup,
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
    if (!calDesc.GetSkipDelay())
        AddDelay(delayFrequencies, setup);
}

void TRcCalSeqKX823::AddPath(int32_t inputs, int32_t impedances, TRcCalibratorMeasuresA& measures,
                             const TRcCalDescA& calDesc, const MvPath& path)
{
    measures.SetPath(path);
    TRcCalSeqSetup pathSetup;
    pathSetup.Add_s32(TRcCalSeqSetupItem::AttrPath, path);
    const TRcLUVSetup* luv = measures.GetLUVSetup();
    const TRcBoard* board = measures.GetBoardP();
    if (luv == nullptr || board == nullptr)
        return;
    std::map<int32_t, int32_t> available;
    luv->GetAvailChanMap(available);
    const std::set<double>& gainFrequencies =
        calDesc.GetCalibrationFrequencies(path, TRcCalDescA::FreqGainOffsetResync);
    const std::set<double>& delayFrequencies =
        calDesc.GetCalibrationFrequencies(path, TRcCalDescA::FreqDelaySampEff);
    bool firstChannel = true;
    for (const auto& [channelNbr, converters] : available) {
        const TRcChannelCntrlA* control = converters != 0 ? board->GetChannelCntrl(channelNbr) : nullptr;
        if (control == nullptr)
            continue;
        const TRcChanDesc& chanDesc = control->GetChanDesc();
        const TRcCalSeqSetup channelSetup =
            SeqKx823With(pathSetup, TRcCalSeqSetupItem::AttrChannel, chanDesc.GetIntChanNbr());
        if (firstChannel && !measures.IsAnZKBUSSlave())
            AddResync(gainFrequencies, channelSetup);
        firstChannel = false;
        for (int32_t input = 0; input < inputs; ++input) {
            for (MvCalImpIndex impIndex = 0; impIndex < impedances; ++impIndex) {
                const TRcChanDesc::FullScaleMap& fullScales =
                    impIndex == seqKx823OneMegOhm ? chanDesc.GetFullScales1M() : chanDesc.GetFullScales50();
                for (auto entry = fullScales.rbegin(); entry != fullScales.rend(); ++entry) {
                    const MvFixedFS fullScale = entry->first;
                    measures.SetChannelFullScaleAndImp(chanDesc, input, fullScale, impIndex);
                    TRcCalSeqSetup fullScaleSetup(channelSetup);
                    fullScaleSetup.Add_s32(TRcCalSeqSetupItem::AttrInput, input);
                    fullScaleSetup.Add_s32(TRcCalSeqSetupItem::AttrImpIndex, impIndex);
                    fullScaleSetup.Add_s32(TRcCalSeqSetupItem::AttrFullScale, fullScale);
                    fullScaleSetup.Add_s32(TRcCalSeqSetupItem::AttrApplyChannel, seqKx823ApplyChannel);
                    AddBoard_AllBw(gainFrequencies, measures, fullScaleSetup, chanDesc, calDesc);
                    if (TRcJib368::IsFSAcceptedForTrigCal(impIndex, fullScale))
                        AddTrigger(fullScaleSetup, measures, chanDesc, input, fullScale, impIndex);
                }
            }
        }
        AddSampEffAndDelay(delayFrequencies, channelSetup, measures, chanDesc, calDesc);
    }
}
