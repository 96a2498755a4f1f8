#include "TRcBoardConfSamplerVex.h"

#include "DDrStatus.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfKX858.h"
#include "TRcDesc.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetupDiscrete.h"
#include "TRcTriggerSetup.h"

namespace {

using ExternalTable = std::array<TRcTor866Row, TRcBoardConfRules::ExternalRows>;

constexpr UTlVar::Status SvxCurrent = UTlVar::Status::Coherent;
constexpr double SvxHoldOffResolution = 1e-7;
// The memory controllers' pipeline ahead of the converters, in converter
// samples.
constexpr double SvxPipelineSamples = 5.0;
// All master rates the descriptor may list.
constexpr int32_t SvxMaxMasterRates = 13;

// Columns as in the KX858 tables. Without the VCO, an external clock is
// divided by the controllers alone.
constexpr ExternalTable SvxExternal = {{
    {3, 0, 0, 0, 0, 0, 2, -1, 1, 0, 0}, // 0
    {3, 0, 0, 0, 0, 0, 0, -1, 1, 0, 0}, // 1
    {3, 0, 0, 1, 0, 0, 0, -1, 1, 0, 0}, // 2
    {3, 0, 0, 2, 0, 0, 0, -1, 1, 0, 0}, // 3
    {3, 0, 0, 1, 0, 1, 0, -1, 1, 0, 0}, // 4
}};

} // namespace

TRcBoardConfSamplerVex::TRcBoardConfSamplerVex(const TRcDesc& desc, const UTlIniFile&,
                                               const TRcCalibratorTDCFenS863* calTdc, UTlAttrList& attrList)
    : TRcBoardConfTor866Rows(desc, calTdc, attrList, false)
{}

TRcTor866Row TRcBoardConfSamplerVex::Row(const TRcDesc& desc, const TRcBoardConfRules::RowIndex& index,
                                         int32_t torsPerSignal)
{
    if (index.kind == TRcBoardConfRules::RowKind::ExternalContinuous && !desc.GetExtCkViaVCO()) {
        return TRcBoardConfRules::RowOf(SvxExternal, index.row);
    }
    return TRcBoardConfKX858::Row(index, torsPerSignal);
}

DDrStatus TRcBoardConfSamplerVex::PrepareBoardConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                                   const TRcTriggerSetup& triggerSetup,
                                                   const TRcAcqSetup& acqSetup)
{
    const TRcBoardConfRules::RowIndex index = TRcBoardConfRules::FindRow(tbSetup);
    const int32_t tors = luvSetup.GetTotNbrTORsPerSignal();
    ApplyRow(Row(m_desc, index, tors), index, tors);

    MvSampRate adcRate = m_desc.GetMasterAdcRate(0);
    if (m_vcoFrequency == 1) {
        m_tStampPeriod = 4e-9;
        adcRate = m_vcoDivider != 0 ? 101 : 103;
        m_attributes.SetMasterAdcSampRate(1.0 / TRcTbSetupDiscrete::ConvertSRateToTime(adcRate));
    } else if (m_vcoFrequency == 3) {
        const double extInputFreq = tbSetup.GetExtInputFreq(SvxCurrent);
        m_tStampPeriod = 16.0 / extInputFreq;
        m_attributes.SetMasterAdcSampRate(extInputFreq * (m_vcoDivider != 0 ? 0.5 : 1.0));
    } else {
        m_attributes.SetMasterAdcSampRate(1.0 / TRcTbSetupDiscrete::ConvertSRateToTime(adcRate));
    }
    std::array<int32_t, TRcBoardConfRules::MaxPositions> positions{};
    GetDelayCase(luvSetup, tbSetup, &m_delayCase, &m_interleaveFactor, positions);

    const double rate = GetADCSampleRate();
    const double adjustment = TRcBoardConfRules::MasterRateAdjustment(m_desc, adcRate, SvxMaxMasterRates);
    m_attributes.SetDeltaDelay(-SvxPipelineSamples / rate + adjustment + TdcRangeDelay(rate) +
                               triggerSetup.GetSourcesTrigDelay() + triggerSetup.GetZkbusTrigDelay());
    CalcPrePostTrigger(tbSetup, luvSetup, acqSetup);
    SetUseTDC(tbSetup);
    SetIsValid();
    return DDrStatus();
}

void TRcBoardConfSamplerVex::GetDelayCase(
    const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup, MvDelayCase* delayCase, int32_t* nbrTor,
    std::array<int32_t, TRcBoardConfRules::MaxPositions>& posInTrace) const
{
    const int32_t tors = luvSetup.GetTotNbrTORsPerSignal();
    const TRcTor866Row row = Row(m_desc, TRcBoardConfRules::FindRow(tbSetup), tors);
    *delayCase = row.delayCase;
    TorPlaces(tors, row.torsPerAdc, nbrTor, posInTrace);
}

double TRcBoardConfSamplerVex::GetHoldOffByTimeResolution(const TRcLUVSetup&, const TRcTbSetup&,
                                                          const TRcAcqSetup&) const
{
    return SvxHoldOffResolution;
}
