#include "TRcBoardConfKX858.h"

#include "DDrStatus.h"
#include "TRcAcqSetup.h"
#include "TRcDesc.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetupDiscrete.h"
#include "TRcTriggerSetup.h"

namespace {

using InternalTable = std::array<TRcTor866Row, TRcBoardConfRules::InternalRows>;
using ExternalTable = std::array<TRcTor866Row, TRcBoardConfRules::ExternalRows>;

constexpr UTlVar::Status Kx858Current = UTlVar::Status::Coherent;
// The boards that carry the generator's clock give the FEN863 its own
// output mode.
constexpr int32_t Kx858GeneratorFenMode = 6;
constexpr int32_t Kx858BoardTypeGLT = 1;
constexpr int32_t Kx858BoardTypeGenerator = -9;
// The memory controllers' pipeline behind the trigger, in converter samples.
constexpr double Kx858PipelineSamples = 5.0;
// All master rates the descriptor may list.
constexpr int32_t Kx858MaxMasterRates = 13;
constexpr double Kx858VcoTStampPeriod = 8e-9;
constexpr double Kx858ExtTStampCycles = 16.0;

// Columns: VCO frequency code, VCO divide-by-four, FEN output mode,
// power-of-two, decimal and five sparsers, TOR input mode, TOR slave mode,
// TORs per ADC, delay case, invert data order. Internal rows by rate code,
// external rows by sparsing row.
constexpr InternalTable Kx858Internal1 = {{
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

constexpr InternalTable Kx858Internal2 = {{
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

constexpr InternalTable Kx858Internal4 = {{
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

constexpr TRcTor866Row Kx858StartStop = {3, 0, 0, 0, 0, 0, 2, -1, 1, 0, 0};

constexpr ExternalTable Kx858External1 = {{
    {3, 0, 0, 0, 0, 0, 2, -1, 1, 0, 0}, // 0
    {3, 1, 0, 0, 0, 0, 2, -1, 1, 0, 0}, // 1
    {3, 1, 0, 0, 0, 0, 0, -1, 1, 0, 0}, // 2
    {3, 1, 0, 1, 0, 0, 0, -1, 1, 0, 0}, // 3
    {3, 1, 0, 0, 0, 1, 0, -1, 1, 0, 0}, // 4
}};

constexpr ExternalTable Kx858External2 = {{
    {3, 0, 1, 0, 0, 0, 2, -1, 1, 2, 0}, // 0
    {3, 1, 1, 0, 0, 0, 2, -1, 1, 1, 0}, // 1
    {3, 1, 0, 1, 0, 0, 2, 2, 2, 0, 0},  // 2
    {3, 1, 0, 2, 0, 0, 2, 2, 2, 0, 0},  // 3
    {3, 1, 0, 1, 0, 1, 2, 2, 2, 0, 0},  // 4
}};

constexpr ExternalTable Kx858External4 = {{
    {3, 0, 3, 0, 0, 0, 2, -1, 1, 3, 0}, // 0
    {3, 1, 3, 0, 0, 0, 2, -1, 1, 2, 0}, // 1
    {3, 1, 2, 1, 0, 0, 2, 2, 2, 1, 1},  // 2
    {3, 1, 0, 2, 0, 0, 2, 2, 4, 0, 0},  // 3
    {3, 1, 0, 1, 0, 1, 2, 2, 4, 0, 0},  // 4
}};

} // namespace

TRcBoardConfKX858::TRcBoardConfKX858(const TRcDesc& desc, const TRcCalibratorTDCFenS863* calTdc,
                                     const UTlIniFile&, UTlAttrList& attrList)
    : TRcBoardConfTor866Rows(desc, calTdc, attrList, false)
{}

TRcTor866Row TRcBoardConfKX858::Row(const TRcBoardConfRules::RowIndex& index, int32_t torsPerSignal)
{
    switch (index.kind) {
    case TRcBoardConfRules::RowKind::ExternalContinuous: {
        const ExternalTable& table = torsPerSignal == 4   ? Kx858External4
                                     : torsPerSignal == 2 ? Kx858External2
                                                          : Kx858External1;
        return TRcBoardConfRules::RowOf(table, index.row);
    }
    case TRcBoardConfRules::RowKind::ExternalStartStop:
        return Kx858StartStop;
    default: {
        const InternalTable& table = torsPerSignal == 4   ? Kx858Internal4
                                     : torsPerSignal == 2 ? Kx858Internal2
                                                          : Kx858Internal1;
        return TRcBoardConfRules::RowOf(table, index.row);
    }
    }
}

DDrStatus TRcBoardConfKX858::PrepareBoardConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                              const TRcTriggerSetup& triggerSetup,
                                              const TRcAcqSetup& acqSetup)
{
    const TRcBoardConfRules::RowIndex index = TRcBoardConfRules::FindRow(tbSetup);
    const int32_t tors = luvSetup.GetTotNbrTORsPerSignal();
    ApplyRow(Row(index, tors), index, tors);
    const int32_t boardType = m_desc.GetBoardType();
    if (boardType == Kx858BoardTypeGLT || boardType == Kx858BoardTypeGenerator) {
        m_fenOutputMode = Kx858GeneratorFenMode;
    }

    MvSampRate adcRate = m_desc.GetMasterAdcRate(0);
    if (m_vcoFrequency == 1) {
        adcRate = m_vcoDivider != 0 ? 105 : 107;
        m_tStampPeriod = Kx858VcoTStampPeriod;
        m_attributes.SetMasterAdcSampRate(1.0 / TRcTbSetupDiscrete::ConvertSRateToTime(adcRate));
    } else if (m_vcoFrequency == 3) {
        const double extInputFreq = tbSetup.GetExtInputFreq(Kx858Current);
        m_tStampPeriod = Kx858ExtTStampCycles / extInputFreq;
        m_attributes.SetMasterAdcSampRate(extInputFreq * (m_vcoDivider != 0 ? 0.5 : 1.0));
    } else {
        m_attributes.SetMasterAdcSampRate(1.0 / TRcTbSetupDiscrete::ConvertSRateToTime(adcRate));
    }
    std::array<int32_t, TRcBoardConfRules::MaxPositions> torMap{};
    GetDelayCase(luvSetup, tbSetup, &m_delayCase, &m_interleaveFactor, torMap);

    const double rate = GetADCSampleRate();
    const double adjustment = TRcBoardConfRules::MasterRateAdjustment(m_desc, adcRate, Kx858MaxMasterRates);
    m_attributes.SetDeltaDelay(triggerSetup.GetSourcesTrigDelay() + triggerSetup.GetZkbusTrigDelay() +
                               TdcRangeDelay(rate) + adjustment - Kx858PipelineSamples / rate);
    CalcPrePostTrigger(tbSetup, luvSetup, acqSetup);
    SetUseTDC(tbSetup);
    SetIsValid();
    return DDrStatus();
}

void TRcBoardConfKX858::GetDelayCase(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                     MvDelayCase* delayCase, int32_t* interleave,
                                     std::array<int32_t, TRcBoardConfRules::MaxPositions>& torMap) const
{
    const int32_t tors = luvSetup.GetTotNbrTORsPerSignal();
    const TRcTor866Row row = Row(TRcBoardConfRules::FindRow(tbSetup), tors);
    *delayCase = row.delayCase;
    TorPlaces(tors, row.torsPerAdc, interleave, torMap);
}

double TRcBoardConfKX858::GetHoldOffByTimeResolution(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                                     const TRcAcqSetup& acqSetup) const
{
    const TRcTor866Row row = Row(TRcBoardConfRules::FindRow(tbSetup), luvSetup.GetTotNbrTORsPerSignal());
    return HoldOffResolution(row, tbSetup, acqSetup);
}
