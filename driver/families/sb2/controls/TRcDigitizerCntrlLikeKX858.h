#pragma once

#include "TRcDigitizerCntrlA.h"

#include <memory>

class HW_Reg32BitWO;
class TRcBoardZkbus2;
class TRcCalAdcMap;
class TRcCalibratorSampEffFir;
class TRcTOR866;
class UTlIniFile;

// The digitizer control of a KX858 digitizer: one TOR866 acquisition-memory
// controller, and the converter's gain and offset DACs set from the ADC
// calibration map at every new setup, with the FIR coefficient of the
// sampling-efficiency correction. On a board with the LUV361 selector two
// digitizers share one offset DAC: the even one owns it, the odd one writes
// its own byte into it and leaves it to the even one to load.
class TRcDigitizerCntrlLikeKX858 : public TRcDigitizerCntrlA
{
public:
    static constexpr int32_t NominalCode = 128;
    static constexpr int32_t GainShift = 20;
    static constexpr int32_t GainDacBase = 0x900;
    static constexpr int32_t DacStride = 32;
    static constexpr int32_t PlainOffsetDacBase = 0x904;
    static constexpr int32_t SharedOffsetDacBase = 0xB04;

    // An odd digitizer of a LUV361 board takes the offset DAC of the board's
    // digitizer index - 1, which must be built before it.
    TRcDigitizerCntrlLikeKX858(TRcBoardZkbus2* board, const UTlIniFile& ini, const TRcDesc& desc,
                               const TRcChanDesc& chanDesc, TRcBaseCntrl* baseCntrl, TRcCalAdcMap& adcMap,
                               const TRcCalibratorSampEffFir& sampEff, HW_Control* control, int32_t index);
    ~TRcDigitizerCntrlLikeKX858() override;

    void AddToLoadLists(HW_Control* control) override;
    DDrStatus AcqLock() override;
    DDrStatus AcqUnlock() override;
    bool AcqIsLocked() override;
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
    int32_t EndDataReadout() override;
    DDrStatus GetReadoutStatus() const override;
    int32_t ReadNbrAcquiredSegments(bool force, bool adjustDown) override;
    int32_t ReadTDCValue(int32_t segment) override;
    DDrStatus ResetMemory(DDrDevice* device, int32_t depth) override;
    DDrStatus ResetTimeStamps() override;
    void SetDMA64Bits(bool enable, bool first, bool second) override;
    void SetAcqStopBit() override;
    DDrStatus WriteLookUpTableInTOR(const TRcTOR866LookUpTable& table, int32_t index) override;

    TRcTOR866* GetTor866Nb1() const { return m_tor.get(); }
    HW_Reg32BitWO* GetOffsetDac() const { return m_offsetDac; }
    HW_Reg32BitWO* GetGainDac() const { return m_gainDac.get(); }

private:
    bool SharesOffsetDac() const;

    HW_Control* m_control;
    TRcCalAdcMap& m_adcMap;
    const TRcCalibratorSampEffFir& m_sampEff;
    std::unique_ptr<HW_Reg32BitWO> m_gainDac;
    std::unique_ptr<HW_Reg32BitWO> m_ownedOffsetDac;
    HW_Reg32BitWO* m_offsetDac = nullptr;
    std::unique_ptr<TRcTOR866> m_tor;
    DDrStatus m_readoutStatus;
};
