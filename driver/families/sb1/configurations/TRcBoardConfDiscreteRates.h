#pragma once

#include <array>
#include <cstdint>

#include "TRcBoardConfAttributes.h"
#include "TRcBoardConfDiscreteTB.h"
#include "TRcBoardConfRules.h"
#include "TRcDiscreteRateState.h"

class TRcCalResyncMap;
class TRcCalibratorTDC;
class TRcDesc;

// What the KX826 and KX396 board configurations share: the values a row of
// their settings tables and a preparation give, read back by the parts, and
// the calibration sources of their delay compensation.
class TRcBoardConfDiscreteRates : public TRcBoardConfDiscreteTB
{
public:
    bool GetInvertDataOrder() const override { return m_invertDataOrder; }
    bool GetDoNotSwapInputB() const override { return m_doNotSwapInputB; }
    int32_t GetVco_div4() const override { return m_state.vcoDivider; }
    int32_t GetFenOutputMode() const override { return m_state.fenOutputMode; }
    int32_t GetTorSparserBin() const override { return m_state.sparserBin; }
    int32_t GetTorSparserDec() const override { return m_state.sparserDec; }
    int32_t GetTorSparserFive() const override { return m_state.sparserFive; }
    int32_t GetTorInputMode() const override { return m_state.torInputMode; }
    int32_t GetTorSlaveMode() const override { return m_state.torSlaveMode; }
    // Under the calibration control CalibrateTDC, the synchro code of the
    // calibration controls.
    int32_t GetTorTDCSynchro() const override;
    uint64_t GetTorSegmentDepthPerTOR() const override { return m_state.segmentDepth; }
    uint64_t GetTorPreTrigPerTOR() const override { return m_state.preTrig; }
    uint64_t GetTorPostTrigPerTOR() const override { return m_state.postTrig; }
    int32_t GetNbrTORsPerADC() const override { return m_state.torsPerAdc; }
    int32_t GetNbrSignalsPerTOR() const override { return 1; }
    int32_t GetSparserCountMaskTDC() const override { return m_sparserCountMaskTDC; }
    MvDelayCase GetDelayCase() const override { return m_delayCase; }
    int32_t GetADCPipelineSize() const override { return m_adcPipelineSize; }
    double GetTStampPeriod() const override { return m_tStampPeriod; }
    bool GetUseTDC() const override { return m_useTDC; }
    double GetDeltaDelayHardwareLong() const override { return 0.0; }
    double GetDeltaDelayHardwareShort() const override { return 0.0; }
    double GetDeltaDelaySoftware() const override { return m_attributes.GetDeltaDelay(); }
    double GetADCSampleRate() const override { return m_attributes.GetMasterAdcSampRate(); }
    int32_t GetInterleaveFactor() const override { return m_interleaveFactor; }
    double GetHoldOffByTimeResolution(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                      const TRcAcqSetup& acqSetup) const override;
    bool HasExternalMemory(const TRcDescBoardA::AcqMode& mode,
                           const TRcDescBoardA::AcqModeFlag& flag) const override;
    DDrStatus RealNbrSamples(uint64_t nominalSamples, double sampInterval, int32_t acqGroup, int32_t banks,
                             int32_t segments, double maxInterChannelDelay,
                             const TRcTbSetup::MemoryUsage& memoryUsage, uint64_t* nbrGroups,
                             uint64_t* realNbrSamples, uint64_t* nbrStopGroups, uint64_t* nbrReservedGroups,
                             uint64_t* maxNomSamples) const override;
    // The interleave status is not used: the tables decide.
    void SetIsCalibrationConfig(bool isCalibration, InterleaveStatus status) override;
    int32_t GetVcoFrequency() const override { return m_state.vcoFrequency; }

protected:
    TRcBoardConfDiscreteRates(const TRcDesc& desc, const TRcCalResyncMap& resyncMap,
                              const TRcCalibratorTDC& calTdc, UTlAttrList& attrList, bool doNotSwapInputB);

    // Takes the values of the row the setups select, and whether the TDC
    // serves the clock.
    void PrepareRow(const TRcDiscreteRateRow& row, const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                    const TRcAcqSetup& acqSetup);
    TRcChanConf ChanConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup, const TRcChanDesc& chanDesc,
                         MvDelayCase delayCase, int32_t nbrTor,
                         const std::array<int32_t, TRcBoardConfRules::MaxPositions>& posInTrace) const;

    const TRcDesc& m_desc;
    bool m_isCalibrationConfig = false;
    int32_t m_interleaveFactor = -1;
    TRcBoardConfAttributes m_attributes;
    bool m_invertDataOrder = false;
    bool m_doNotSwapInputB;
    TRcDiscreteRateState m_state;
    int32_t m_sparserCountMaskTDC = 7;
    const TRcCalResyncMap& m_resyncMap;
    const TRcCalibratorTDC& m_calTdc;
    MvDelayCase m_delayCase = -100;
    int32_t m_adcPipelineSize = 3;
    double m_tStampPeriod = 0.0;
    bool m_tdcAlwaysUsable;
    bool m_useTDC = true;
};
