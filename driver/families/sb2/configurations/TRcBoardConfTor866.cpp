#include "TRcBoardConfTor866.h"

#include "DDrStatus.h"
#include "TRcBoardConfRules.h"
#include "TRcDesc.h"
#include "TRcTOR866.h"

TRcBoardConfTor866::TRcBoardConfTor866(const TRcDesc& desc, UTlAttrList& attrList)
    : TRcBoardConfDiscreteTB(attrList), m_desc(desc), m_attributes(attrList)
{}

void TRcBoardConfTor866::SetSparsers(int32_t sparserBin, int32_t sparserDec, int32_t sparserFive,
                                     int32_t extraDecimal, int32_t torsPerSignal)
{
    if (m_isCalibrationConfig) {
        m_sparserBin = TRcBoardConfRules::CalibrationSparserBin(sparserBin, torsPerSignal);
        m_sparserDec = 0;
        m_sparserFive = 0;
    } else {
        m_sparserBin = sparserBin;
        m_sparserDec = sparserDec + extraDecimal;
        m_sparserFive = sparserFive;
    }
}

void TRcBoardConfTor866::CalcPrePostTrigger(const TRcTbSetup& tbSetup, const TRcLUVSetup& luvSetup,
                                            const TRcAcqSetup& acqSetup)
{
    TRcTOR866::CalcPrePostTrigger(tbSetup, luvSetup, acqSetup, m_desc, m_attributes.GetDeltaDelayAttribute(),
                                  &m_preTrig, &m_postTrig, &m_segmentDepth);
}

bool TRcBoardConfTor866::HasExternalMemory(const TRcDescBoardA::AcqMode& mode,
                                           const TRcDescBoardA::AcqModeFlag& flag) const
{
    return TRcTOR866::HasExternalMemory(mode, flag, m_desc);
}

DDrStatus TRcBoardConfTor866::RealNbrSamples(uint64_t nominalSamples, double sampInterval, int32_t acqGroup,
                                             int32_t banks, int32_t segments, double maxInterChannelDelay,
                                             const TRcTbSetup::MemoryUsage& memoryUsage, uint64_t* nbrGroups,
                                             uint64_t* realNbrSamples, uint64_t* nbrStopGroups,
                                             uint64_t* nbrReservedGroups, uint64_t* maxNomSamples) const
{
    return TRcTOR866::RealNbrSamples(nominalSamples, sampInterval, acqGroup, banks, segments,
                                     maxInterChannelDelay, m_desc, memoryUsage, nbrGroups, realNbrSamples,
                                     nbrStopGroups, nbrReservedGroups, maxNomSamples);
}

void TRcBoardConfTor866::SetIsCalibrationConfig(bool isCalibration, InterleaveStatus)
{
    m_isCalibrationConfig = isCalibration;
}
