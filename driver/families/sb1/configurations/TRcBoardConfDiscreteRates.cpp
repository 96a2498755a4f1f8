#include "TRcBoardConfDiscreteRates.h"

#include "DDrStatus.h"
#include "TRcDesc.h"
#include "TRcTOR366.h"

namespace {

constexpr double DiscreteHoldOffResolution = 1e-7;

} // namespace

TRcBoardConfDiscreteRates::TRcBoardConfDiscreteRates(const TRcDesc& desc, const TRcCalResyncMap& resyncMap,
                                                     const TRcCalibratorTDC& calTdc, UTlAttrList& attrList,
                                                     bool doNotSwapInputB)
    : TRcBoardConfDiscreteTB(attrList), m_desc(desc), m_attributes(attrList),
      m_doNotSwapInputB(doNotSwapInputB), m_resyncMap(resyncMap), m_calTdc(calTdc),
      m_tdcAlwaysUsable(desc.GetDefaultFrontendType() > 3)
{}

void TRcBoardConfDiscreteRates::PrepareRow(const TRcDiscreteRateRow& row, const TRcLUVSetup& luvSetup,
                                           const TRcTbSetup& tbSetup, const TRcAcqSetup& acqSetup)
{
    m_state.Prepare(row, TRcBoardConfRules::FindRow(tbSetup).extraDecimal, m_isCalibrationConfig, luvSetup,
                    tbSetup, acqSetup);
    m_useTDC = TRcBoardConfRules::UseTDC(m_desc, tbSetup, m_tdcAlwaysUsable);
}

TRcChanConf TRcBoardConfDiscreteRates::ChanConf(
    const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup, const TRcChanDesc& chanDesc,
    MvDelayCase delayCase, int32_t nbrTor,
    const std::array<int32_t, TRcBoardConfRules::MaxPositions>& posInTrace) const
{
    return TRcBoardConfRules::ChanConf(m_desc, luvSetup, tbSetup, chanDesc, GetADCSampleRate(), delayCase,
                                       nbrTor, posInTrace, false);
}

int32_t TRcBoardConfDiscreteRates::GetTorTDCSynchro() const
{
    return TRcBoardConfRules::TDCSynchro(*this, m_state.tdcSynchro);
}

double TRcBoardConfDiscreteRates::GetHoldOffByTimeResolution(const TRcLUVSetup&, const TRcTbSetup&,
                                                             const TRcAcqSetup&) const
{
    return DiscreteHoldOffResolution;
}

bool TRcBoardConfDiscreteRates::HasExternalMemory(const TRcDescBoardA::AcqMode& mode,
                                                  const TRcDescBoardA::AcqModeFlag& flag) const
{
    return TRcTOR366::HasExternalMemory(mode, flag, m_desc);
}

DDrStatus TRcBoardConfDiscreteRates::RealNbrSamples(uint64_t nominalSamples, double sampInterval,
                                                    int32_t acqGroup, int32_t, int32_t segments,
                                                    double maxInterChannelDelay,
                                                    const TRcTbSetup::MemoryUsage& memoryUsage,
                                                    uint64_t* nbrGroups, uint64_t* realNbrSamples,
                                                    uint64_t* nbrStopGroups, uint64_t* nbrReservedGroups,
                                                    uint64_t* maxNomSamples) const
{
    TRcTOR366::RealNbrSamples(nominalSamples, sampInterval, acqGroup, segments, maxInterChannelDelay,
                              memoryUsage, nbrGroups, realNbrSamples, nbrStopGroups, nbrReservedGroups,
                              maxNomSamples);
    return DDrStatus();
}

void TRcBoardConfDiscreteRates::SetIsCalibrationConfig(bool isCalibration, InterleaveStatus)
{
    m_isCalibrationConfig = isCalibration;
}
