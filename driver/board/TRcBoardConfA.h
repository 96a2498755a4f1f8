#pragma once

#include <cstdint>
#include <string>

#include "MvCalControls.h"
#include "MvDelayCase.h"
#include "TRcChanConf.h"
#include "TRcDescBoardA.h"
#include "TRcTbSetup.h"

class DDrStatus;
class TRcAcqSetup;
class TRcChanDesc;
class TRcLUVSetup;
class TRcTriggerSetup;
class UTlAttrList;

// A board configuration: what one board family derives from the instrument's
// setups (sparsing, memory-controller modes, delay case, converter rates,
// channel configurations, sample counts) for the parts to program. The base
// keeps whether the configuration was prepared for the current setup and the
// calibration controls that calibrators raise while they drive the hardware
// in special ways.
class TRcBoardConfA
{
public:
    // How a calibration configuration interleaves the converters.
    enum InterleaveStatus : int32_t
    {
        InterleaveAsSetup = 0,
        InterleaveAllAdcs = 1,
        InterleaveOneAdc = 2,
    };

    explicit TRcBoardConfA(UTlAttrList& attrList);
    TRcBoardConfA(const TRcBoardConfA&) = delete;
    TRcBoardConfA& operator=(const TRcBoardConfA&) = delete;
    virtual ~TRcBoardConfA();

    virtual bool GetInvertDataOrder() const = 0;
    virtual bool GetDoNotSwapInputB() const = 0;
    virtual int32_t GetVco_div4() const = 0;
    virtual int32_t GetFenOutputMode() const = 0;
    virtual int32_t GetTorSparserBin() const = 0;
    virtual int32_t GetTorSparserDec() const = 0;
    virtual int32_t GetTorSparserFive() const = 0;
    virtual int32_t GetTorInputMode() const = 0;
    virtual int32_t GetTorSlaveMode() const = 0;
    virtual int32_t GetTorTDCSynchro() const = 0;
    virtual uint64_t GetTorSegmentDepthPerTOR() const = 0;
    virtual uint64_t GetTorPreTrigPerTOR() const = 0;
    virtual uint64_t GetTorPostTrigPerTOR() const = 0;
    virtual int32_t GetNbrTORsPerADC() const = 0;
    virtual int32_t GetNbrSignalsPerTOR() const = 0;
    virtual int32_t GetSparserCountMaskTDC() const = 0;
    virtual MvDelayCase GetDelayCase() const = 0;
    virtual int32_t GetADCPipelineSize() const = 0;
    virtual double GetTStampPeriod() const = 0;
    virtual bool GetUseTDC() const = 0;
    virtual TRcChanConf GetChanConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                    const TRcChanDesc& chanDesc) const = 0;
    virtual double GetDeltaDelayHardwareLong() const = 0;
    virtual double GetDeltaDelayHardwareShort() const = 0;
    virtual double GetDeltaDelaySoftware() const = 0;
    virtual double GetADCSampleRate() const = 0;
    virtual double GetTORSampleRate() const = 0;
    virtual int32_t GetInterleaveFactor() const = 0;
    virtual double GetHoldOffByTimeResolution(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                              const TRcAcqSetup& acqSetup) const = 0;
    virtual bool HasExternalMemory(const TRcDescBoardA::AcqMode& mode,
                                   const TRcDescBoardA::AcqModeFlag& flag) const = 0;
    virtual DDrStatus PrepareBoardConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                       const TRcTriggerSetup& triggerSetup, const TRcAcqSetup& acqSetup) = 0;
    // The five results: groups to acquire, real samples per segment, groups
    // acquired in extra, reserved groups, largest nominal samples for the
    // same real size.
    virtual DDrStatus RealNbrSamples(uint64_t nominalSamples, double sampInterval, int32_t acqGroup,
                                     int32_t banks, int32_t segments, double maxInterChannelDelay,
                                     const TRcTbSetup::MemoryUsage& memoryUsage, uint64_t* nbrGroups,
                                     uint64_t* realNbrSamples, uint64_t* nbrStopGroups,
                                     uint64_t* nbrReservedGroups, uint64_t* maxNomSamples) const = 0;
    virtual void SetMeasuredDeltaDelay(double delay);
    virtual void SetIsCalibrationConfig(bool isCalibration, InterleaveStatus status) = 0;

    void SetIsValid() { m_valid = true; }
    bool GetIsValid() const { return m_valid; }
    void AddCalFlag(const MvCalControls& flag) { m_calFlags |= flag; }
    void RemoveCalFlag(const MvCalControls& flag) { m_calFlags &= ~static_cast<uint32_t>(flag); }
    // True when any bit of the flag is set.
    bool HasCalFlag(const MvCalControls& flag) const { return (m_calFlags & flag) != 0; }
    // The low four calibration-control bits: the TDC synchronisation a
    // calibration forces.
    int32_t GetCalSynchroBits() const { return static_cast<int32_t>(m_calFlags & 0xF); }
    // The names of the set bits joined by "+", "NoFlags" when none is set.
    std::string CalFlagString() const;

protected:
    UTlAttrList& GetAttrList() const { return m_attrList; }

private:
    UTlAttrList& m_attrList;
    uint32_t m_calFlags = 0;
    bool m_valid = false;
};
