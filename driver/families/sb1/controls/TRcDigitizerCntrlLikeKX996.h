#pragma once

#include "TRcDigitizerCntrlA.h"
#include "TRcTOR366.h"

#include <memory>
#include <vector>

class HW_Reg32BitRO;
class HW_Reg32BitWO;
class HW_RegisterA;
class TRcBoard;
class UTlAttrDouble;
class UTlAttrList;

// The digitizer control of one KX996 channel: its converters' gain, delay
// and relative-offset DACs, coded from the board's calibrator, its single
// TOR366, and the channel's digitizer FPGA, whose pipeline adds a delay the
// board asks for before each acquisition.
class TRcDigitizerCntrlLikeKX996 : public TRcDigitizerCntrlA
{
public:
    // The DAC grid keeps two converters per channel whatever the board has.
    static constexpr int32_t DacGridAdcsPerChannel = 2;
    static constexpr int32_t DacBase = 0x900;
    static constexpr int32_t DacStride = 32;
    static constexpr int32_t FpgaBase = 0xC08;
    static constexpr int32_t FpgaStride = 128;
    static constexpr uint32_t CalFlagFpgaTestRamps = 0x8000000;

    TRcDigitizerCntrlLikeKX996(TRcBoard* board, UTlAttrList& attrList, const TRcDesc& desc,
                               const TRcChanDesc& chanDesc, HW_Control* control, int32_t channel);
    ~TRcDigitizerCntrlLikeKX996() override;

    void AddToLoadLists(HW_Control* control) override;
    DDrStatus AcqLock() override { return m_tor->AcqLock(); }
    DDrStatus AcqUnlock() override { return m_tor->AcqUnlock(); }
    bool AcqIsLocked() override { return m_tor->AcqIsLocked(); }
    DDrSettlingTime ConfigureForNewSetup(const TRcChannelSetup& channel, const TRcLUVSetup& luv,
                                         const TRcTbSetup& tb, const TRcBoardConfA& conf,
                                         const TRcCalibratorA* calibrator, const TRcZkbusSetup& zkbus,
                                         const TRcTriggerSetup& trigger, const TRcAcqSetup& acq,
                                         const TRcBoardDelay& delay) override;
    int32_t ConfigureForReset(const TRcBaseCntrl::ResetType&) override { return 0; }
    int32_t ConfigureForSetupReload() override;
    void ForcedTriggerSet() override { m_tor->ForcedTriggerSet(); }
    DDrStatus ReadDescStd(int32_t segment, bool absolute, const TRcInstrStateMachine& stateMachine,
                          int32_t flags, int64_t* horPos, double* fraction, int32_t* timeStampLo,
                          int32_t* timeStampHi) override;
    int32_t GetDataSourcePattern() override { return 1 << GetIndex(); }
    int32_t GetFormattedPortAddress() override { return m_tor->GetFormattedPortAddress(); }
    int32_t GetTORCtrl(int32_t) override { return 0; }
    DDrStatus ReadDescSeq(DDrDevice* device, int32_t count, bool absolute,
                          const TRcInstrStateMachine& stateMachine, int32_t flags, int64_t* horPos,
                          double* fraction, int32_t* timeStampLo, int32_t* timeStampHi) override;
    DDrStatus InternalDeviceIO(const DDrLogicDevId& device, int32_t registerId, uint32_t count, int32_t* data,
                               int32_t readWrite, int32_t modifier) override;
    int32_t NbrBytesInSegmentImage(int32_t segments) const override
    {
        return m_tor->NbrBytesInSegmentImage(segments);
    }
    int32_t PrepareForDataReadout(const TRcBoardReadOptions& options, uint32_t firstSegment,
                                  int64_t firstSample, MvReadType readType, MvReadDataMode readMode) override;
    // The board finds the queued list already sent: only this control saw
    // whether it reached the module.
    DDrStatus GetReadoutStatus() const override { return m_readoutStatus; }
    int32_t ReadNbrAcquiredSegments(bool force, bool adjustDown) override
    {
        return m_tor->ReadNbrAcquiredSegments(force, adjustDown);
    }
    int32_t ReadTDCValue(int32_t segment) override { return m_tor->ReadTDCValue(segment); }
    int32_t ReadSparSvValue(int32_t segment) override { return m_tor->ReadSparSvValue(segment); }
    DDrStatus ResetMemory(DDrDevice* device, int32_t depth) override
    {
        return m_tor->ResetMemory(device, depth);
    }
    void SetAcqStopBit() override {}

    // Loads the FPGA control word and reads the FPGA's pipeline at once;
    // gives the delay (s) the pipeline adds and the samples the board counts
    // for it; the status of the control word's load and the size's read.
    DDrStatus PrepareFpga(const TRcChannelSetup& channel, const TRcLUVSetup& luv, const TRcTbSetup& tb,
                          const TRcBoardConfA& conf, const TRcCalibratorA* calibrator,
                          const TRcZkbusSetup& zkbus, const TRcTriggerSetup& trigger, const TRcAcqSetup& acq,
                          double* delay, int32_t* samples);

    // The FPGA control word of a setup.
    uint32_t CodeFpgaControl(const TRcTbSetup& tb, const TRcBoardConfA& conf, const TRcAcqSetup& acq) const;
    // The pipeline length last read, in samples; -1 before any.
    double GetFpgaPipeSize() const;
    TRcTOR366& GetTor() { return *m_tor; }

private:
    int32_t AdcsPerChannel() const;

    HW_Control* m_control;
    std::vector<std::unique_ptr<HW_Reg32BitWO>> m_gainDacs;
    std::vector<std::unique_ptr<HW_Reg32BitWO>> m_relOffsetDacs;
    std::vector<std::unique_ptr<HW_Reg32BitWO>> m_delayDacs;
    std::unique_ptr<TRcTOR366> m_tor;
    std::unique_ptr<HW_Reg32BitWO> m_fpgaControl;
    std::unique_ptr<HW_Reg32BitRO> m_fpgaPipeSize;
    std::unique_ptr<HW_Reg32BitWO> m_discardCounter;
    std::unique_ptr<HW_RegisterA> m_debug;
    UTlAttrList& m_attrList;
    std::unique_ptr<UTlAttrDouble> m_pipeSizeAttr;
    DDrStatus m_readoutStatus;
};
