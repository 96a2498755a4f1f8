#pragma once

#include "TRcDigitizerCntrlA.h"
#include "TRcTOR866.h"

class UTlAttrList;
class UTlIniFile;

// The digitizer controller of the test sync-bus-2 family's board: one
// converter's TOR866 that it forwards to, the chip's readout preparations
// sent at once. Its data source in the board's readout word is its own bit.
class TestTor866DigCntrl : public TRcDigitizerCntrlA
{
public:
    TestTor866DigCntrl(UTlAttrList& attrList, const UTlIniFile& ini, const TRcDesc& desc,
                       const TRcChanDesc& chanDesc, int32_t index, HW_Control* control);

    void AddToLoadLists(HW_Control* control) override;
    DDrStatus AcqLock() override { return m_tor.AcqLock(); }
    DDrStatus AcqUnlock() override { return m_tor.AcqUnlock(); }
    bool AcqIsLocked() override { return m_tor.AcqIsLocked(); }
    DDrSettlingTime ConfigureForNewSetup(const TRcChannelSetup& channel, const TRcLUVSetup& luv,
                                         const TRcTbSetup& tb, const TRcBoardConfA& conf,
                                         const TRcCalibratorA* calibrator, const TRcZkbusSetup& zkbus,
                                         const TRcTriggerSetup& trigger, const TRcAcqSetup& acq,
                                         const TRcBoardDelay& delay) override;
    int32_t ConfigureForReset(const TRcBaseCntrl::ResetType& type) override;
    int32_t ConfigureForSetupReload() override;
    void ForcedTriggerSet() override { m_tor.ForcedTriggerSet(); }
    DDrStatus GoToNextBank() override { return m_tor.GoToNextBank(); }
    DDrStatus ReadDescStd(int32_t segment, bool absolute, const TRcInstrStateMachine& stateMachine,
                          int32_t flags, int64_t* horPos, double* fraction, int32_t* timeStampLo,
                          int32_t* timeStampHi) override;
    int32_t GetDataSourcePattern() override { return 1 << GetIndex(); }
    int32_t GetFormattedPortAddress() override
    {
        return static_cast<int32_t>(m_tor.GetFormattedPortAddress());
    }
    int32_t GetTORCtrl(int32_t) override { return 0; }
    DDrStatus ReadDescSeq(DDrDevice* device, int32_t count, bool absolute,
                          const TRcInstrStateMachine& stateMachine, int32_t flags, int64_t* horPos,
                          double* fraction, int32_t* timeStampLo, int32_t* timeStampHi) override;
    DDrStatus InternalDeviceIO(const DDrLogicDevId& device, int32_t registerId, uint32_t count, int32_t* data,
                               int32_t readWrite, int32_t modifier) override;
    int32_t NbrBytesInSegmentImage(int32_t segments) const override
    {
        return static_cast<int32_t>(m_tor.NbrBytesInSegmentImage(segments));
    }
    int32_t PrepareForDataReadout(const TRcBoardReadOptions& options, uint32_t firstSegment,
                                  int64_t firstSample, MvReadType readType, MvReadDataMode readMode) override;
    int32_t ReadNbrAcquiredSegments(bool force, bool adjustDown) override;
    int32_t ReadTDCValue(int32_t segment) override
    {
        return static_cast<int32_t>(m_tor.ReadTDCValue(segment));
    }
    int32_t ReadSparSvValue(int32_t) override { return 0; }
    DDrStatus ResetMemory(DDrDevice* device, int32_t depth) override;
    void SetAcqStopBit() override { m_tor.SetAcqStopBit(); }

    TRcTOR866& GetTor() { return m_tor; }

private:
    HW_Control* m_control;
    TRcTOR866 m_tor;
};
