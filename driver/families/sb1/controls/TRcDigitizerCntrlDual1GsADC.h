#pragma once

#include "TRcADCDual_PN59653Registers.h"
#include "TRcDigitizerCntrlA.h"

#include <array>
#include <cstdint>
#include <memory>

class HW_Reg32BitWO;
class TRcCalAdcMap;
class TRcCalDelayMap;
class TRcTOR366;

// The digitizer control of the KX823 boards whose two digitizers share one
// PN59653 dual 1 GS/s converter: the even digitizer's control owns the
// chip's eight registers, the odd one codes its converter's half of the
// gain and offset words through its partner, the first digitizer's
// control. Each control has up to two TOR366 memory controllers; in channel
// combination 11 the odd digitizer has none and reads through its
// partner's. The words keep the half their other converter owns.
class TRcDigitizerCntrlDual1GsADC : public TRcDigitizerCntrlA, private TRcADCDual_PN59653Registers
{
public:
    static constexpr int32_t MaxAdcs = 2;

    // The first digitizer's control has no partner; every other has the
    // first one's. At most two converters per channel are served.
    TRcDigitizerCntrlDual1GsADC(const TRcDesc& desc, const TRcChanDesc& chanDesc, const TRcCalAdcMap& adcMap,
                                const TRcCalDelayMap& delayMap, HW_Control* control, int32_t digitizerIndex,
                                TRcDigitizerCntrlA* partner);
    ~TRcDigitizerCntrlDual1GsADC() override;

    void AddToLoadLists(HW_Control* control) override;
    // A control without memory controllers locks nothing.
    DDrStatus AcqLock() override;
    DDrStatus AcqUnlock() override;
    // Without memory controllers, whether the partner is locked.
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

    // Codes the chip registers for the converter of global index a; an odd
    // converter codes its half on the holder, which owns the chip. A holder
    // without the chip's registers codes nothing.
    void SetADCRegister(int32_t adc, TRcDigitizerCntrlA* holder, const TRcChannelSetup& channel,
                        const TRcLUVSetup& luv, const TRcTbSetup& tb, const TRcBoardConfA& conf,
                        const TRcCalibratorA* calibrator);

    // The 5-bit sign-magnitude delay code of a calibration value centred
    // on 16.
    static uint32_t DelayCode(int32_t delay);

    int32_t GetNbrOfTors() const { return m_nbrTors; }
    TRcTOR366* GetTor(int32_t slot) const { return m_tors[static_cast<size_t>(slot)].get(); }
    // Null on a control that does not own the chip.
    HW_Reg32BitWO* GetChipRegister(int32_t index) const { return m_chip[static_cast<size_t>(index)].get(); }
    uint32_t GetGainWord() const { return m_gainWord; }
    uint32_t GetOffsetWord() const { return m_offsetWord; }
    int32_t GetCurrentPath() const { return m_currentPath; }

private:
    bool OwnsChip() const { return m_chip[ChipControl] != nullptr; }
    TRcDigitizerCntrlDual1GsADC* Partner() const;
    void Set(ChipRegister reg, uint32_t value);
    void CodeOddHalf(int32_t gain, int32_t offset);
    void CodeEvenConverter(int32_t adc, int32_t gain, int32_t offset, const TRcLUVSetup& luv,
                           const TRcBoardConfA& conf);

    const TRcCalAdcMap* m_adcMap;
    const TRcCalDelayMap* m_delayMap;
    std::array<std::unique_ptr<HW_Reg32BitWO>, NbrChipRegisters> m_chip;
    int32_t m_nbrAdcs;
    int32_t m_nbrTors;
    std::array<std::unique_ptr<TRcTOR366>, MaxAdcs> m_tors;
    int32_t m_currentPath = -1;
    TRcDigitizerCntrlA* m_partner;
    uint32_t m_gainWord = 0;
    uint32_t m_offsetWord = 0;
};
