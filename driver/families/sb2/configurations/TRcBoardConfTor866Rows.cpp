#include "TRcBoardConfTor866Rows.h"

#include <algorithm>

#include "TRcAcqSetup.h"
#include "TRcCalibratorTDCFenS863.h"
#include "TRcDesc.h"
#include "TRcFEN863.h"
#include "TRcTbSetup.h"

namespace {

constexpr UTlVar::Status RowsCurrent = UTlVar::Status::Coherent;
constexpr double RowsHoldOffSecondFreq = 2e9;
constexpr TRcAcqSetup::AcqModeFlag RowsDividedHoldOffFlags = TRcDescBoardA::FlagStartOnTrig;

} // namespace

TRcBoardConfTor866Rows::TRcBoardConfTor866Rows(const TRcDesc& desc, const TRcCalibratorTDCFenS863* calTdc,
                                               UTlAttrList& attrList, bool doNotSwapInputB)
    : TRcBoardConfTor866(desc, attrList), m_calTdc(calTdc), m_doNotSwapInputB(doNotSwapInputB)
{}

void TRcBoardConfTor866Rows::ApplyRow(const TRcTor866Row& row, const TRcBoardConfRules::RowIndex& index,
                                      int32_t torsPerSignal)
{
    m_vcoFrequency = row.vcoFrequency;
    m_vcoDivider = row.vcoDivider;
    m_fenOutputMode = row.fenOutputMode;
    m_invertDataOrder = row.invertDataOrder != 0;
    SetSparsers(row.sparserBin, row.sparserDec, row.sparserFive, index.extraDecimal, torsPerSignal);
    m_torInputMode = row.torInputMode;
    m_tdcSynchro = -1;
    m_torSlaveMode = row.torSlaveMode;
    m_torsPerAdc = row.torsPerAdc;
}

double TRcBoardConfTor866Rows::TdcRangeDelay(double adcRate) const
{
    return m_calTdc != nullptr ? m_calTdc->GetRangeDelay(adcRate) : 0.0;
}

void TRcBoardConfTor866Rows::SetUseTDC(const TRcTbSetup& tbSetup)
{
    const MvCkState clockType = TRcBoardConfRules::ClockType(tbSetup);
    m_useTDC = clockType == MvCkInternal || clockType == MvCkExtRef10MHz ||
               (clockType == MvCkExtContinuous && m_desc.GetExtCkViaVCO());
}

double TRcBoardConfTor866Rows::HoldOffResolution(const TRcTor866Row& row, const TRcTbSetup& tbSetup,
                                                 const TRcAcqSetup& acqSetup)
{
    const bool divided =
        row.vcoDivider == 1 && acqSetup.GetAcqModeFlags(RowsCurrent) == RowsDividedHoldOffFlags;
    const MvCkState clockType = TRcBoardConfRules::ClockType(tbSetup);
    const bool external = clockType == MvCkExtContinuous || clockType == MvCkExtStartStop;
    return TRcFEN863::GetHoldoffRes(divided, external, tbSetup.GetExtInputFreq(RowsCurrent),
                                    RowsHoldOffSecondFreq, false);
}

void TRcBoardConfTor866Rows::TorPlaces(int32_t torsPerSignal, int32_t rowTorsPerAdc, int32_t* interleave,
                                       std::array<int32_t, TRcBoardConfRules::MaxPositions>& places)
{
    *interleave = torsPerSignal;
    places.fill(-1);
    for (int32_t j = 0; j < std::min(torsPerSignal, TRcBoardConfRules::MaxPositions); ++j) {
        places[static_cast<std::size_t>(j)] = j;
    }
    if (torsPerSignal == 4 && rowTorsPerAdc == 2) {
        places = {0, -1, 1, -1, -1, -1, -1, -1};
        *interleave = 2;
    }
}

int32_t TRcBoardConfTor866Rows::GetTorTDCSynchro() const
{
    return TRcBoardConfRules::TDCSynchro(*this, m_tdcSynchro);
}

TRcChanConf TRcBoardConfTor866Rows::GetChanConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                                const TRcChanDesc& chanDesc) const
{
    MvDelayCase delayCase = 0;
    int32_t interleave = 0;
    std::array<int32_t, TRcBoardConfRules::MaxPositions> torMap{};
    GetDelayCase(luvSetup, tbSetup, &delayCase, &interleave, torMap);
    return TRcBoardConfRules::ChanConf(m_desc, luvSetup, tbSetup, chanDesc, GetADCSampleRate(), delayCase,
                                       interleave, torMap, false);
}
