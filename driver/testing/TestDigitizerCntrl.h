#pragma once

#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "TRcDigitizerCntrlA.h"

// A controller that gives only what every controller must.
class TestDigitizerCntrl : public TRcDigitizerCntrlA
{
public:
    using TRcDigitizerCntrlA::TRcDigitizerCntrlA;

    void AddToLoadLists(HW_Control*) override {}
    DDrStatus AcqLock() override { return DDrStatus(); }
    DDrStatus AcqUnlock() override { return DDrStatus(); }
    bool AcqIsLocked() override { return false; }
    DDrSettlingTime ConfigureForNewSetup(const TRcChannelSetup&, const TRcLUVSetup&, const TRcTbSetup&,
                                         const TRcBoardConfA&, const TRcCalibratorA*, const TRcZkbusSetup&,
                                         const TRcTriggerSetup&, const TRcAcqSetup&,
                                         const TRcBoardDelay&) override
    {
        return DDrSettlingTime();
    }
    int32_t ConfigureForReset(const TRcBaseCntrl::ResetType&) override { return 0; }
    int32_t ConfigureForSetupReload() override { return 0; }
    void ForcedTriggerSet() override {}
    DDrStatus ReadDescStd(int32_t, bool, const TRcInstrStateMachine&, int32_t, int64_t*, double*, int32_t*,
                          int32_t*) override
    {
        return DDrStatus();
    }
    int32_t GetDataSourcePattern() override { return 1; }
    int32_t GetFormattedPortAddress() override { return 0; }
    int32_t GetTORCtrl(int32_t) override { return 0; }
    DDrStatus ReadDescSeq(DDrDevice*, int32_t, bool, const TRcInstrStateMachine&, int32_t, int64_t*, double*,
                          int32_t*, int32_t*) override
    {
        return DDrStatus();
    }
    DDrStatus InternalDeviceIO(const DDrLogicDevId&, int32_t, uint32_t, int32_t*, int32_t, int32_t) override
    {
        return DDrStatus();
    }
    int32_t NbrBytesInSegmentImage(int32_t) const override { return 0; }
    int32_t PrepareForDataReadout(const TRcBoardReadOptions&, uint32_t, int64_t, MvReadType,
                                  MvReadDataMode) override
    {
        return 0;
    }
    int32_t ReadNbrAcquiredSegments(bool, bool) override { return 0; }
    int32_t ReadTDCValue(int32_t) override { return 0; }
    DDrStatus ResetMemory(DDrDevice*, int32_t) override { return DDrStatus(); }
    void SetAcqStopBit() override {}
};
