#pragma once

#include "TRcBoardZkbus2.h"
#include "TestRcBoard.h"
#include "TestRcBoardSlots.h"

// A sync-bus-2 board on a simulated module whose descriptor the test builds,
// without parts of its own: the base operations of the bus under test, the
// family operations answering "not supported" or nothing. It is created by
// whoever drives it (the detection creates and cleans its boards).
class TestRcBoardZkbus2 : private TestRcModule, public TestRcBoardSlots<TRcBoardZkbus2>
{
public:
    explicit TestRcBoardZkbus2(const Build& build = TestRcBoard::DefaultBuild, const char* model = "NF866",
                               const std::string& iniLines = {});
    ~TestRcBoardZkbus2() override;

    DDrStatus AcqLock() override { return MORVANE_ERROR_NOT_SUPPORTED; }
    DDrStatus AcqUnlock() override { return MORVANE_ERROR_NOT_SUPPORTED; }
    bool AcqIsLocked() override { return false; }
    using TRcBoard::Init_Child;
    DDrStatus Init_Child(bool flag) override;
    using TRcBoard::Reset;
    DDrStatus Reset(const TRcInstrSetup&, const TRcBaseCntrl::ResetType&) override { return DDrStatus(); }
    TRcTriggerCntrlA* GetTrigCntrl() const override { return nullptr; }
    TRcSupportCntrl* GetSupportCntrl() const override { return nullptr; }
    TRcTimebaseCntrlA* GetTimebaseCntrl() const override { return nullptr; }
    TRcChannelCntrlA* GetChannelCntrl(int32_t) const override { return nullptr; }
    TRcLUVCntrl* GetLUVCntrl() const override { return nullptr; }
    TRcDigitizerCntrlA* GetDigCntrl(int32_t) const override { return nullptr; }
    const TRcCalibratorTDCFenS863* GetCalTdc() const override { return nullptr; }
    DDrStatus WriteLookUpTable(int32_t, double, int32_t, int32_t, const int32_t*) override
    {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }

    TestSimBoard& GetSimBoard() { return *m_simBoard; }
    int32_t SampleSizeOf(MvReadType type, int32_t nbrDataBits) const { return SampleSize(type, nbrDataBits); }
};
