#include "TRcBoardConfSamplerVex.h"

#include <algorithm>

#include "DDrStatus.h"
#include "TRcAcqSetup.h"
#include "TRcCalibratorTDCFenS863.h"
#include "TRcDesc.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetupDiscrete.h"
#include "TRcTriggerSetup.h"

namespace {

using InternalTable = std::array<TRcSamplerVexRow, TRcBoardConfRules::InternalRows>;
using ExternalTable = std::array<TRcSamplerVexRow, TRcBoardConfRules::ExternalRows>;

constexpr UTlVar::Status SvxCurrent = UTlVar::Status::Coherent;
constexpr double SvxHoldOffResolution = 1e-7;
// The memory controllers' pipeline ahead of the converters, in converter
// samples.
constexpr double SvxPipelineSamples = 5.0;
// All master rates the descriptor may list.
constexpr int32_t SvxMaxMasterRates = 13;

// Columns: VCO frequency code, VCO divide-by-four, FEN output mode,
// power-of-two, decimal and five sparsers, TOR input mode, TOR slave mode,
// TORs per ADC, delay case, invert data order. Internal rows by rate code,
// external rows by sparsing row.
constexpr InternalTable SvxInternal1 = {{
    {-1, 1, 0, 0, 0, 1, 2, -1, 1, 0, 0},  // 95
    {1, 1, 0, 1, 0, 1, 0, -1, 1, 0, 0},   // 96
    {1, 1, 0, 1, 0, 1, 2, -1, 1, 0, 0},   // 97
    {1, 1, 0, 0, 0, 1, 0, -1, 1, 0, 0},   // 98
    {1, 1, 0, 2, 0, 0, 0, -1, 1, 0, 0},   // 99
    {1, 1, 0, 0, 0, 1, 2, -1, 1, 0, 0},   // 100
    {1, 1, 0, 1, 0, 0, 0, -1, 1, 0, 0},   // 101
    {-1, 1, 0, 0, 0, 0, 2, -1, 1, 0, 0},  // 102
    {1, 1, 0, 0, 0, 0, 0, -1, 1, 0, 0},   // 103
    {-1, 1, 0, 0, 0, 0, 2, -1, 1, 0, 0},  // 104
    {1, 1, 0, 0, 0, 0, 2, -1, 1, 0, 0},   // 105
    {-1, 0, 0, 0, 0, 0, 2, -1, 1, 0, 0},  // 106
    {1, 0, 0, 0, 0, 0, 2, -1, 1, 0, 0},   // 107
    {-1, 0, 0, 0, 0, 0, -1, -1, 1, 0, 0}, // 108
    {-1, 0, 0, 0, 0, 0, -1, -1, 1, 0, 0}, // 109
    {-1, 0, 0, 0, 0, 0, -1, -1, 1, 0, 0}, // 110
    {-1, 0, 0, 0, 0, 0, -1, -1, 1, 0, 0}, // 111
    {-1, 0, 0, 0, 0, 0, -1, -1, 1, 0, 0}, // 112
}};

constexpr InternalTable SvxInternal2 = {{
    {-1, 1, 0, 1, 0, 1, 0, 1, 2, 0, 0},   // 95
    {1, 1, 0, 3, 0, 1, 2, 2, 2, 0, 0},    // 96
    {-1, 1, 0, 1, 0, 1, 2, 1, 2, 0, 0},   // 97
    {1, 1, 0, 2, 0, 1, 2, 2, 2, 0, 0},    // 98
    {1, 1, 0, 4, 0, 0, 2, 2, 2, 0, 0},    // 99
    {1, 1, 0, 1, 0, 1, 2, 2, 2, 0, 0},    // 100
    {1, 1, 0, 3, 0, 0, 2, 2, 2, 0, 0},    // 101
    {-1, 1, 0, 0, 0, 0, 0, 1, 2, 0, 0},   // 102
    {1, 1, 0, 2, 0, 0, 2, 2, 2, 0, 0},    // 103
    {-1, 1, 0, 0, 0, 0, 0, 1, 2, 0, 0},   // 104
    {1, 1, 0, 1, 0, 0, 2, 2, 2, 0, 0},    // 105
    {-1, 0, 0, 0, 0, 0, 0, 1, 2, 1, 0},   // 106
    {1, 1, 1, 0, 0, 0, 2, -1, 1, 1, 0},   // 107
    {-1, 0, 1, 0, 0, 0, 2, -1, 1, 1, 0},  // 108
    {1, 0, 0, 0, 0, 0, 2, -1, 1, 2, 0},   // 109
    {-1, 0, 0, 0, 0, 0, -1, -1, 1, 0, 0}, // 110
    {-1, 0, 0, 0, 0, 0, -1, -1, 1, 0, 0}, // 111
    {-1, 0, 0, 0, 0, 0, -1, -1, 1, 0, 0}, // 112
}};

constexpr InternalTable SvxInternal4 = {{
    {1, 1, 0, 2, 0, 1, 2, 2, 4, 0, 0},    // 95
    {1, 1, 0, 4, 0, 1, 2, 2, 4, 0, 0},    // 96
    {-1, 0, 0, 0, 0, 0, -1, -1, 4, 0, 0}, // 97
    {1, 1, 0, 3, 0, 1, 2, 2, 4, 0, 0},    // 98
    {1, 1, 0, 4, 0, 0, 0, 0, 4, 0, 0},    // 99
    {1, 1, 0, 2, 0, 1, 2, 2, 4, 0, 0},    // 100
    {1, 1, 0, 4, 0, 0, 2, 2, 4, 0, 0},    // 101
    {-1, 1, 0, 1, 0, 0, 2, 2, 4, 0, 0},   // 102
    {1, 1, 0, 3, 0, 0, 2, 2, 4, 0, 0},    // 103
    {-1, 1, 0, 0, 0, 0, 2, 2, 4, 0, 0},   // 104
    {1, 1, 0, 2, 0, 0, 2, 2, 4, 0, 0},    // 105
    {-1, 1, 2, 0, 0, 0, 2, 2, 2, 1, 0},   // 106
    {1, 1, 2, 1, 0, 0, 2, 2, 2, 1, 1},    // 107
    {-1, 0, 3, 0, 0, 0, 2, -1, 1, 0, 0},  // 108
    {1, 1, 3, 0, 0, 0, 2, -1, 1, 2, 0},   // 109
    {-1, 0, 3, 0, 0, 0, 2, -1, 1, 0, 0},  // 110
    {1, 0, 0, 0, 0, 0, 2, -1, 1, 3, 0},   // 111
    {-1, 0, 0, 0, 0, 0, -1, -1, 1, 0, 0}, // 112
}};

constexpr ExternalTable SvxExternal = {{
    {3, 0, 0, 0, 0, 0, 2, -1, 1, 0, 0}, // 0
    {3, 0, 0, 0, 0, 0, 0, -1, 1, 0, 0}, // 1
    {3, 0, 0, 1, 0, 0, 0, -1, 1, 0, 0}, // 2
    {3, 0, 0, 2, 0, 0, 0, -1, 1, 0, 0}, // 3
    {3, 0, 0, 1, 0, 1, 0, -1, 1, 0, 0}, // 4
}};

constexpr ExternalTable SvxExternalVco1 = {{
    {3, 0, 0, 0, 0, 0, 2, -1, 1, 0, 0}, // 0
    {3, 1, 0, 0, 0, 0, 2, -1, 1, 0, 0}, // 1
    {3, 1, 0, 0, 0, 0, 0, -1, 1, 0, 0}, // 2
    {3, 1, 0, 1, 0, 0, 0, -1, 1, 0, 0}, // 3
    {3, 1, 0, 0, 0, 1, 0, -1, 1, 0, 0}, // 4
}};

constexpr ExternalTable SvxExternalVco2 = {{
    {3, 0, 1, 0, 0, 0, 2, -1, 1, 2, 0}, // 0
    {3, 1, 1, 0, 0, 0, 2, -1, 1, 1, 0}, // 1
    {3, 1, 0, 1, 0, 0, 2, 2, 2, 0, 0},  // 2
    {3, 1, 0, 2, 0, 0, 2, 2, 2, 0, 0},  // 3
    {3, 1, 0, 1, 0, 1, 2, 2, 2, 0, 0},  // 4
}};

constexpr ExternalTable SvxExternalVco4 = {{
    {3, 0, 3, 0, 0, 0, 2, -1, 1, 3, 0}, // 0
    {3, 1, 3, 0, 0, 0, 2, -1, 1, 2, 0}, // 1
    {3, 1, 2, 1, 0, 0, 2, 2, 2, 1, 1},  // 2
    {3, 1, 0, 2, 0, 0, 2, 2, 4, 0, 0},  // 3
    {3, 1, 0, 1, 0, 1, 2, 2, 4, 0, 0},  // 4
}};

} // namespace

TRcBoardConfSamplerVex::TRcBoardConfSamplerVex(const TRcDesc& desc, const UTlIniFile&,
                                               const TRcCalibratorTDCFenS863* calTdc, UTlAttrList& attrList)
    : TRcBoardConfTor866(desc, attrList), m_calTdc(calTdc)
{}

TRcSamplerVexRow TRcBoardConfSamplerVex::Row(const TRcDesc& desc, const TRcBoardConfRules::RowIndex& index,
                                             int32_t torsPerSignal)
{
    switch (index.kind) {
    case TRcBoardConfRules::RowKind::ExternalContinuous: {
        const ExternalTable& table = !desc.GetExtCkViaVCO() ? SvxExternal
                                     : torsPerSignal == 4   ? SvxExternalVco4
                                     : torsPerSignal == 2   ? SvxExternalVco2
                                                            : SvxExternalVco1;
        return TRcBoardConfRules::RowOf(table, index.row);
    }
    case TRcBoardConfRules::RowKind::ExternalStartStop:
        return SvxExternal[0];
    default: {
        const InternalTable& table = torsPerSignal == 4   ? SvxInternal4
                                     : torsPerSignal == 2 ? SvxInternal2
                                                          : SvxInternal1;
        return TRcBoardConfRules::RowOf(table, index.row);
    }
    }
}

DDrStatus TRcBoardConfSamplerVex::PrepareBoardConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                                   const TRcTriggerSetup& triggerSetup,
                                                   const TRcAcqSetup& acqSetup)
{
    const TRcBoardConfRules::RowIndex index = TRcBoardConfRules::FindRow(tbSetup);
    const int32_t tors = luvSetup.GetTotNbrTORsPerSignal();
    const TRcSamplerVexRow row = Row(m_desc, index, tors);
    m_vcoFrequency = row.vcoFrequency;
    m_vcoDivider = row.vcoDivider;
    m_fenOutputMode = row.fenOutputMode;
    m_invertDataOrder = row.invertDataOrder != 0;
    SetSparsers(row.sparserBin, row.sparserDec, row.sparserFive, index.extraDecimal, tors);
    m_torInputMode = row.torInputMode;
    m_tdcSynchro = -1;
    m_torSlaveMode = row.torSlaveMode;
    m_torsPerAdc = row.torsPerAdc;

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
    const double tdcRangeDelay = m_calTdc != nullptr ? m_calTdc->GetRangeDelay(rate) : 0.0;
    const double adjustment = TRcBoardConfRules::MasterRateAdjustment(m_desc, adcRate, SvxMaxMasterRates);
    m_attributes.SetDeltaDelay(-SvxPipelineSamples / rate + adjustment + tdcRangeDelay +
                               triggerSetup.GetSourcesTrigDelay() + triggerSetup.GetZkbusTrigDelay());
    CalcPrePostTrigger(tbSetup, luvSetup, acqSetup);
    const MvCkState clockType = TRcBoardConfRules::ClockType(tbSetup);
    m_useTDC = clockType == MvCkInternal || clockType == MvCkExtRef10MHz ||
               (clockType == MvCkExtContinuous && m_desc.GetExtCkViaVCO());
    SetIsValid();
    return DDrStatus();
}

void TRcBoardConfSamplerVex::GetDelayCase(
    const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup, MvDelayCase* delayCase, int32_t* nbrTor,
    std::array<int32_t, TRcBoardConfRules::MaxPositions>& posInTrace) const
{
    const int32_t tors = luvSetup.GetTotNbrTORsPerSignal();
    const TRcSamplerVexRow row = Row(m_desc, TRcBoardConfRules::FindRow(tbSetup), tors);
    *delayCase = row.delayCase;
    *nbrTor = tors;
    posInTrace.fill(-1);
    for (int32_t j = 0; j < std::min(tors, TRcBoardConfRules::MaxPositions); ++j) {
        posInTrace[static_cast<std::size_t>(j)] = j;
    }
    if (tors == 4 && row.torsPerAdc == 2) {
        posInTrace = {0, -1, 1, -1, -1, -1, -1, -1};
        *nbrTor = 2;
    }
}

TRcChanConf TRcBoardConfSamplerVex::GetChanConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                                const TRcChanDesc& chanDesc) const
{
    MvDelayCase delayCase = 0;
    int32_t nbrTor = 0;
    std::array<int32_t, TRcBoardConfRules::MaxPositions> positions{};
    GetDelayCase(luvSetup, tbSetup, &delayCase, &nbrTor, positions);
    return TRcBoardConfRules::ChanConf(m_desc, luvSetup, tbSetup, chanDesc, GetADCSampleRate(), delayCase,
                                       nbrTor, positions, false);
}

int32_t TRcBoardConfSamplerVex::GetTorTDCSynchro() const
{
    return TRcBoardConfRules::TDCSynchro(*this, m_tdcSynchro);
}

double TRcBoardConfSamplerVex::GetHoldOffByTimeResolution(const TRcLUVSetup&, const TRcTbSetup&,
                                                          const TRcAcqSetup&) const
{
    return SvxHoldOffResolution;
}
