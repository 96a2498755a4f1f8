#include <gtest/gtest.h>

#include "DDrIOInterface.h"
#include "DDrInstrList.h"
#include "DDrManager.h"
#include "MvAcqStatus.h"
#include "MvDrvLibrary.h"
#include "MvStatusCodes.h"
#include "TRcInstrHQxxx.h"
#include "TRcInstrStateMachine.h"

namespace {

// An HQxxx instrument over a simulated HQ896's module, made by the device
// layer and the board factory as the library registers them; its
// acquisition has data as if an acquisition had run.
class TRcInstrHQxxxTest : public ::testing::Test
{
protected:
    TRcInstrHQxxxTest()
    {
        MvDrvLibrary::Register();
        uint32_t handle = 0;
        const DDrStatus opened = DDrMgr()->InitDDr(DDrInstrList::InterfaceGeneric, "PCI::HQ896::PHYSICALONLY",
                                                   0, "simulate=1", &handle);
        EXPECT_TRUE(opened.GetCode() == 0 || opened.GetCode() == MORVANE_ERROR_NO_ACCESS)
            << opened.GetString();
        board = DDrMgr()->GetBoardList().GetInstrAtPos(DDrMgr()->GetBoardList().GetSize() - 1);
    }
    ~TRcInstrHQxxxTest() override
    {
        instrument.Clean();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
    }

    DDrBoard* board = nullptr;
    TRcInstrHQxxx instrument{DDrInstrId(0, 0)};
};

// Processing flags 2 end the acquisition with the processing; any other
// non-zero flags with a stop of the processing.
TEST_F(TRcInstrHQxxxTest, ProcessingFlagsDecideWhetherTheAcquisitionEndsWithTheProcessing)
{
    ASSERT_NE(nullptr, board);
    ASSERT_LE(instrument.Create({board}, board, DDrBoard::Visibility{}, true).GetSeverity(), 1);
    TRcInstrStateMachine& acquisition = instrument.GetStateMachine();
    const struct
    {
        int32_t flags;
        bool stop;
        MvAcqStatus after;
    } cases[] = {
        {0, false, MvAcqStarted},
        {2, false, MvAcqDone},
        {0, true, MvAcqStarted},
        {1, true, MvAcqDone},
    };
    for (const auto& c : cases) {
        acquisition.AcqStart();
        ASSERT_EQ(0, instrument.ProcessingStart(1, c.flags).GetCode()) << c.flags;
        EXPECT_TRUE(instrument.GetProcStateMachine().IsRunning());
        const DDrStatus ended = c.stop ? instrument.ProcessingStop() : instrument.WaitForProcessingEnd(100);
        EXPECT_EQ(0, ended.GetCode()) << c.flags;
        EXPECT_EQ(c.after, acquisition.GetState()) << c.flags << (c.stop ? " stopped" : " waited");
    }
}

} // namespace
