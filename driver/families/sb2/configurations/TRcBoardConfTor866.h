#pragma once

#include <cstdint>

#include "TRcBoardConfAttributes.h"
#include "TRcBoardConfDiscreteTB.h"

class TRcDesc;

// What the FRT1066 and SamplerVex board configurations share: the TOR866
// controllers' sparsers and trigger counts, the converter rate and delay
// compensation, and the controllers' sizing.
class TRcBoardConfTor866 : public TRcBoardConfDiscreteTB
{
public:
    int32_t GetTorSparserBin() const override { return m_sparserBin; }
    int32_t GetTorSparserDec() const override { return m_sparserDec; }
    int32_t GetTorSparserFive() const override { return m_sparserFive; }
    uint64_t GetTorSegmentDepthPerTOR() const override { return m_segmentDepth; }
    uint64_t GetTorPreTrigPerTOR() const override { return static_cast<uint64_t>(m_preTrig); }
    uint64_t GetTorPostTrigPerTOR() const override { return static_cast<uint64_t>(m_postTrig); }
    int32_t GetNbrTORsPerADC() const override { return m_torsPerAdc; }
    int32_t GetNbrSignalsPerTOR() const override { return 1; }
    MvDelayCase GetDelayCase() const override { return m_delayCase; }
    int32_t GetADCPipelineSize() const override { return -1; }
    double GetTStampPeriod() const override { return m_tStampPeriod; }
    double GetDeltaDelayHardwareLong() const override { return 0.0; }
    double GetDeltaDelayHardwareShort() const override { return 0.0; }
    double GetDeltaDelaySoftware() const override { return m_attributes.GetDeltaDelay(); }
    double GetADCSampleRate() const override { return m_attributes.GetMasterAdcSampRate(); }
    double GetTORSampleRate() const override { return GetADCSampleRate(); }
    int32_t GetInterleaveFactor() const override { return m_interleaveFactor; }
    bool HasExternalMemory(const TRcDescBoardA::AcqMode& mode,
                           const TRcDescBoardA::AcqModeFlag& flag) const override;
    DDrStatus RealNbrSamples(uint64_t nominalSamples, double sampInterval, int32_t acqGroup, int32_t banks,
                             int32_t segments, double maxInterChannelDelay,
                             const TRcTbSetup::MemoryUsage& memoryUsage, uint64_t* nbrGroups,
                             uint64_t* realNbrSamples, uint64_t* nbrStopGroups, uint64_t* nbrReservedGroups,
                             uint64_t* maxNomSamples) const override;
    // The interleave status is not used.
    void SetIsCalibrationConfig(bool isCalibration, InterleaveStatus status) override;

protected:
    TRcBoardConfTor866(const TRcDesc& desc, UTlAttrList& attrList);

    // A calibration configuration sparses only as its rule allows; any other
    // takes the row's sparsers with the extra decimal stages.
    void SetSparsers(int32_t sparserBin, int32_t sparserDec, int32_t sparserFive, int32_t extraDecimal,
                     int32_t torsPerSignal);
    // The controllers' trigger counts after the delay compensation.
    void CalcPrePostTrigger(const TRcTbSetup& tbSetup, const TRcLUVSetup& luvSetup,
                            const TRcAcqSetup& acqSetup);

    const TRcDesc& m_desc;
    bool m_isCalibrationConfig = false;
    int32_t m_interleaveFactor = -1;
    TRcBoardConfAttributes m_attributes;
    int32_t m_sparserBin = 0;
    int32_t m_sparserDec = 0;
    int32_t m_sparserFive = 0;
    uint64_t m_segmentDepth = 0;
    int64_t m_preTrig = 0;
    int64_t m_postTrig = 0;
    int32_t m_torsPerAdc = 0;
    MvDelayCase m_delayCase = -100;
    double m_tStampPeriod = 0.0;
};
