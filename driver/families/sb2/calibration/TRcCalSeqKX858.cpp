#include "TRcCalSeqKX858.h"

#include "TRcBoard.h"
#include "TRcCalDescKX858.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanDesc.h"
#include "TRcDescBoardA.h"

namespace {

constexpr int32_t seqKx858TwoMemories = 2;
// The tester's and the generator's front ends have no trigger to calibrate.
constexpr int32_t seqKx858NoTriggerFrontEnds[] = {15, 16};

} // namespace

TRcCalSeqKX858::TRcCalSeqKX858(const char* serial, const TRcCalPartList& parts)
    : TRcCalSeqSteps(parts, serial)
{}

TRcCalSeqKX858::~TRcCalSeqKX858() = default;

void TRcCalSeqKX858::AddGEn()
{
    AddStep(TRcCal::IdBoard_CalGEn, TRcCalSeqSetup());
}

void TRcCalSeqKX858::AddDDR(int32_t nbrMemories)
{
    m_valid = true;
    AddStep(TRcCal::IdDDrMemory00, TRcCalSeqSetup());
    if (nbrMemories == seqKx858TwoMemories)
        AddStep(TRcCal::IdDDrMemory01, TRcCalSeqSetup());
}

void TRcCalSeqKX858::AddTdc(TRcCalibratorMeasuresA& measures, const TRcCalDescKX858& calDesc)
{
    AddTdcSteps(measures, calDesc, false);
}

void TRcCalSeqKX858::AddFrameStart(int32_t nbrMemories, bool generator, TRcCalibratorMeasuresA& measures,
                                   const TRcCalDescKX858& calDesc)
{
    if (nbrMemories != 0)
        AddDDR(nbrMemories);
    if (generator)
        AddGEn();
    if (!measures.IsAnZKBUSSlave())
        AddTdc(measures, calDesc);
}

void TRcCalSeqKX858::AddTrigger(const TRcCalSeqSetup& setup, TRcCalibratorMeasuresA& measures,
                                const TRcChanDesc& chanDesc, int32_t input, const MvFixedFS& fullScale,
                                const MvCalImpIndex& impIndex)
{
    const TRcBoard* board = measures.GetBoardP();
    if (board != nullptr) {
        const int32_t frontEnd = board->GetBoardDesc().GetDefaultFrontendType();
        for (const int32_t none : seqKx858NoTriggerFrontEnds) {
            if (frontEnd == none)
                return;
        }
    }
    TRcCalSeqSteps::AddTrigger(setup, measures, chanDesc, input, fullScale, impIndex);
}

void TRcCalSeqKX858::AddSecondDelay(const std::set<double>& delayFrequencies, const TRcCalSeqSetup& setup,
                                    const TRcCalDescKX858& calDesc)
{
    if (!calDesc.GetSkipDelay() && calDesc.GetSecondDelay())
        AddDelay(delayFrequencies, setup);
}

void TRcCalSeqKX858::AddPath(int32_t inputs, int32_t impedances, TRcCalibratorMeasuresA& measures,
                             const TRcCalDescKX858& calDesc, const MvPath& path)
{
    measures.SetPath(path);
    TRcCalSeqSetup pathSetup;
    pathSetup.Add_s32(TRcCalSeqSetupItem::AttrPath, path);
    const std::set<double>& gainFrequencies =
        calDesc.GetCalibrationFrequencies(path, TRcCalDescA::FreqGainOffsetResync);
    const std::set<double>& delayFrequencies =
        calDesc.GetCalibrationFrequencies(path, TRcCalDescA::FreqDelaySampEff);
    for (const TRcChanDesc* chanDesc : ChannelsInUse(measures)) {
        TRcCalSeqSetup channelSetup(pathSetup);
        channelSetup.Add_s32(TRcCalSeqSetupItem::AttrChannel, chanDesc->GetIntChanNbr());
        if (!calDesc.GetSkipDelay())
            AddDelay(delayFrequencies, channelSetup);
        AddFullScales(inputs, impedances, measures, calDesc, *chanDesc, channelSetup, gainFrequencies);
        AddSampEffIfListed(delayFrequencies, channelSetup, measures, *chanDesc, calDesc);
        AddSecondDelay(delayFrequencies, channelSetup, calDesc);
    }
}
