#pragma once

#include "TRcCalStatus.h"
#include "TRcDigitizerCntrlA.h"

#include <cstdint>
#include <memory>
#include <vector>

class DDrCalProgress;
class DDrPartList;
class HW_RegisterA;
class TRcCalDescKX858;
class TRcCalFlags;
class TRcCalSeqSetup;
class TRcCalTimers;
class TRcCalibratorMeasuresA;
class TRcCalibratorSampEffFir;
class TRcFEN863KX858;
class TRcTOR866;
class UTlAttrList;
class UTlIniFile;
class UTlLogFile;

// The digitizer control of one sampler digitizer (0 or 1) of a GLT9066
// board with the sampler front end: the register map of the digitizer's
// FPGA block, one FEN863 clock, trigger and delay part and one TOR866
// controller, to which almost every operation goes. A new setup also
// selects the sampling-efficiency FIR set and codes the ADC delays; its
// calibration is always skipped.
class TRcDigitizerCntrlSamplerVex : public TRcDigitizerCntrlA
{
public:
    static constexpr uint32_t BlockBase = 0x4000;
    static constexpr uint32_t BlockStride = 0x400;
    static constexpr uint32_t Fen863Offset = 0x280;
    // The sampler's FEN863 part registers apart from a timebase's.
    static constexpr int32_t Fen863PartId = 2;
    static constexpr int32_t NbrAdcs = 4;
    static constexpr int32_t AdcDelay = 5664;
    static constexpr int32_t NbrClkDivRegs = 14;

    TRcDigitizerCntrlSamplerVex(DDrPartList& parts, const TRcCalTimers& timers,
                                const TRcCalDescKX858& calDesc, UTlAttrList& attrList, const UTlIniFile& ini,
                                const TRcDesc& desc, const TRcChanDesc& chanDesc,
                                const TRcCalibratorSampEffFir& sampEff, TRcBaseCntrl* baseCntrl,
                                HW_Control* control, int32_t index);
    ~TRcDigitizerCntrlSamplerVex() override;

    void AddToLoadLists(HW_Control* control) override;
    DDrStatus AcqLock() override;
    DDrStatus AcqUnlock() override;
    bool AcqIsLocked() override;
    // The statuses of the FIR selection and the controller's coding are not
    // reported; the settling time is the delay coding's.
    DDrSettlingTime ConfigureForNewSetup(const TRcChannelSetup& channel, const TRcLUVSetup& luv,
                                         const TRcTbSetup& tb, const TRcBoardConfA& conf,
                                         const TRcCalibratorA* calibrator, const TRcZkbusSetup& zkbus,
                                         const TRcTriggerSetup& trigger, const TRcAcqSetup& acq,
                                         const TRcBoardDelay& delay) override;
    int32_t ConfigureForReset(const TRcBaseCntrl::ResetType& type) override;
    DDrSettlingTime ConfigureForInit(HW_ListExec& list) override;
    int32_t ConfigureForSetupReload() override;
    void ForcedTriggerSet() override;
    DDrStatus ReadDescStd(int32_t segment, bool absolute, const TRcInstrStateMachine& stateMachine,
                          int32_t flags, int64_t* horPos, double* fraction, int32_t* timeStampLo,
                          int32_t* timeStampHi) override;
    int32_t GetDataSourcePattern() override;
    int32_t GetFormattedPortAddress() override;
    int32_t GetTORCtrl(int32_t index) override;
    DDrStatus ReadDescSeq(DDrDevice* device, int32_t count, bool absolute,
                          const TRcInstrStateMachine& stateMachine, int32_t flags, int64_t* horPos,
                          double* fraction, int32_t* timeStampLo, int32_t* timeStampHi) override;
    DDrStatus GoToNextBank() override;
    // Only for the identifier's device number equal to the digitizer index.
    DDrStatus InternalDeviceIO(const DDrLogicDevId& device, int32_t registerId, uint32_t count, int32_t* data,
                               int32_t readWrite, int32_t modifier) override;
    int32_t NbrBytesInSegmentImage(int32_t segments) const override;
    int32_t PrepareForDataReadout(const TRcBoardReadOptions& options, uint32_t firstSegment,
                                  int64_t firstSample, MvReadType readType, MvReadDataMode readMode) override;
    // The controller's read pointers of the last preparation, which the
    // control's default success would hide from the readout.
    DDrStatus GetReadoutStatus() const override;
    int32_t EndDataReadout() override;
    int32_t ReadNbrAcquiredSegments(bool force, bool adjustDown) override;
    int32_t ReadTDCValue(int32_t segment) override;
    DDrStatus ResetMemory(DDrDevice* device, int32_t depth) override;
    DDrStatus ResetTimeStamps() override;
    void SetDMA64Bits(bool enable, bool first, bool second) override;
    void SetAcqStopBit() override;
    DDrStatus WriteLookUpTableInTOR(const TRcTOR866LookUpTable& table, int32_t index) override;
    virtual TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                                   TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                                   double temperature, DDrCalProgress& progress);

    // The registers in the order they are made.
    const std::vector<std::unique_ptr<HW_RegisterA>>& GetRegisters() const { return m_registers; }
    TRcFEN863KX858& GetFEN863() const { return *m_fen863; }
    TRcTOR866& GetTor() const { return *m_tor; }

private:
    void AddRegister(std::unique_ptr<HW_RegisterA> reg);
    void MakeAdcRegisters(HW_Control* control, uint32_t base);
    void MakeBlockRegisters(HW_Control* control, uint32_t base);

    const TRcCalibratorSampEffFir& m_sampEff;
    std::vector<std::unique_ptr<HW_RegisterA>> m_registers;
    std::unique_ptr<TRcFEN863KX858> m_fen863;
    std::unique_ptr<TRcTOR866> m_tor;
};
