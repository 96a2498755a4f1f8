#pragma once

#include <array>
#include <cstdint>

#include "TRcBoardConfAttributes.h"
#include "TRcBoardConfDiscreteTB.h"

class TRcDesc;
class UTlIniFile;

// The board configuration of the boards with the FRT1066 front end, whose
// converters always run on a quarter of the external input frequency: the
// external clock's sparsing gives the TOR866 controllers' sparsers, the
// channel combination their count, and the controllers the trigger counts.
class TRcBoardConfFRT1066 : public TRcBoardConfDiscreteTB
{
public:
    // The ini file is not read.
    TRcBoardConfFRT1066(const TRcDesc& desc, const UTlIniFile& ini, UTlAttrList& attrList);

    bool GetInvertDataOrder() const override { return false; }
    bool GetDoNotSwapInputB() const override { return false; }
    int32_t GetVco_div4() const override { return 0; }
    int32_t GetFenOutputMode() const override { return 6; }
    int32_t GetTorSparserBin() const override { return m_sparserBin; }
    int32_t GetTorSparserDec() const override { return m_sparserDec; }
    int32_t GetTorSparserFive() const override { return m_sparserFive; }
    int32_t GetTorInputMode() const override { return 4; }
    int32_t GetTorSlaveMode() const override { return 4; }
    // Under the calibration control CalibrateTDC, the synchro code of the
    // calibration controls, 0 otherwise.
    int32_t GetTorTDCSynchro() const override;
    uint64_t GetTorSegmentDepthPerTOR() const override { return m_segmentDepth; }
    uint64_t GetTorPreTrigPerTOR() const override { return static_cast<uint64_t>(m_preTrig); }
    uint64_t GetTorPostTrigPerTOR() const override { return static_cast<uint64_t>(m_postTrig); }
    int32_t GetNbrTORsPerADC() const override { return m_torsPerAdc; }
    int32_t GetNbrSignalsPerTOR() const override { return 1; }
    int32_t GetSparserCountMaskTDC() const override { return 15; }
    MvDelayCase GetDelayCase() const override { return m_delayCase; }
    int32_t GetADCPipelineSize() const override { return -1; }
    double GetTStampPeriod() const override { return m_tStampPeriod; }
    bool GetUseTDC() const override { return true; }
    TRcChanConf GetChanConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                            const TRcChanDesc& chanDesc) const override;
    double GetDeltaDelayHardwareLong() const override { return 0.0; }
    double GetDeltaDelayHardwareShort() const override { return 0.0; }
    double GetDeltaDelaySoftware() const override { return m_attributes.GetDeltaDelay(); }
    double GetADCSampleRate() const override { return m_attributes.GetMasterAdcSampRate(); }
    double GetTORSampleRate() const override { return GetADCSampleRate(); }
    int32_t GetInterleaveFactor() const override { return m_interleaveFactor; }
    // Four input periods on an external clock, 2 ns otherwise.
    double GetHoldOffByTimeResolution(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                      const TRcAcqSetup& acqSetup) const override;
    bool HasExternalMemory(const TRcDescBoardA::AcqMode& mode,
                           const TRcDescBoardA::AcqModeFlag& flag) const override;
    DDrStatus PrepareBoardConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                               const TRcTriggerSetup& triggerSetup, const TRcAcqSetup& acqSetup) override;
    DDrStatus RealNbrSamples(uint64_t nominalSamples, double sampInterval, int32_t acqGroup, int32_t banks,
                             int32_t segments, double maxInterChannelDelay,
                             const TRcTbSetup::MemoryUsage& memoryUsage, uint64_t* nbrGroups,
                             uint64_t* realNbrSamples, uint64_t* nbrStopGroups, uint64_t* nbrReservedGroups,
                             uint64_t* maxNomSamples) const override;
    // The interleave status is not used.
    void SetIsCalibrationConfig(bool isCalibration, InterleaveStatus status) override;
    int32_t GetVcoFrequency() const override { return 3; }

private:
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
