#pragma once

#include <array>
#include <cstdint>

#include "TRcBoardConfAttributes.h"
#include "TRcBoardConfDiscreteTB.h"
#include "TRcBoardConfRules.h"
#include "TRcSamplerVexRow.h"

class TRcCalibratorTDCFenS863;
class TRcDesc;
class UTlIniFile;

// The board configuration of the boards with the SamplerVex front end: the
// sampling rate, clock type and controllers per signal select a row of
// constant settings tables, from which it derives the converter rate, the
// TOR866 controllers' modes, the delay compensation and, through the
// controllers, the trigger counts.
class TRcBoardConfSamplerVex : public TRcBoardConfDiscreteTB
{
public:
    // The TDC calibrator may be null: the TDC then adds no range delay. The
    // ini file is not read.
    TRcBoardConfSamplerVex(const TRcDesc& desc, const UTlIniFile& ini, const TRcCalibratorTDCFenS863* calTdc,
                           UTlAttrList& attrList);

    bool GetInvertDataOrder() const override { return m_invertDataOrder; }
    bool GetDoNotSwapInputB() const override { return m_doNotSwapInputB; }
    int32_t GetVco_div4() const override { return m_vcoDivider; }
    int32_t GetFenOutputMode() const override { return m_fenOutputMode; }
    int32_t GetTorSparserBin() const override { return m_sparserBin; }
    int32_t GetTorSparserDec() const override { return m_sparserDec; }
    int32_t GetTorSparserFive() const override { return m_sparserFive; }
    int32_t GetTorInputMode() const override { return m_torInputMode; }
    int32_t GetTorSlaveMode() const override { return m_torSlaveMode; }
    // Under the calibration control CalibrateTDC, the synchro code of the
    // calibration controls.
    int32_t GetTorTDCSynchro() const override;
    uint64_t GetTorSegmentDepthPerTOR() const override { return m_segmentDepth; }
    uint64_t GetTorPreTrigPerTOR() const override { return static_cast<uint64_t>(m_preTrig); }
    uint64_t GetTorPostTrigPerTOR() const override { return static_cast<uint64_t>(m_postTrig); }
    int32_t GetNbrTORsPerADC() const override { return m_torsPerAdc; }
    int32_t GetNbrSignalsPerTOR() const override { return 1; }
    int32_t GetSparserCountMaskTDC() const override { return m_sparserCountMaskTDC; }
    MvDelayCase GetDelayCase() const override { return m_delayCase; }
    int32_t GetADCPipelineSize() const override { return -1; }
    double GetTStampPeriod() const override { return m_tStampPeriod; }
    bool GetUseTDC() const override { return m_useTDC; }
    TRcChanConf GetChanConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                            const TRcChanDesc& chanDesc) const override;
    double GetDeltaDelayHardwareLong() const override { return 0.0; }
    double GetDeltaDelayHardwareShort() const override { return 0.0; }
    double GetDeltaDelaySoftware() const override { return m_attributes.GetDeltaDelay(); }
    double GetADCSampleRate() const override { return m_attributes.GetMasterAdcSampRate(); }
    double GetTORSampleRate() const override { return GetADCSampleRate(); }
    int32_t GetInterleaveFactor() const override { return m_interleaveFactor; }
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
    // The interleave status is not used: the tables decide.
    void SetIsCalibrationConfig(bool isCalibration, InterleaveStatus status) override;
    int32_t GetVcoFrequency() const override { return m_vcoFrequency; }

    // The delay case, controllers and places in the trace of the row the
    // setups select.
    void GetDelayCase(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup, MvDelayCase* delayCase,
                      int32_t* nbrTor, std::array<int32_t, TRcBoardConfRules::MaxPositions>& posInTrace) const;
    using TRcBoardConfDiscreteTB::GetDelayCase;

    // The settings row of a table place for the controllers per signal.
    static TRcSamplerVexRow Row(const TRcDesc& desc, const TRcBoardConfRules::RowIndex& index,
                                int32_t torsPerSignal);

private:
    const TRcDesc& m_desc;
    const TRcCalibratorTDCFenS863* m_calTdc;
    bool m_isCalibrationConfig = false;
    int32_t m_interleaveFactor = -1;
    TRcBoardConfAttributes m_attributes;
    bool m_invertDataOrder = false;
    bool m_doNotSwapInputB = false;
    int32_t m_vcoFrequency = 0;
    int32_t m_vcoDivider = 0;
    int32_t m_fenOutputMode = 0;
    int32_t m_sparserBin = 0;
    int32_t m_sparserDec = 0;
    int32_t m_sparserFive = 0;
    int32_t m_torInputMode = 0;
    int32_t m_torSlaveMode = 0;
    int32_t m_tdcSynchro = 0;
    uint64_t m_segmentDepth = 0;
    int64_t m_preTrig = 0;
    int64_t m_postTrig = 0;
    int32_t m_torsPerAdc = 0;
    int32_t m_sparserCountMaskTDC = 7;
    MvDelayCase m_delayCase = -100;
    double m_tStampPeriod = 0.0;
    bool m_useTDC = true;
};
