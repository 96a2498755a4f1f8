#include "TRcBoardConfKX996.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "DDrStatus.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfRules.h"
#include "TRcCalibratorLikeKX996.h"
#include "TRcDesc.h"
#include "TRcDiscreteRateState.h"
#include "TRcLUVSetup.h"
#include "TRcTOR366.h"
#include "TRcTbSetupFine.h"
#include "TRcTriggerSetup.h"
#include "UTlFunc.h"

namespace {

constexpr double Kx996PllFreq = 200e6;
constexpr int32_t Kx996Decades = 6;
constexpr int32_t Kx996ScalesPerDecade = 4;
constexpr int32_t Kx996StandardRows = 27;
constexpr int32_t Kx996LowFreqRows = 28;

using Kx996StandardTable = std::array<TRcFreqScale, Kx996StandardRows>;
using Kx996LowFreqTable = std::array<TRcFreqScale, Kx996LowFreqRows>;

constexpr TRcFreqScale Kx996Scale(double minFreq, double maxFreq, double pllFreq, double stepFreq,
                                  int32_t vcoDivider, int32_t sparserBin, int32_t sparserFive,
                                  int32_t sparserDec, int32_t interleave)
{
    return TRcFreqScale{minFreq,    maxFreq,     pllFreq,    stepFreq,   1,    vcoDivider,
                        sparserBin, sparserFive, sparserDec, interleave, -100, 0};
}

// Rows 0 to 23: from 100 Hz to 100 MHz, each decade split into the scales
// [1, 2], [2, 2.5], [2.5, 5] and [5, 10] times its base, stepping by 1/800 of
// the top. A board that is not of revision A lacks the synthesizer's divider
// and sparses once more by two instead.
template <std::size_t Rows>
constexpr void Kx996FillDecades(std::array<TRcFreqScale, Rows>& table, bool notRevA)
{
    constexpr double limits[Kx996ScalesPerDecade + 1] = {1.0, 2.0, 2.5, 5.0, 10.0};
    constexpr int32_t sparsersBin[Kx996ScalesPerDecade] = {0, 2, 1, 0};
    constexpr int32_t sparsersFive[Kx996ScalesPerDecade] = {1, 0, 0, 0};
    double base = 100.0;
    for (int32_t decade = 0; decade < Kx996Decades; ++decade, base *= 10.0) {
        for (int32_t scale = 0; scale < Kx996ScalesPerDecade; ++scale) {
            const double top = limits[scale + 1] * base;
            table[static_cast<std::size_t>(decade) * Kx996ScalesPerDecade + static_cast<std::size_t>(scale)] =
                Kx996Scale(limits[scale] * base, top, Kx996PllFreq, top / 800.0, notRevA ? 0 : 1,
                           sparsersBin[scale] + (notRevA ? 1 : 0), sparsersFive[scale], 5 - decade, 1);
        }
    }
}

// Rows 24 to 26: the synthesizer alone, then interleaved by two and four.
constexpr Kx996StandardTable Kx996MakeStandard(bool notRevA)
{
    Kx996StandardTable table{};
    Kx996FillDecades(table, notRevA);
    table[24] = Kx996Scale(100e6, 200e6, Kx996PllFreq, 250e3, 0, 0, 0, 0, 1);
    table[25] = Kx996Scale(200e6, 400e6, Kx996PllFreq, 500e3, 0, 0, 0, 0, 2);
    table[26] = Kx996Scale(400e6, 800e6, Kx996PllFreq, 1e6, 0, 0, 0, 0, 4);
    return table;
}

// With interleave at low frequency, 100 to 110 MHz come from the synthesizer
// alone and 110 to 200 MHz from two converters on half its frequency.
constexpr Kx996LowFreqTable Kx996MakeLowFreq()
{
    Kx996LowFreqTable table{};
    Kx996FillDecades(table, false);
    const Kx996StandardTable standard = Kx996MakeStandard(false);
    table[24] = Kx996Scale(100e6, 110e6, 110e6, 250e3, 0, 0, 0, 0, 1);
    table[25] = Kx996Scale(110e6, 200e6, Kx996PllFreq, 250e3, 1, 0, 0, 0, 2);
    table[26] = standard[25];
    table[27] = standard[26];
    return table;
}

constexpr Kx996StandardTable Kx996Standard = Kx996MakeStandard(false);
constexpr Kx996StandardTable Kx996NotRevA = Kx996MakeStandard(true);
constexpr Kx996LowFreqTable Kx996LowFreq = Kx996MakeLowFreq();

constexpr UTlVar::Status Kx996Current = UTlVar::Status::Coherent;
constexpr double Kx996HoldOffResolution = 1e-7;
// The TOR366's fixed modes on these boards.
constexpr int32_t Kx996TorInputMode = 7;

// The TOR366's synchro code of a count of resynchronisation stages; 0 for a
// count it has no code for.
int32_t Kx996Synchro(int32_t stages)
{
    switch (stages) {
    case 3:
        return 1;
    case 5:
        return 2;
    case 9:
        return 3;
    default:
        return 0;
    }
}

} // namespace

const TRcFreqScale* TRcBoardConfKX996::GetFreqScales(const TRcDesc& desc, const MvCombineFactor& combine,
                                                     int32_t* count)
{
    const TRcFreqScale* table = Kx996Standard.data();
    int32_t rows = Kx996StandardRows;
    int32_t used = combine + 25;
    if (desc.GetLowFreqInterleave()) {
        table = Kx996LowFreq.data();
        rows = Kx996LowFreqRows;
        used = combine + 26;
    } else if (desc.GetIsNotRevA()) {
        table = Kx996NotRevA.data();
    }
    if (count != nullptr) {
        *count = std::clamp(used, 0, rows);
    }
    return table;
}

TRcBoardConfKX996::TRcBoardConfKX996(const TRcDesc& desc, const TRcCalibratorLikeKX996* calibrator,
                                     UTlAttrList& attrList)
    : TRcBoardConfFineTB(attrList), m_desc(desc), m_calibrator(calibrator), m_attributes(attrList)
{}

void TRcBoardConfKX996::PrepareClock(const TRcTbSetup& tbSetup)
{
    const auto* const fine = dynamic_cast<const TRcTbSetupFine*>(&tbSetup);
    switch (TRcBoardConfRules::ClockType(tbSetup)) {
    case MvCkInternal:
    case MvCkExtRef10MHz: {
        if (fine == nullptr) {
            return;
        }
        const TRcVcoSetting vco = fine->GetVCOSettings();
        m_attributes.SetMasterAdcSampRate(fine->GetIntCkADCSampleRate());
        m_interleaveFactor = vco.scale.interleave;
        m_vcoDivider = vco.scale.vcoDivider;
        m_sparserBin = vco.scale.sparserBin;
        m_sparserDec = vco.scale.sparserDec;
        m_sparserFive = vco.scale.sparserFive;
        m_tStampPeriod = 16.0 / (m_interleaveFactor * (vco.scale.pllFreq - vco.vcoSteps * vco.vcoStep));
        return;
    }
    case MvCkExtContinuous: {
        int32_t sparserBin = 0;
        int32_t sparserDec = 0;
        tbSetup.GetExtCkContinuousSparsers(&sparserBin, &sparserDec);
        m_interleaveFactor = 1;
        m_vcoDivider = 0;
        // Two converters take an unsparsed clock in turns, and a sparsed one
        // each with one halving less.
        if (m_desc.GetNbrOfADCsPerChannel() >= 2) {
            if (sparserBin == 0) {
                m_interleaveFactor = 2;
            } else if (sparserBin > 0) {
                --sparserBin;
            }
        }
        m_sparserBin = sparserBin;
        m_sparserDec = sparserDec;
        m_sparserFive = 0;
        m_attributes.SetMasterAdcSampRate(tbSetup.GetExtCkSampFreq(Kx996Current) / m_interleaveFactor *
                                          std::pow(2.0, sparserBin) * std::pow(10.0, sparserDec));
        m_tStampPeriod = 32.0 / (m_interleaveFactor * tbSetup.GetExtInputFreq(Kx996Current));
        return;
    }
    case MvCkExtStartStop:
        m_attributes.SetMasterAdcSampRate(fine != nullptr ? fine->GetIntCkADCSampleRate() : 0.0);
        m_interleaveFactor = 1;
        m_vcoDivider = 0;
        m_sparserBin = 0;
        m_sparserDec = 0;
        m_sparserFive = 0;
        m_tStampPeriod = 0.0;
        return;
    default:
        // A free-running external reference keeps the clock values of the
        // last preparation.
        return;
    }
}

DDrStatus TRcBoardConfKX996::PrepareBoardConf(const TRcLUVSetup&, const TRcTbSetup& tbSetup,
                                              const TRcTriggerSetup& triggerSetup, const TRcAcqSetup&)
{
    m_interleaveFactor = -1;
    m_attributes.SetDeltaDelay(-1.0);
    PrepareClock(tbSetup);
    if (m_isCalibrationConfig) {
        if (m_calInterleaveFactor != -1) {
            m_interleaveFactor = m_calInterleaveFactor;
        }
        m_sparserBin = 0;
        m_sparserDec = 0;
        m_sparserFive = 0;
    }
    if (m_interleaveFactor == 1) {
        m_fenOutputMode = 0;
    } else if (m_interleaveFactor == 2) {
        m_fenOutputMode = 1;
    }
    const double adcRate = GetADCSampleRate();
    m_torSampleRate = adcRate * m_interleaveFactor;
    m_torInputMode = Kx996TorInputMode;
    m_torSlaveMode = 0;
    m_torsPerAdc = 1;
    m_tdcSynchro = 0;
    m_tdcRangeDelay = 0.0;
    if (m_calibrator != nullptr) {
        m_sparserCountMaskTDC = m_calibrator->GetSparserCountMaskTDC(m_interleaveFactor);
        m_tdcRangeDelay = m_calibrator->GetTDCRangeDelay(adcRate);
        m_tdcSynchro = Kx996Synchro(m_calibrator->GetNBResynchInTor366(adcRate));
    }
    m_invertDataOrder = false;
    m_trigSrcDelay = triggerSetup.GetSourcesTrigDelay();
    m_busTrigDelay = triggerSetup.GetZkbusTrigDelay();
    m_useTDC = TRcBoardConfRules::UseTDC(m_desc, tbSetup, m_tdcAlwaysUsable);
    SetIsValid();
    return DDrStatus();
}

void TRcBoardConfKX996::ComputeDelayAndPrePostTrigger(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                                      const TRcAcqSetup& acqSetup, double extraDelay,
                                                      int32_t pipelineSize)
{
    m_adcPipelineSize = pipelineSize;
    m_attributes.SetDeltaDelay(extraDelay + m_tdcRangeDelay + m_trigSrcDelay + m_busTrigDelay);
    const TRcDiscreteRateState::Sizing sizing = TRcDiscreteRateState::Tor366Sizing(tbSetup);
    m_segmentDepth = sizing.depth;
    const MvCkState clockType = TRcBoardConfRules::ClockType(tbSetup);
    if (acqSetup.GetStartOnTrig(Kx996Current) || clockType == MvCkExtStartStop) {
        TRcDiscreteRateState::StartOnTriggerCounts(luvSetup, tbSetup, true, &m_preTrig, &m_postTrig,
                                                   &m_segmentDepth);
        return;
    }
    const double interval = tbSetup.GetSampInterval(Kx996Current);
    const double deltaDelay = GetDeltaDelaySoftware();
    const int64_t delaySamples =
        clockType == MvCkExtContinuous
            ? static_cast<int64_t>(tbSetup.GetExtClkDelay(Kx996Current)) -
                  tbSetup.GetMemSamples(Kx996Current) - UTlFunc::RoundClip_f64Tos32(deltaDelay / interval)
            : static_cast<int64_t>(
                  UTlFunc::WholeSteps((tbSetup.GetDelay(Kx996Current) - deltaDelay) / interval));
    TRcBoardConfRules::PrePostTrigger(delaySamples, tbSetup.GetAcqGroup(Kx996Current), sizing.depth,
                                      sizing.stopGroups, &m_preTrig, &m_postTrig);
}

void TRcBoardConfKX996::GetDelayCase(const TRcLUVSetup&, const TRcTbSetup&, MvDelayCase* delayCase,
                                     int32_t* nbrTor, std::array<int32_t, 8>& posInTrace) const
{
    const bool unsparsed = m_sparserBin == 0 && m_sparserDec == 0 && m_sparserFive == 0;
    *delayCase = unsparsed && GetInterleaveFactor() == 2 ? 1 : 0;
    *nbrTor = GetInterleaveFactor();
    posInTrace.fill(-1);
    posInTrace[0] = 0;
    posInTrace[1] = 1;
}

TRcChanConf TRcBoardConfKX996::GetChanConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                           const TRcChanDesc& chanDesc) const
{
    MvDelayCase delayCase = 0;
    int32_t nbrTor = 0;
    std::array<int32_t, 8> positions{};
    GetDelayCase(luvSetup, tbSetup, &delayCase, &nbrTor, positions);
    return TRcBoardConfRules::ChanConf(m_desc, luvSetup, tbSetup, chanDesc, GetADCSampleRate(), delayCase,
                                       nbrTor, positions, false);
}

double TRcBoardConfKX996::GetHoldOffByTimeResolution(const TRcLUVSetup&, const TRcTbSetup&,
                                                     const TRcAcqSetup&) const
{
    return Kx996HoldOffResolution;
}

bool TRcBoardConfKX996::HasExternalMemory(const TRcDescBoardA::AcqMode& mode,
                                          const TRcDescBoardA::AcqModeFlag& flag) const
{
    return TRcTOR366::HasExternalMemory(mode, flag, m_desc);
}

DDrStatus TRcBoardConfKX996::RealNbrSamples(uint64_t nominalSamples, double sampInterval, int32_t acqGroup,
                                            int32_t, int32_t segments, double maxInterChannelDelay,
                                            const TRcTbSetup::MemoryUsage& memoryUsage, uint64_t* nbrGroups,
                                            uint64_t* realNbrSamples, uint64_t* nbrStopGroups,
                                            uint64_t* nbrReservedGroups, uint64_t* maxNomSamples) const
{
    TRcTOR366::RealNbrSamples(nominalSamples, sampInterval, acqGroup, segments, maxInterChannelDelay,
                              memoryUsage, nbrGroups, realNbrSamples, nbrStopGroups, nbrReservedGroups,
                              maxNomSamples);
    return DDrStatus();
}

void TRcBoardConfKX996::SetIsCalibrationConfig(bool isCalibration, InterleaveStatus status)
{
    m_isCalibrationConfig = isCalibration;
    switch (status) {
    case InterleaveAllAdcs:
        m_calInterleaveFactor = m_desc.GetNbrOfADCsPerChannel();
        break;
    case InterleaveOneAdc:
        m_calInterleaveFactor = 1;
        break;
    default:
        m_calInterleaveFactor = -1;
        break;
    }
}
