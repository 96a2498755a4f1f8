#include "TRcBoardConfKV3966.h"

#include <algorithm>

#include "DDrStatus.h"
#include "TRcAcqSetup.h"
#include "TRcDesc.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetup.h"
#include "TRcTriggerSetup.h"

namespace {

using InternalTable = std::array<TRcTor866Row, TRcBoardConfRules::InternalRows>;
using ExternalTable = std::array<TRcTor866Row, TRcBoardConfRules::ExternalRows>;

constexpr UTlVar::Status Kv3966Current = UTlVar::Status::Coherent;
// The oscillator of the rows without the 2 GHz VCO, and that VCO.
constexpr double Kv3966SlowVco = 1.6e9;
constexpr double Kv3966FastVco = 2e9;
constexpr double Kv3966SlowTStampPeriod = 1e-8;
constexpr double Kv3966FastTStampPeriod = 8e-9;
constexpr double Kv3966ExtTStampCycles = 16.0;
// The delay of the converters and controllers behind the trigger: k
// converter periods (half a period more without interleave) and 22 TOR866
// periods, less half a nanosecond after revision A.
constexpr double Kv3966RevAPeriods = 7.0;
constexpr double Kv3966LaterPeriods = 6.5;
constexpr double Kv3966LaterOffset = -5e-10;
constexpr double Kv3966SingleExtraPeriods = 0.5;
constexpr double Kv3966TorPeriods = 22.0;
constexpr double Kv3966TenPicoseconds = 1e-11;
constexpr MvSampRate Kv3966Rate1G = 105;
constexpr MvSampRate Kv3966Rate400M = 102;
constexpr MvSampRate Kv3966Rate500M = 103;
constexpr TRcDescBoardA::Combination Kv3966PathCombination = 11;

// Columns: VCO frequency code, VCO divide-by-four, FEN output mode,
// power-of-two, decimal and five sparsers, TOR input mode, TOR slave mode,
// TORs per ADC, delay case, invert data order. Internal rows by rate code,
// external rows by sparsing row.
constexpr InternalTable Kv3966Internal1 = {{
    {-1, 1, 4, 0, 0, 1, 2, -1, 1, 0, 0},  // 95
    {1, 1, 4, 1, 1, 0, 2, -1, 1, 0, 0},   // 96
    {-1, 1, 4, 0, 0, 1, 2, -1, 1, 0, 0},  // 97
    {1, 1, 4, 0, 1, 0, 2, -1, 1, 0, 0},   // 98
    {1, 1, 4, 3, 0, 0, 2, -1, 1, 0, 0},   // 99
    {1, 1, 4, 0, 0, 1, 2, -1, 1, 0, 0},   // 100
    {1, 1, 4, 2, 0, 0, 2, -1, 1, 0, 0},   // 101
    {-1, 0, 4, 0, 0, 0, 2, -1, 1, 0, 0},  // 102
    {1, 1, 4, 1, 0, 0, 2, -1, 1, 0, 0},   // 103
    {-1, 0, 4, 0, 0, 0, 2, -1, 1, 0, 0},  // 104
    {1, 1, 4, 0, 0, 0, 2, -1, 1, 0, 0},   // 105
    {-1, 0, 4, 0, 0, 0, 2, -1, 1, 0, 0},  // 106
    {-1, 0, 4, 0, 0, 0, -1, -1, 1, 0, 0}, // 107
    {-1, 0, 4, 0, 0, 0, -1, -1, 1, 0, 0}, // 108
    {-1, 0, 4, 0, 0, 0, -1, -1, 1, 0, 0}, // 109
    {-1, 0, 4, 0, 0, 0, -1, -1, 1, 0, 0}, // 110
    {-1, 0, 4, 0, 0, 0, -1, -1, 1, 0, 0}, // 111
    {-1, 0, 4, 0, 0, 0, -1, -1, 1, 0, 0}, // 112
}};

constexpr InternalTable Kv3966Internal2 = {{
    {-1, 1, 4, 1, 0, 1, 2, -1, 1, 1, 0},  // 95
    {1, 1, 4, 2, 1, 0, 2, -1, 1, 1, 0},   // 96
    {-1, 1, 4, 1, 0, 1, 2, -1, 1, 1, 0},  // 97
    {1, 1, 4, 1, 1, 0, 2, -1, 1, 1, 0},   // 98
    {1, 1, 4, 2, 0, 0, 2, -1, 1, 1, 0},   // 99
    {1, 1, 4, 1, 0, 1, 2, -1, 1, 1, 0},   // 100
    {1, 1, 4, 3, 0, 0, 2, -1, 1, 1, 0},   // 101
    {-1, 1, 4, 1, 0, 0, 2, -1, 1, 1, 0},  // 102
    {1, 1, 4, 2, 0, 0, 2, -1, 1, 1, 0},   // 103
    {-1, 0, 4, 1, 0, 0, 2, -1, 1, 1, 0},  // 104
    {1, 1, 4, 1, 0, 0, 2, -1, 1, 1, 0},   // 105
    {-1, 0, 4, 1, 0, 0, 2, -1, 1, 0, 0},  // 106
    {1, 1, 4, 0, 0, 0, 2, -1, 1, 2, 0},   // 107
    {-1, 0, 4, 1, 0, 0, 2, -1, 1, 0, 0},  // 108
    {-1, 0, 4, 0, 0, 0, -1, -1, 1, 0, 0}, // 109
    {-1, 0, 4, 0, 0, 0, -1, -1, 1, 0, 0}, // 110
    {-1, 0, 4, 0, 0, 0, -1, -1, 1, 0, 0}, // 111
    {-1, 0, 4, 0, 0, 0, -1, -1, 1, 0, 0}, // 112
}};

// Both combinations; the start-stop clock takes row 0.
constexpr ExternalTable Kv3966External = {{
    {3, 1, 4, 0, 0, 0, 2, -1, 1, 2, 0}, // 0
    {3, 1, 4, 1, 0, 0, 2, -1, 1, 2, 0}, // 1
    {3, 1, 4, 2, 0, 0, 2, -1, 1, 2, 0}, // 2
    {3, 1, 4, 3, 0, 0, 2, -1, 1, 2, 0}, // 3
    {3, 1, 4, 2, 0, 1, 2, -1, 1, 2, 0}, // 4
}};

} // namespace

TRcBoardConfKV3966::TRcBoardConfKV3966(const TRcDesc& desc, const TRcCalibratorTDCFenS863* calTdc,
                                       UTlAttrList& attrList)
    : TRcBoardConfTor866Rows(desc, calTdc, attrList, true)
{}

TRcTor866Row TRcBoardConfKV3966::Row(const TRcBoardConfRules::RowIndex& index, int32_t convertersPerChannel)
{
    switch (index.kind) {
    case TRcBoardConfRules::RowKind::ExternalContinuous:
        return TRcBoardConfRules::RowOf(Kv3966External, index.row);
    case TRcBoardConfRules::RowKind::ExternalStartStop:
        return Kv3966External[0];
    default:
        return TRcBoardConfRules::RowOf(convertersPerChannel == 2 ? Kv3966Internal2 : Kv3966Internal1,
                                        index.row);
    }
}

DDrStatus TRcBoardConfKV3966::PrepareBoardConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                               const TRcTriggerSetup& triggerSetup,
                                               const TRcAcqSetup& acqSetup)
{
    const TRcBoardConfRules::RowIndex index = TRcBoardConfRules::FindRow(tbSetup);
    ApplyRow(Row(index, luvSetup.GetConvertersPerChannel(Kv3966Current)), index,
             luvSetup.GetTotNbrTORsPerSignal());

    double vco = Kv3966FastVco;
    m_tStampPeriod = Kv3966FastTStampPeriod;
    if (m_vcoFrequency == -1) {
        vco = Kv3966SlowVco;
        m_tStampPeriod = Kv3966SlowTStampPeriod;
    } else if (m_vcoFrequency == 3) {
        vco = tbSetup.GetExtInputFreq(Kv3966Current);
        m_tStampPeriod = Kv3966ExtTStampCycles / vco;
    }
    m_attributes.SetMasterAdcSampRate(m_vcoDivider == 1 ? vco / 2.0 : vco);
    const double rate = GetADCSampleRate();
    m_torSampleRate = m_torInputMode != 0 ? rate : rate / 2.0;
    std::array<int32_t, TRcBoardConfRules::MaxPositions> torMap{};
    GetDelayCase(luvSetup, tbSetup, &m_delayCase, &m_interleaveFactor, torMap);

    const bool revA = !m_desc.GetIsNotRevA();
    double periods = revA ? Kv3966RevAPeriods : Kv3966LaterPeriods;
    if (m_interleaveFactor == 1) {
        periods += Kv3966SingleExtraPeriods;
    }
    const double offset = revA ? 0.0 : Kv3966LaterOffset;
    const double adjustment = m_desc.GetMasterAdcRateTrigDelayAdjustment(0) * Kv3966TenPicoseconds;
    m_attributes.SetDeltaDelay(triggerSetup.GetSourcesTrigDelay() + triggerSetup.GetZkbusTrigDelay() +
                               TdcRangeDelay(rate) + offset + adjustment + periods / rate +
                               Kv3966TorPeriods / m_torSampleRate);
    CalcPrePostTrigger(tbSetup, luvSetup, acqSetup);
    SetUseTDC(tbSetup);
    SetIsValid();
    return DDrStatus();
}

void TRcBoardConfKV3966::GetDelayCase(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                      MvDelayCase* delayCase, int32_t* interleave,
                                      std::array<int32_t, TRcBoardConfRules::MaxPositions>& torMap) const
{
    const TRcBoardConfRules::RowIndex index = TRcBoardConfRules::FindRow(tbSetup);
    const TRcTor866Row row = Row(index, luvSetup.GetConvertersPerChannel(Kv3966Current));
    const int32_t tors = luvSetup.GetTotNbrTORsPerSignal();
    const MvSampRate rate = TRcBoardConfRules::RateCode(tbSetup);
    *delayCase = row.delayCase;
    const bool pairedConverters =
        m_desc.GetChanCombination() == Kv3966PathCombination && luvSetup.GetPath() != 0;
    *interleave = (tors == 4 && rate == Kv3966Rate1G) || pairedConverters ? 2 : tors;
    torMap.fill(-1);
    for (int32_t j = 0; j < std::min(*interleave, TRcBoardConfRules::MaxPositions); ++j) {
        torMap[static_cast<std::size_t>(j)] = j;
    }
    if (tors != 4) {
        return;
    }
    const bool external = index.kind == TRcBoardConfRules::RowKind::ExternalContinuous ||
                          index.kind == TRcBoardConfRules::RowKind::ExternalStartStop;
    if (external ? row.torsPerAdc == 2 : rate == Kv3966Rate400M || rate == Kv3966Rate500M) {
        torMap[1] = -1;
        torMap[3] = -1;
    } else if (!external && rate == Kv3966Rate1G) {
        torMap = {0, -1, 1, -1, -1, -1, -1, -1};
    }
}

double TRcBoardConfKV3966::GetHoldOffByTimeResolution(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                                      const TRcAcqSetup& acqSetup) const
{
    const TRcTor866Row row =
        Row(TRcBoardConfRules::FindRow(tbSetup), luvSetup.GetConvertersPerChannel(Kv3966Current));
    return HoldOffResolution(row, tbSetup, acqSetup);
}
