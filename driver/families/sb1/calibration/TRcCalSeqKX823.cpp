#include "TRcCalSeqKX823.h"

#include "TRcCalDescA.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanDesc.h"

TRcCalSeqKX823::TRcCalSeqKX823(const TRcCalPartList& parts, const char* serial)
    : TRcCalSeqSteps(parts, serial)
{}

TRcCalSeqKX823::~TRcCalSeqKX823() = default;

void TRcCalSeqKX823::AddDDR()
{
    AddStep(TRcCal::IdDDrMemory00, TRcCalSeqSetup());
}

void TRcCalSeqKX823::AddDDRAndTdc(bool ddrPresent, TRcCalibratorMeasuresA& measures,
                                  const TRcCalDescA& calDesc)
{
    if (ddrPresent)
        AddDDR();
    if (!measures.IsAnZKBUSSlave())
        AddTdc(measures, calDesc);
}

void TRcCalSeqKX823::AddTdc(TRcCalibratorMeasuresA& measures, const TRcCalDescA& calDesc)
{
    AddTdcSteps(measures, calDesc, true);
}

void TRcCalSeqKX823::AddResync(const std::set<double>& frequencies, const TRcCalSeqSetup& setup)
{
    for (auto frequency = frequencies.rbegin(); frequency != frequencies.rend(); ++frequency) {
        TRcCalSeqSetup step(setup);
        step.Add_f64(TRcCalSeqSetupItem::AttrIntClockFreq, *frequency);
        AddStep(TRcCal::IdFEN863_BaseBoard_CalResync, step);
    }
}

void TRcCalSeqKX823::AddSampEffAndDelay(const std::set<double>& delayFrequencies, const TRcCalSeqSetup& setup,
                                        TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc,
                                        const TRcCalDescA& calDesc)
{
    AddSampEffIfListed(delayFrequencies, setup, measures, chanDesc, calDesc);
    if (!calDesc.GetSkipDelay())
        AddDelay(delayFrequencies, setup);
}

void TRcCalSeqKX823::AddPath(int32_t inputs, int32_t impedances, TRcCalibratorMeasuresA& measures,
                             const TRcCalDescA& calDesc, const MvPath& path)
{
    measures.SetPath(path);
    TRcCalSeqSetup pathSetup;
    pathSetup.Add_s32(TRcCalSeqSetupItem::AttrPath, path);
    const std::set<double>& gainFrequencies =
        calDesc.GetCalibrationFrequencies(path, TRcCalDescA::FreqGainOffsetResync);
    const std::set<double>& delayFrequencies =
        calDesc.GetCalibrationFrequencies(path, TRcCalDescA::FreqDelaySampEff);
    bool firstChannel = true;
    for (const TRcChanDesc* chanDesc : ChannelsInUse(measures)) {
        TRcCalSeqSetup channelSetup(pathSetup);
        channelSetup.Add_s32(TRcCalSeqSetupItem::AttrChannel, chanDesc->GetIntChanNbr());
        if (firstChannel && !measures.IsAnZKBUSSlave())
            AddResync(gainFrequencies, channelSetup);
        firstChannel = false;
        AddFullScales(inputs, impedances, measures, calDesc, *chanDesc, channelSetup, gainFrequencies);
        AddSampEffAndDelay(delayFrequencies, channelSetup, measures, *chanDesc, calDesc);
    }
}
