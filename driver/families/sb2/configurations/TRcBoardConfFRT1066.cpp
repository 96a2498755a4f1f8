#include "TRcBoardConfFRT1066.h"

#include "DDrStatus.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfRules.h"
#include "TRcDesc.h"
#include "TRcFEN863.h"
#include "TRcLUVSetup.h"
#include "TRcTriggerSetup.h"

namespace {

constexpr UTlVar::Status FrtCurrent = UTlVar::Status::Coherent;
constexpr int32_t FrtModeMezzIOClocks = 10;
// The counts that let the clocks of the mezzanine I/O run without end.
constexpr int64_t FrtFreeRunningCount = 0x10000000;
// The memory controllers' pipeline ahead of the converters, in converter
// samples, and the front end's own delay.
constexpr double FrtPipelineSamples = 5.0;
constexpr double FrtFrontEndDelay = 1.7e-7;
constexpr double FrtInternalClockFreq = 2e9;

// Power-of-two, decimal and five sparsers by external sparsing row.
struct FrtSparsers
{
    int32_t bin;
    int32_t dec;
    int32_t five;

    static constexpr FrtSparsers NotSupported() { return {0, 0, 0}; }
};

constexpr std::array<FrtSparsers, TRcBoardConfRules::ExternalRows> FrtSparserRows = {{
    {0, 0, 0},
    {1, 0, 0},
    {2, 0, 0},
    {3, 0, 0},
    {2, 0, 1},
}};

} // namespace

TRcBoardConfFRT1066::TRcBoardConfFRT1066(const TRcDesc& desc, const UTlIniFile&, UTlAttrList& attrList)
    : TRcBoardConfTor866(desc, attrList)
{}

DDrStatus TRcBoardConfFRT1066::PrepareBoardConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                                const TRcTriggerSetup& triggerSetup,
                                                const TRcAcqSetup& acqSetup)
{
    const TRcBoardConfRules::RowIndex index = TRcBoardConfRules::FindExternalRow(tbSetup);
    const FrtSparsers row = TRcBoardConfRules::RowOf(FrtSparserRows, index.row);
    const int32_t tors = luvSetup.GetTotNbrTORsPerSignal();
    SetSparsers(row.bin, row.dec, row.five, index.extraDecimal, tors);
    m_torsPerAdc = luvSetup.GetConvertersPerChannel(FrtCurrent);
    const double extInputFreq = tbSetup.GetExtInputFreq(FrtCurrent);
    m_tStampPeriod = 64.0 / extInputFreq;
    m_attributes.SetMasterAdcSampRate(0.25 * extInputFreq);
    m_interleaveFactor = tors;
    m_delayCase = m_interleaveFactor > 1 ? 1 : 0;
    const double adjustment = m_desc.GetMasterAdcRateTrigDelayAdjustment(0) * 1e-11;
    m_attributes.SetDeltaDelay(-FrtPipelineSamples / GetADCSampleRate() + adjustment - FrtFrontEndDelay +
                               triggerSetup.GetSourcesTrigDelay() + triggerSetup.GetZkbusTrigDelay());
    if (acqSetup.GetAcqMode(FrtCurrent) == FrtModeMezzIOClocks) {
        m_preTrig = FrtFreeRunningCount;
        m_postTrig = FrtFreeRunningCount;
        m_segmentDepth = 0;
    } else {
        CalcPrePostTrigger(tbSetup, luvSetup, acqSetup);
    }
    SetIsValid();
    return DDrStatus();
}

TRcChanConf TRcBoardConfFRT1066::GetChanConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                             const TRcChanDesc& chanDesc) const
{
    std::array<int32_t, TRcBoardConfRules::MaxPositions> positions{};
    positions.fill(-1);
    return TRcBoardConfRules::ChanConf(m_desc, luvSetup, tbSetup, chanDesc, GetADCSampleRate(), 1,
                                       luvSetup.GetTotNbrTORsPerSignal(), positions, true);
}

int32_t TRcBoardConfFRT1066::GetTorTDCSynchro() const
{
    return TRcBoardConfRules::TDCSynchro(*this, 0);
}

double TRcBoardConfFRT1066::GetHoldOffByTimeResolution(const TRcLUVSetup&, const TRcTbSetup& tbSetup,
                                                       const TRcAcqSetup&) const
{
    const MvCkState clockType = TRcBoardConfRules::ClockType(tbSetup);
    const bool external = clockType == MvCkExtContinuous || clockType == MvCkExtStartStop;
    return TRcFEN863::GetHoldoffRes(false, external, tbSetup.GetExtInputFreq(FrtCurrent),
                                    FrtInternalClockFreq, false);
}
