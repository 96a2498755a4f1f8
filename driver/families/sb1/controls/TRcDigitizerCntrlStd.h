#pragma once

#include "TRcDigitizerCntrlA.h"

#include <cstdint>
#include <memory>
#include <vector>

class HW_Reg32BitWO;
class TRcBoard;
class TRcBoardZkbus1;
class TRcCalAdcMap;
class TRcCalDelayMap;
class TRcCalibratorSampEffDtCycle;
class TRcTOR366;

// The standard digitizer control of the KX823 boards: for one digitizer it
// owns the calibration DACs of its converters (gain, relative offset, delay
// and, behind the path selector, sampling efficiency) and one TOR366 memory
// controller per converter, to which every acquisition and readout
// operation goes. Behind the path selector two converters share one offset
// DAC: the even one owns it and keeps bits 16-23, the odd one writes bits
// 24-31; a digitizer whose first converter is odd writes the register of the
// previous digitizer's control, which keeps owning it. Missing calibrations
// give the nominal codes.
class TRcDigitizerCntrlStd : public TRcDigitizerCntrlA
{
public:
    // The controls of a board are made in digitizer order.
    TRcDigitizerCntrlStd(TRcBoardZkbus1* board, const TRcDesc& desc, const TRcChanDesc& chanDesc,
                         const TRcCalAdcMap& adcMap, const TRcCalDelayMap& delayMap,
                         const TRcCalibratorSampEffDtCycle& sampEff, HW_Control* control,
                         int32_t digitizerIndex);
    ~TRcDigitizerCntrlStd() override;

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
    DDrStatus InternalDeviceIO(const DDrLogicDevId& device, int32_t registerId, uint32_t count, int32_t* data,
                               int32_t readWrite, int32_t modifier) override;
    int32_t NbrBytesInSegmentImage(int32_t segments) const override;
    int32_t PrepareForDataReadout(const TRcBoardReadOptions& options, uint32_t firstSegment,
                                  int64_t firstSample, MvReadType readType, MvReadDataMode readMode) override;
    int32_t ReadNbrAcquiredSegments(bool force, bool adjustDown) override;
    int32_t ReadTDCValue(int32_t segment) override;
    DDrStatus ResetMemory(DDrDevice* device, int32_t depth) override;
    void SetAcqStopBit() override;

    int32_t GetNbrOfADCs() const { return m_nbrAdcs; }
    // The registers of converter i of the digitizer; null where the map has
    // none. The offset DAC may be a neighbour's.
    HW_Reg32BitWO* GetGainDac(int32_t adc) const { return m_gainDacs[Slot(adc)].get(); }
    HW_Reg32BitWO* GetOffsetDac(int32_t adc) const { return m_offsetDacs[Slot(adc)]; }
    HW_Reg32BitWO* GetDelayDac(int32_t adc) const { return m_delayDacs[Slot(adc)].get(); }
    HW_Reg32BitWO* GetSampEffDac(int32_t adc) const { return m_sampEffDacs[Slot(adc)].get(); }
    TRcTOR366& GetTor(int32_t adc) const { return *m_tors[Slot(adc)]; }
    bool HasPathSelectorMap() const { return m_pathSelectorMap; }

protected:
    // A control with the path selector's register map whatever the
    // descriptor says, finding the previous digitizer's control through the
    // board when it is a sync-bus-1 board.
    TRcDigitizerCntrlStd(TRcBoard* board, const TRcDesc& desc, const TRcChanDesc& chanDesc,
                         const TRcCalAdcMap& adcMap, const TRcCalDelayMap& delayMap,
                         const TRcCalibratorSampEffDtCycle& sampEff, HW_Control* control,
                         int32_t digitizerIndex, bool pathSelectorMap);

private:
    static size_t Slot(int32_t adc) { return static_cast<size_t>(adc); }
    void CreatePathSelectorRegisters(TRcBoardZkbus1* board, HW_Control* control);
    void CreatePlainRegisters(HW_Control* control);
    // The last offset DAC of the previous digitizer's control, or null.
    HW_Reg32BitWO* PreviousOffsetDac(TRcBoardZkbus1* board) const;
    int32_t GlobalIndex(int32_t adc) const { return GetIndex() * m_nbrAdcs + adc; }
    void CodePathSelectorDacs(const TRcChannelSetup& channel, const TRcLUVSetup& luv,
                              const TRcBoardConfA& conf, const TRcAcqSetup& acq);
    void CodePlainDacs(const TRcChannelSetup& channel, const TRcLUVSetup& luv, const TRcBoardConfA& conf);
    // The sampling-efficiency code of converter i; 0 unless the board runs
    // its master converter rate of 1 ns.
    int32_t SampEffCode(int32_t adc, const TRcLUVSetup& luv, const TRcBoardConfA& conf,
                        const TRcAcqSetup& acq) const;

    int32_t m_nbrAdcs;
    bool m_pathSelectorMap;
    std::vector<std::unique_ptr<HW_Reg32BitWO>> m_gainDacs;
    std::vector<std::unique_ptr<HW_Reg32BitWO>> m_ownedOffsetDacs;
    std::vector<HW_Reg32BitWO*> m_offsetDacs;
    std::vector<std::unique_ptr<HW_Reg32BitWO>> m_delayDacs;
    std::vector<std::unique_ptr<HW_Reg32BitWO>> m_sampEffDacs;
    std::vector<std::unique_ptr<TRcTOR366>> m_tors;
    const TRcCalAdcMap* m_adcMap;
    const TRcCalDelayMap* m_delayMap;
    const TRcCalibratorSampEffDtCycle* m_sampEff;
};
