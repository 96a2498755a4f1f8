#include "TRcBoardConfKX396.h"

#include "DDrStatus.h"
#include "TRcCalibratorTDC.h"
#include "TRcDesc.h"
#include "TRcDiscreteRateTables.h"
#include "TRcLUVSetup.h"
#include "TRcTriggerSetup.h"

namespace {

constexpr UTlVar::Status Kx396Current = UTlVar::Status::Coherent;
constexpr double Kx396TenPicoseconds = 1e-11;
// The channel combinations with their own tables, and the one whose
// interleaved converters take half a sample more on input mode 8.
constexpr int32_t Kx396CombinationOwnTables = 11;
constexpr int32_t Kx396CombinationHalfSample = 14;

} // namespace

TRcBoardConfKX396::TRcBoardConfKX396(const TRcDesc& desc, const TRcCalResyncMap& resyncMap,
                                     const TRcCalibratorTDC& calTdc, UTlAttrList& attrList)
    : TRcBoardConfDiscreteRates(desc, resyncMap, calTdc, attrList, true)
{}

TRcDiscreteRateRow TRcBoardConfKX396::Row(const TRcDesc& desc, const TRcBoardConfRules::RowIndex& index,
                                          int32_t torsPerSignal, int32_t converters)
{
    using Kind = TRcBoardConfRules::RowKind;
    const int32_t combination = desc.GetChanCombination();
    if (combination == Kx396CombinationOwnTables) {
        switch (index.kind) {
        case Kind::ExternalContinuous:
            return TRcBoardConfRules::RowOf(desc.GetExtCkViaVCO()
                                                ? TRcDiscreteRateTables::Kx396Comb11ExternalVco(converters)
                                                : TRcDiscreteRateTables::Kx396Comb11External(),
                                            index.row);
        case Kind::ExternalStartStop:
            return TRcDiscreteRateTables::Kx396Comb11External()[0];
        default:
            return TRcBoardConfRules::RowOf(TRcDiscreteRateTables::Kx396Comb11Internal(converters),
                                            index.row);
        }
    }
    const bool combination0 = combination == 0;
    switch (index.kind) {
    case Kind::ExternalContinuous:
        return TRcBoardConfRules::RowOf(TRcDiscreteRateTables::Kx396External(torsPerSignal, combination0),
                                        index.row);
    case Kind::ExternalStartStop:
        return TRcDiscreteRateTables::Kx396StartStop(combination0);
    default:
        return TRcBoardConfRules::RowOf(TRcDiscreteRateTables::Kx396Internal(torsPerSignal, combination0),
                                        index.row);
    }
}

TRcDiscreteRateRow TRcBoardConfKX396::SelectRow(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup) const
{
    return Row(m_desc, TRcBoardConfRules::FindRow(tbSetup), luvSetup.GetTotNbrTORsPerSignal(),
               luvSetup.GetConvertersPerChannel(Kx396Current));
}

DDrStatus TRcBoardConfKX396::PrepareBoardConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                              const TRcTriggerSetup& triggerSetup,
                                              const TRcAcqSetup& acqSetup)
{
    PrepareRow(SelectRow(luvSetup, tbSetup), luvSetup, tbSetup, acqSetup);

    m_torSampleRate = -1.0;
    double frequency = 2e9;
    m_tStampPeriod = 1.6e-8;
    if (m_state.vcoFrequency == 0) {
        frequency = 1.6e9;
        m_tStampPeriod = 2e-8;
    } else if (m_state.vcoFrequency == 3) {
        frequency = tbSetup.GetExtInputFreq(Kx396Current);
        m_tStampPeriod = 32.0 / frequency;
    }
    m_attributes.SetMasterAdcSampRate(frequency * (m_state.vcoDivider == 1 ? 0.25 : 0.5));
    const double adcRate = GetADCSampleRate();
    switch (m_state.torInputMode) {
    case 5:
    case 6:
    case 7:
        m_torSampleRate = adcRate * 0.5;
        break;
    default:
        m_torSampleRate = adcRate;
        break;
    }

    std::array<int32_t, TRcBoardConfRules::MaxPositions> positions{};
    GetDelayCase(luvSetup, tbSetup, &m_delayCase, &m_interleaveFactor, positions);
    const double resyncDelta = m_state.ResyncDelta(m_resyncMap, luvSetup, tbSetup, m_delayCase);
    m_invertDataOrder = false;
    const double tdcRangeDelay = m_calTdc.GetRangeDelay(adcRate);
    const double adjustment = m_desc.GetMasterAdcRateTrigDelayAdjustment(0) * Kx396TenPicoseconds;
    m_attributes.SetDeltaDelay((adjustment - PipelineDelay(luvSetup)) + resyncDelta + tdcRangeDelay +
                               triggerSetup.GetZkbusTrigDelay() + triggerSetup.GetSourcesTrigDelay());
    SetIsValid();
    return DDrStatus();
}

// Samples through the converters by the controllers' input mode, and
// controller clocks by the TDC synchronisation (half as many more on the
// divided oscillator unless the controllers take the converters' own
// clocks).
double TRcBoardConfKX396::PipelineDelay(const TRcLUVSetup& luvSetup) const
{
    const int32_t inputMode = m_state.torInputMode;
    double adcSide = inputMode == 5 ? 4.0 : inputMode == 6 || inputMode == 7 ? 6.0 : 7.0;
    if (inputMode == 8 &&
        (luvSetup.GetPath() != 0 || m_desc.GetChanCombination() == Kx396CombinationHalfSample)) {
        adcSide += 0.5;
    }
    double torSide = 0.0;
    switch (m_state.tdcSynchro) {
    case 0:
        torSide = 2.0;
        break;
    case 1:
        torSide = 3.0;
        break;
    case 2:
        torSide = 5.0;
        break;
    case 3:
        torSide = 9.0;
        break;
    default:
        break;
    }
    if (m_state.vcoDivider == 1 && inputMode != 6 && inputMode != 7) {
        torSide *= 1.5;
    }
    return adcSide / GetADCSampleRate() + torSide / m_torSampleRate;
}

void TRcBoardConfKX396::GetDelayCase(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                     MvDelayCase* delayCase, int32_t* nbrTor,
                                     std::array<int32_t, TRcBoardConfRules::MaxPositions>& posInTrace) const
{
    const TRcDiscreteRateRow row = SelectRow(luvSetup, tbSetup);
    const int32_t tors = luvSetup.GetTotNbrTORsPerSignal();
    const bool pairedPath =
        m_desc.GetChanCombination() == Kx396CombinationOwnTables && luvSetup.GetPath() != 0;
    *delayCase = row.delayCase;
    *nbrTor = (tors == 4 && TRcBoardConfRules::RateCode(tbSetup) == 105) || pairedPath ? 2 : tors;
    TRcDiscreteRateState::Positions(row, luvSetup, tbSetup, false, nbrTor, posInTrace);
}

TRcChanConf TRcBoardConfKX396::GetChanConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                           const TRcChanDesc& chanDesc) const
{
    MvDelayCase delayCase = 0;
    int32_t nbrTor = 0;
    std::array<int32_t, TRcBoardConfRules::MaxPositions> positions{};
    GetDelayCase(luvSetup, tbSetup, &delayCase, &nbrTor, positions);
    return ChanConf(luvSetup, tbSetup, chanDesc, delayCase, nbrTor, positions);
}
