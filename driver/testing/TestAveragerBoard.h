#pragma once

#include "TRcBoardZkbus1.h"
#include "TestRcBoard.h"
#include "TestRcBoardSlots.h"

class TRcDigitizerCntrlA;
class TRcSupportCntrl;
class TRcTimebaseCntrlA;

// A sync-bus-1 board standing in for an averager board: it answers with the
// support, timebase and digitizer controllers a test gives it (none until
// then) and nothing else.
class TestAveragerBoard : private TestRcModule, public TestRcBoardSlots<TRcBoardZkbus1>
{
public:
    TestAveragerBoard();
    ~TestAveragerBoard() override;

    bool ZKBUSConnectionExistWith(DDrBoard*, const DDrSimOptions&) override { return false; }
    TRcTriggerCntrlA* GetTrigCntrl() const override { return nullptr; }
    TRcSupportCntrl* GetSupportCntrl() const override { return support; }
    TRcTimebaseCntrlA* GetTimebaseCntrl() const override { return timebase; }
    TRcChannelCntrlA* GetChannelCntrl(int32_t) const override { return nullptr; }
    TRcLUVCntrl* GetLUVCntrl() const override { return nullptr; }
    TRcDigitizerCntrlA* GetDigCntrl(int32_t index) const override
    {
        return index == 0 ? digitizer : index == 1 ? second : nullptr;
    }

    TRcSupportCntrl* support = nullptr;
    TRcTimebaseCntrlA* timebase = nullptr;
    TRcDigitizerCntrlA* digitizer = nullptr;
    TRcDigitizerCntrlA* second = nullptr;
};
