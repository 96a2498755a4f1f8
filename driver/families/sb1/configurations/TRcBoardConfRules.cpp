#include "TRcBoardConfRules.h"

#include <algorithm>

#include "TRcBoardConfA.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "TRcLUVCntrl.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetup.h"
#include "TRcTbSetupDiscrete.h"

namespace {

constexpr UTlVar::Status RulesCurrent = UTlVar::Status::Coherent;
constexpr int32_t RulesRatesPerDecade = 7;
constexpr int32_t RulesMinPreTrig = 4;
constexpr int32_t RulesTrigDelayAdjustments = 4;
constexpr double RulesTenPicoseconds = 1e-11;
constexpr uint32_t RulesSynchroBits = 0xF;
// Above this share of the largest external clock the TDC can follow it.
constexpr double RulesFastExtClockShare = 0.4;

} // namespace

MvCkState TRcBoardConfRules::ClockType(const TRcTbSetup& tb)
{
    return tb.GetClockState(RulesCurrent);
}

MvSampRate TRcBoardConfRules::RateCode(const TRcTbSetup& tb)
{
    if (const TRcTbSetupDiscrete* const discrete = tb.AsDiscrete()) {
        return discrete->GetSampRate(RulesCurrent);
    }
    return TRcTbSetupDiscrete::ConvertTimetoSRate(tb.GetSampInterval(RulesCurrent));
}

TRcBoardConfRules::RowIndex TRcBoardConfRules::FindExternalRow(int32_t sparsingRow, int32_t extraDecimal)
{
    if (extraDecimal > 0 && sparsingRow == 1) {
        return {RowKind::ExternalContinuous, ExternalRows - 1, extraDecimal - 1};
    }
    return {RowKind::ExternalContinuous, sparsingRow, extraDecimal};
}

TRcBoardConfRules::RowIndex TRcBoardConfRules::FindExternalRow(const TRcTbSetup& tb)
{
    int32_t sparsingRow = 0;
    int32_t extraDecimal = 0;
    tb.GetExtCkContinuousSparsers(&sparsingRow, &extraDecimal);
    return FindExternalRow(sparsingRow, extraDecimal);
}

TRcBoardConfRules::RowIndex TRcBoardConfRules::FindRow(MvCkState clockType, MvSampRate rate,
                                                       int32_t sparsingRow, int32_t extraDecimal)
{
    switch (clockType) {
    case MvCkExtContinuous:
        return FindExternalRow(sparsingRow, extraDecimal);
    case MvCkExtStartStop:
        return {RowKind::ExternalStartStop, 0, 0};
    default:
        break;
    }
    RowIndex index{RowKind::Internal, rate - FirstTableRate, 0};
    if (index.row < 0) {
        const int32_t decades = (-index.row + RulesRatesPerDecade - 1) / RulesRatesPerDecade;
        index.row += decades * RulesRatesPerDecade;
        index.extraDecimal = decades;
    }
    return index;
}

TRcBoardConfRules::RowIndex TRcBoardConfRules::FindRow(const TRcTbSetup& tb)
{
    int32_t sparsingRow = 0;
    int32_t extraDecimal = 0;
    tb.GetExtCkContinuousSparsers(&sparsingRow, &extraDecimal);
    return FindRow(ClockType(tb), RateCode(tb), sparsingRow, extraDecimal);
}

int32_t TRcBoardConfRules::CalibrationSparserBin(int32_t sparserBin, int32_t torsPerSignal)
{
    return torsPerSignal == 4 ? std::min(sparserBin, 1) : 0;
}

void TRcBoardConfRules::PrePostTrigger(int64_t delaySamples, int32_t acqGroup, uint64_t depth,
                                       uint64_t stopGroups, uint64_t* preTrig, uint64_t* postTrig)
{
    const int64_t group = std::max(acqGroup, 1);
    const int64_t groups = delaySamples < 0 ? delaySamples / group : (delaySamples + group - 1) / group;
    const int64_t post = groups - static_cast<int64_t>(stopGroups) + static_cast<int64_t>(depth);
    const int64_t pre = static_cast<int64_t>(depth) - post;
    *postTrig = static_cast<uint64_t>(post);
    *preTrig = static_cast<uint64_t>(std::max<int64_t>(pre, RulesMinPreTrig));
}

int32_t TRcBoardConfRules::TDCSynchro(const TRcBoardConfA& conf, int32_t synchro)
{
    if (!conf.HasCalFlag(MvCalCalibrateTDC)) {
        return synchro;
    }
    int32_t code = 0;
    for (uint32_t bit = 1; bit <= RulesSynchroBits; bit <<= 1) {
        if (conf.HasCalFlag(static_cast<MvCalControls>(bit))) {
            code |= static_cast<int32_t>(bit);
        }
    }
    return code;
}

bool TRcBoardConfRules::UseTDC(const TRcDesc& desc, const TRcTbSetup& tbSetup, bool tdcAlwaysUsable)
{
    switch (ClockType(tbSetup)) {
    case MvCkInternal:
    case MvCkExtRef10MHz:
        return true;
    case MvCkExtContinuous:
        return tdcAlwaysUsable ||
               (tbSetup.GetExtInputFreq(RulesCurrent) > RulesFastExtClockShare * desc.GetExtCkMaxFreq() &&
                desc.GetExtCkViaVCO());
    default:
        return tdcAlwaysUsable;
    }
}

double TRcBoardConfRules::MasterRateAdjustment(const TRcDesc& desc, MvSampRate rate, int32_t maxRates)
{
    const int32_t count = std::min(desc.GetMasterAdcRatesNbr(), maxRates);
    int32_t position = -1;
    for (int32_t index = 0; index < count && position < 0; ++index) {
        if (desc.GetMasterAdcRate(index) == rate) {
            position = index;
        }
    }
    if (position < 0 && desc.GetNamed("nbrAdcSR") != 0) {
        return 0.0;
    }
    return desc.GetMasterAdcRateTrigDelayAdjustment(std::min(position, RulesTrigDelayAdjustments - 1)) *
           RulesTenPicoseconds;
}

TRcChanConf TRcBoardConfRules::ChanConf(const TRcDesc& desc, const TRcLUVSetup& luvSetup,
                                        const TRcTbSetup& tbSetup, const TRcChanDesc& chanDesc,
                                        double adcSampleRate, MvDelayCase delayCase, int32_t nbrTor,
                                        const std::array<int32_t, MaxPositions>& posInTrace, bool everyAdc)
{
    int32_t nbrAdc = -1;
    std::array<int32_t, TRcLUVCntrl::MaxAdcs> adcOnBoard{};
    adcOnBoard.fill(-1);
    TRcLUVCntrl::GetADCNbrs(chanDesc, desc, luvSetup.GetPath(), &nbrAdc, adcOnBoard.data());

    TRcChanConf conf;
    conf.intChan = chanDesc.GetIntChanNbr();
    conf.userChan = chanDesc.GetUserChanNbr();
    conf.path = luvSetup.GetPath();
    conf.sampleRate = 1.0 / tbSetup.GetSampInterval(RulesCurrent);
    conf.adcSampleRate = adcSampleRate;
    conf.nbrTor = nbrTor;
    conf.delayCase = delayCase;
    const bool none = nbrAdc == 0;
    for (int32_t entry = 0; entry < TRcChanConf::MaxAdcs; ++entry) {
        conf.adcPosOnBoard[entry] = -1;
        conf.adcPosInTrace[entry] = -1;
        conf.adcTor[entry] = none ? -1 : 0;
        std::fill(std::begin(conf.adcTorData[entry]), std::end(conf.adcTorData[entry]), -1);
    }
    if (none) {
        conf.delayCase = 0;
        conf.nbrTor = 0;
        conf.nbrAdc = 0;
        return conf;
    }
    int32_t entries = 0;
    for (int32_t k = 0; k < MaxPositions && entries < TRcChanConf::MaxAdcs; ++k) {
        const bool used =
            everyAdc ? k < nbrAdc : k == 0 || (delayCase != 0 && k < nbrAdc && posInTrace[k] != -1);
        if (!used) {
            continue;
        }
        const int32_t adc = k < TRcLUVCntrl::MaxAdcs ? adcOnBoard[static_cast<std::size_t>(k)] : -1;
        conf.adcPosOnBoard[entries] = adc;
        conf.adcPosInTrace[entries] = everyAdc ? k : posInTrace[static_cast<std::size_t>(k)];
        conf.adcTor[entries] = 1;
        conf.adcTorData[entries][0] = adc;
        ++entries;
    }
    conf.nbrAdc = entries;
    // Controllers that outnumber the entries take the following converters.
    auto spread = [&conf](int32_t entry, int32_t count) {
        conf.adcTor[entry] = count;
        for (int32_t i = 0; i < count; ++i) {
            conf.adcTorData[entry][i] = conf.adcPosOnBoard[entry] + i;
        }
    };
    if (entries == 1 && (nbrTor == 2 || nbrTor == 4)) {
        spread(0, nbrTor);
    } else if (entries == 2 && nbrTor == 2 && nbrAdc == 4) {
        spread(0, 2);
        spread(1, 2);
    }
    return conf;
}
