#include "TRcDiscreteRateState.h"

#include <algorithm>
#include <cmath>

#include "TRcAcqSetup.h"
#include "TRcCalResyncIndex.h"
#include "TRcCalResyncMap.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetup.h"
#include "TRcTOR366.h"
#include "TRcTbSetupDiscrete.h"
#include "UTlFunc.h"

namespace {

constexpr UTlVar::Status StateCurrent = UTlVar::Status::Coherent;
// The resynchronisation is calibrated from the 400 MS/s rate up.
constexpr MvSampRate StateLowestResyncRate = 101;
constexpr int32_t StateStartStopReserve = 320;
constexpr uint64_t StateStartStopPostTrig = 3;

} // namespace

TRcDiscreteRateState::Sizing TRcDiscreteRateState::Tor366Sizing(const TRcTbSetup& tbSetup)
{
    uint64_t groups = 0;
    uint64_t realSamples = 0;
    uint64_t stopGroups = 0;
    uint64_t reserved = 0;
    uint64_t maxNominal = 0;
    TRcTOR366::RealNbrSamples(
        static_cast<uint64_t>(std::max(tbSetup.GetMemSamples(StateCurrent), 0)),
        tbSetup.GetSampInterval(StateCurrent), tbSetup.GetAcqGroup(StateCurrent),
        tbSetup.GetMemSegments(StateCurrent), tbSetup.GetMaxInterChannelDelay(StateCurrent),
        tbSetup.GetMemUsage(StateCurrent), &groups, &realSamples, &stopGroups, &reserved, &maxNominal);
    return {groups, stopGroups};
}

void TRcDiscreteRateState::StartOnTriggerCounts(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                                bool reserveBeforePre, uint64_t* preTrig, uint64_t* postTrig,
                                                uint64_t* depth)
{
    const int64_t group = std::max(tbSetup.GetAcqGroup(StateCurrent), 1);
    const int64_t samples = std::max(tbSetup.GetMemSamples(StateCurrent), 0);
    const auto reserve =
        static_cast<uint64_t>(luvSetup.GetTotNbrTORsPerSignal() * StateStartStopReserve / group);
    *preTrig = static_cast<uint64_t>((samples + group - 1) / group) + (reserveBeforePre ? reserve : 0);
    *postTrig = StateStartStopPostTrig;
    *depth = *preTrig + reserve;
}

void TRcDiscreteRateState::Prepare(const TRcDiscreteRateRow& row, int32_t extraDecimal, bool isCalibration,
                                   const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                   const TRcAcqSetup& acqSetup)
{
    vcoFrequency = row.vcoFrequency;
    vcoDivider = row.vcoDivider;
    fenOutputMode = row.fenOutputMode;
    if (isCalibration) {
        sparserBin =
            TRcBoardConfRules::CalibrationSparserBin(row.sparserBin, luvSetup.GetTotNbrTORsPerSignal());
        sparserDec = 0;
        sparserFive = 0;
    } else {
        sparserBin = row.sparserBin;
        sparserDec = row.sparserDec + extraDecimal;
        sparserFive = row.sparserFive;
    }
    torInputMode = row.torInputMode;
    torSlaveMode = row.torSlaveMode;
    tdcSynchro = row.tdcSynchro;
    torsPerAdc = row.torsPerAdc;

    const Sizing sizing = Tor366Sizing(tbSetup);
    segmentDepth = sizing.depth;
    const MvCkState clockType = TRcBoardConfRules::ClockType(tbSetup);
    const bool startOnTrig = acqSetup.GetStartOnTrig(StateCurrent);
    if (startOnTrig || clockType == MvCkExtStartStop) {
        StartOnTriggerCounts(luvSetup, tbSetup, !startOnTrig, &preTrig, &postTrig, &segmentDepth);
        return;
    }
    const int64_t delaySamples =
        clockType == MvCkExtContinuous
            ? static_cast<int64_t>(tbSetup.GetExtClkDelay(StateCurrent)) - tbSetup.GetMemSamples(StateCurrent)
            : static_cast<int64_t>(UTlFunc::WholeSteps(tbSetup.GetDelay(StateCurrent) /
                                                       tbSetup.GetSampInterval(StateCurrent)));
    TRcBoardConfRules::PrePostTrigger(delaySamples, tbSetup.GetAcqGroup(StateCurrent), sizing.depth,
                                      sizing.stopGroups, &preTrig, &postTrig);
}

double TRcDiscreteRateState::ResyncDelta(const TRcCalResyncMap& resyncMap, const TRcLUVSetup& luvSetup,
                                         const TRcTbSetup& tbSetup, MvDelayCase delayCase) const
{
    MvSampRate rate = TRcBoardConfRules::RateCode(tbSetup);
    if (rate <= StateLowestResyncRate) {
        rate = vcoFrequency == 0 ? 102 : 103;
    }
    return resyncMap.GetDelta(TRcCalResyncIndex(luvSetup.GetPath(), delayCase),
                              1.0 / TRcTbSetupDiscrete::ConvertSRateToTime(rate));
}

void TRcDiscreteRateState::Positions(const TRcDiscreteRateRow& row, const TRcLUVSetup& luvSetup,
                                     const TRcTbSetup& tbSetup, bool withOutputMode2, int32_t* nbrTor,
                                     std::array<int32_t, TRcBoardConfRules::MaxPositions>& posInTrace)
{
    const int32_t tors = luvSetup.GetTotNbrTORsPerSignal();
    const MvSampRate rate = TRcBoardConfRules::RateCode(tbSetup);
    posInTrace.fill(-1);
    for (int32_t j = 0; j < std::min(tors, TRcBoardConfRules::MaxPositions); ++j) {
        posInTrace[static_cast<std::size_t>(j)] = j;
    }
    if (tors != 4) {
        return;
    }
    auto everyOther = [&posInTrace] {
        posInTrace[1] = -1;
        posInTrace[3] = -1;
    };
    auto pairs = [&posInTrace] {
        posInTrace[1] = -1;
        posInTrace[2] = 1;
        posInTrace[3] = -1;
    };
    if (TRcBoardConfRules::ClockType(tbSetup) == MvCkExtContinuous) {
        if (row.torsPerAdc != 2) {
            return;
        }
        if (withOutputMode2 && row.fenOutputMode == 2) {
            *nbrTor = 2;
            pairs();
        } else {
            everyOther();
        }
    } else if (rate == 102 || rate == 103) {
        everyOther();
    } else if (rate == 105) {
        pairs();
    }
}
