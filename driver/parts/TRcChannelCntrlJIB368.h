#pragma once

#include "TRcChannelCntrlA.h"
#include "TRcJib368.h"

#include <cstdint>
#include <array>
#include <memory>

class HW_Reg32Bit;
class HW_Reg32BitRO;
class HW_Reg32BitWO;
class TRcCalAdcMap;
class TRcCalDescA;
class TRcCalPartList;
class TRcCalTimers;
class UTlLogFile;

// The channel control of an input of the Jib368 front-end chip, with the
// small CPLD on the front end that reports the fitted front-end type, the
// attenuator's measured factor and correction values. Every new setup is
// coded as requested values (amplifier, trigger mode and levels, coupling,
// offset), which the board's load lists send; it asks at least 600 us of
// settling. Until the CPLD's values are read the attenuator counts as
// exact.
class TRcChannelCntrlJIB368 : public TRcChannelCntrlA
{
public:
    // The front end whose flatness corrections have their own DAC.
    static constexpr TRcChanDesc::FrontEndType FrontEnd50And1MOhm = 4;

    // Given a trigger calibration, the input's trigger is coded and read
    // from it (see TRcJib368).
    TRcChannelCntrlJIB368(DDrPartList& list, TRcCalPartList& calPartList, TRcCalTimers& timers,
                          const TRcCalDescA& calDesc, TRcCalAdcMap& adcMap, const TRcChanDesc& chanDesc,
                          HW_Control* control, TRcCalIntTrigMap* sharedTrigCalibration = nullptr);
    ~TRcChannelCntrlJIB368() override;

    // Power, reset and device I/O are not this control's.
    DDrStatus Power(HW_ListExec& list, const PowerState& state) override;
    DDrStatus Init(HW_ListExec& list) override;
    DDrStatus Reset(HW_ListExec& list) override;
    DDrStatus DeviceIO(DDrPartIO& request) override;
    DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) override;
    void AddToLoadLists(HW_Control* control) override;
    DDrSettlingTime ConfigureForNewSetup(const TRcLUVSetup& luv, const TRcChannelSetup& channel,
                                         const TRcTriggerSetup& trigger, const TRcBoardConfA& conf,
                                         const TRcCalibratorA* calibrator) override;
    // Reads the attenuation factors and the correction values once; a
    // failed read keeps the values read before.
    DDrStatus RetrieveCPLDValues() override;
    int32_t GetCPLDInfo(int32_t item) override;
    HW_RegisterA* SetRawTrigLevel(int32_t level, int32_t comparator) override;
    DDrStatus SwitchToSafe1MOhm() override;
    DDrStatus TestCalParam(const TRcChanConf& conf, const MvCalParam& param, MvFixedFS fullScale,
                           MvBandWidthLimit bwLimit, int32_t a, int32_t b, int32_t comparator,
                           int32_t trigCoupling, int32_t* outLong, double* outDouble) override;
    // The same read on the given user setup: the control of one input of a
    // two-input channel is built on a copy of the channel's descriptor made
    // before the instrument gave the channel its setups, so its channel
    // hands it the setup.
    DDrStatus TestCalParamOfSetup(const TRcChannelSetup* userSetup, const TRcChanConf& conf,
                                  const MvCalParam& param, MvFixedFS fullScale, MvBandWidthLimit bwLimit,
                                  int32_t a, int32_t b, int32_t comparator, int32_t trigCoupling,
                                  int32_t* outLong, double* outDouble);
    virtual void CalCsvOutput(const TRcLUVSetup& luv, UTlLogFile& logFile);

    // -1 until the CPLD's values were read.
    double GetAttenuationCorrection() const { return m_attenuationCorrection; }
    uint32_t GetCorrectionValueA() const { return m_correctionValueA; }
    uint32_t GetCorrectionValueB() const { return m_correctionValueB; }
    TRcJib368& GetJib() { return m_jib; }

protected:
    // The attenuation factors, the two correction registers and the
    // interrupt status, each read twice or once as the CPLD answers.
    using CPLDReads = std::array<uint32_t, 6>;

    // Adds the six reads, each followed by the CPLD's 30 us.
    void AddCPLDReads(HW_ListExec& list, CPLDReads& reads);
    // The correction factor and the two DAC constants from the reads.
    void TakeCPLDValues(const CPLDReads& reads);
    bool IsFrontEnd4() const { return m_chanDesc.GetFrontEndType() == FrontEnd50And1MOhm; }
    // The register's field after a double read, -1 when the read failed.
    int32_t CPLDField(HW_RegisterA* reg, uint32_t shift, uint32_t mask);

    HW_Control* m_control;
    TRcCalAdcMap* m_adcMap;
    TRcJib368 m_jib;
    std::unique_ptr<HW_Reg32BitRO> m_attFactorsReg;
    std::unique_ptr<HW_Reg32Bit> m_correctionRegA;
    std::unique_ptr<HW_Reg32Bit> m_correctionRegB;
    std::unique_ptr<HW_Reg32BitWO> m_flatnessDacReg;
    std::unique_ptr<HW_Reg32BitRO> m_intStatusReg;
    std::unique_ptr<HW_Reg32BitWO> m_intEnableReg;
    double m_attenuationCorrection = -1.0;
    uint32_t m_correctionValueA = 0;
    uint32_t m_correctionValueB = 0;
};
