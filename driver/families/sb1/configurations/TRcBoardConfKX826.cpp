#include "TRcBoardConfKX826.h"

#include <algorithm>

#include "DDrStatus.h"
#include "TRcCalibratorTDC.h"
#include "TRcDesc.h"
#include "TRcDiscreteRateTables.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetupDiscrete.h"
#include "TRcTriggerSetup.h"

namespace {

constexpr UTlVar::Status Kx826Current = UTlVar::Status::Coherent;
// The TDC adds an offset on boards with an external TDC calibrated by the
// values of set 4, by converter rate code.
constexpr int32_t Kx826ExternalTdcCalValues = 4;
constexpr double Kx826TenPicoseconds = 1e-11;

double Kx826Interval(MvSampRate rate)
{
    return TRcTbSetupDiscrete::ConvertSRateToTime(rate);
}

double Kx826ExternalTdcOffset(MvSampRate rate)
{
    switch (rate) {
    case 103:
        return 1.5e-9;
    case 105:
        return 5e-10;
    case 102:
        return 2.2e-9;
    default:
        return 0.0;
    }
}

} // namespace

TRcBoardConfKX826::TRcBoardConfKX826(const TRcDesc& desc, const TRcCalResyncMap& resyncMap,
                                     const TRcCalibratorTDC& calTdc, UTlAttrList& attrList)
    : TRcBoardConfDiscreteRates(desc, resyncMap, calTdc, attrList, false),
      m_nbrMasterAdcRates(std::clamp(desc.GetMasterAdcRatesNbr(), 0, MaxMasterAdcRates))
{
    for (int32_t index = 0; index < m_nbrMasterAdcRates; ++index) {
        m_masterAdcRates[static_cast<std::size_t>(index)] = desc.GetMasterAdcRate(index);
    }
    for (int32_t index = 0; index < NbrTrigDelayAdjustments; ++index) {
        m_trigDelayAdjustments[static_cast<std::size_t>(index)] =
            desc.GetMasterAdcRateTrigDelayAdjustment(index);
    }
}

TRcDiscreteRateRow TRcBoardConfKX826::Row(const TRcDesc& desc, const TRcBoardConfRules::RowIndex& index,
                                          int32_t torsPerSignal)
{
    switch (index.kind) {
    case TRcBoardConfRules::RowKind::ExternalContinuous:
        return TRcBoardConfRules::RowOf(desc.GetExtCkViaVCO()
                                            ? TRcDiscreteRateTables::Kx826ExternalVco(torsPerSignal)
                                            : TRcDiscreteRateTables::Kx826External(),
                                        index.row);
    case TRcBoardConfRules::RowKind::ExternalStartStop:
        return TRcDiscreteRateTables::Kx826External()[0];
    default:
        return TRcBoardConfRules::RowOf(TRcDiscreteRateTables::Kx826Internal(torsPerSignal), index.row);
    }
}

TRcDiscreteRateRow TRcBoardConfKX826::SelectRow(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup) const
{
    return Row(m_desc, TRcBoardConfRules::FindRow(tbSetup), luvSetup.GetTotNbrTORsPerSignal());
}

DDrStatus TRcBoardConfKX826::PrepareBoardConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                              const TRcTriggerSetup& triggerSetup,
                                              const TRcAcqSetup& acqSetup)
{
    PrepareRow(SelectRow(luvSetup, tbSetup), luvSetup, tbSetup, acqSetup);
    const MvCkState clockType = TRcBoardConfRules::ClockType(tbSetup);
    const double interval = tbSetup.GetSampInterval(Kx826Current);

    const double extInputFreq = tbSetup.GetExtInputFreq(Kx826Current);
    m_selectedAdcRate = m_nbrMasterAdcRates > 0 ? m_masterAdcRates[0] : 0;
    switch (m_state.vcoFrequency) {
    case 1:
        m_selectedAdcRate = m_state.vcoDivider != 0 ? 103 : 105;
        m_tStampPeriod = 1.6e-8;
        m_attributes.SetMasterAdcSampRate(1.0 / Kx826Interval(m_selectedAdcRate));
        break;
    case 0:
        m_selectedAdcRate = m_state.vcoDivider != 0 ? 102 : 104;
        m_tStampPeriod = 2e-8;
        m_attributes.SetMasterAdcSampRate(1.0 / Kx826Interval(m_selectedAdcRate));
        break;
    case 3:
        m_tStampPeriod = 32.0 / extInputFreq;
        m_attributes.SetMasterAdcSampRate(extInputFreq * (m_state.vcoDivider != 0 ? 0.25 : 0.5));
        break;
    default:
        m_attributes.SetMasterAdcSampRate(1.0 / Kx826Interval(m_selectedAdcRate));
        break;
    }
    const double adcRate = GetADCSampleRate();

    m_invertDataOrder = false;
    double extraDelay = 0.0;
    if (m_state.fenOutputMode == 1 && m_state.vcoDivider == 1 && !m_desc.GetTimeStampSynched()) {
        m_invertDataOrder = true;
        extraDelay = -interval;
    } else if (m_state.fenOutputMode == 2) {
        m_invertDataOrder = true;
    }
    std::array<int32_t, TRcBoardConfRules::MaxPositions> positions{};
    GetDelayCase(luvSetup, tbSetup, &m_delayCase, &m_interleaveFactor, positions);

    double resyncDelta = m_state.ResyncDelta(m_resyncMap, luvSetup, tbSetup, m_delayCase) + extraDelay;
    if (m_desc.GetExternalTDC() && m_desc.GetCalValuesToUse() == Kx826ExternalTdcCalValues) {
        resyncDelta += Kx826ExternalTdcOffset(m_selectedAdcRate);
    }
    const double tdcRangeDelay = m_calTdc.GetRangeDelay(adcRate);
    const double adjustment =
        clockType == MvCkExtContinuous
            ? ExternalClockAdjustment(tbSetup)
            : TRcBoardConfRules::MasterRateAdjustment(m_desc, m_selectedAdcRate, MaxMasterAdcRates);
    m_attributes.SetDeltaDelay(
        triggerSetup.GetSourcesTrigDelay() +
        (triggerSetup.GetZkbusTrigDelay() + (tdcRangeDelay + (adjustment + resyncDelta))));
    SetIsValid();
    return DDrStatus();
}

// The line through the adjustments of the first two master rates, taken at
// the external clock's converter interval; with one rate, its adjustment.
double TRcBoardConfKX826::ExternalClockAdjustment(const TRcTbSetup& tbSetup) const
{
    const double a0 = m_trigDelayAdjustments[0] * Kx826TenPicoseconds;
    const double a1 = m_trigDelayAdjustments[1] * Kx826TenPicoseconds;
    const double t0 = Kx826Interval(m_nbrMasterAdcRates > 0 ? m_masterAdcRates[0] : 0);
    const double t1 = Kx826Interval(m_nbrMasterAdcRates > 1 ? m_masterAdcRates[1] : 0);
    if (m_nbrMasterAdcRates < 2 || t1 == t0) {
        return a0;
    }
    const double m = m_state.vcoDivider == 1 ? 4.0 : 2.0;
    return (t1 * a0 - a1 * t0) / (t1 - t0) +
           m * (a1 - a0) / (t1 - t0) / tbSetup.GetExtInputFreq(Kx826Current);
}

void TRcBoardConfKX826::GetDelayCase(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                     MvDelayCase* delayCase, int32_t* nbrTor,
                                     std::array<int32_t, TRcBoardConfRules::MaxPositions>& posInTrace) const
{
    const TRcDiscreteRateRow row = SelectRow(luvSetup, tbSetup);
    const int32_t tors = luvSetup.GetTotNbrTORsPerSignal();
    *delayCase = row.delayCase;
    *nbrTor = tors == 4 && TRcBoardConfRules::RateCode(tbSetup) == 105 ? 2 : tors;
    TRcDiscreteRateState::Positions(row, luvSetup, tbSetup, true, nbrTor, posInTrace);
    // Converters clocked on the divided VCO through output mode 1 deliver
    // their samples swapped unless the time stamps are synchronised.
    if (m_state.fenOutputMode == 1 && m_state.vcoDivider == 1 && !m_desc.GetTimeStampSynched()) {
        posInTrace[0] = 1;
        posInTrace[1] = 0;
        posInTrace[2] = -1;
        posInTrace[3] = -1;
    }
}

TRcChanConf TRcBoardConfKX826::GetChanConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                           const TRcChanDesc& chanDesc) const
{
    MvDelayCase delayCase = 0;
    int32_t nbrTor = 0;
    std::array<int32_t, TRcBoardConfRules::MaxPositions> positions{};
    GetDelayCase(luvSetup, tbSetup, &delayCase, &nbrTor, positions);
    return ChanConf(luvSetup, tbSetup, chanDesc, delayCase, nbrTor, positions);
}
