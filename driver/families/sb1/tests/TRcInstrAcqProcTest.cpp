#include <gtest/gtest.h>

#include <string>

#include "DDrIOInterface.h"
#include "DDrInstrList.h"
#include "DDrInstrMutex.h"
#include "DDrManager.h"
#include "MvDrvLibrary.h"
#include "MvStatusCodes.h"
#include "TRcBoardDelay.h"
#include "TRcInstrAcqProc.h"
#include "TRcInstrKX823.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "UTlAttrList.h"

namespace {

// A processing engine whose master is no averager board (a simulated KX823's
// module): it has nothing to drive and says so, without touching a board.
TEST(TRcInstrAcqProc, WithoutAnAveragerMasterNothingIsDriven)
{
    MvDrvLibrary::Register();
    uint32_t handle = 0;
    const DDrStatus opened = DDrMgr()->InitDDr(DDrInstrList::InterfaceGeneric, "PCI::KX823::PHYSICALONLY", 0,
                                               "simulate=1", &handle);
    ASSERT_TRUE(opened.GetCode() == 0 || opened.GetCode() == MORVANE_ERROR_NO_ACCESS) << opened.GetString();
    DDrBoard* const board = DDrMgr()->GetBoardList().GetInstrAtPos(DDrMgr()->GetBoardList().GetSize() - 1);
    ASSERT_NE(nullptr, board);
    {
        TRcInstrKX823 instrument(DDrInstrId(0, 0));
        ASSERT_EQ(0, instrument.Create({board}, board, DDrBoard::Visibility{}, true).GetCode());
        TRcInstrSetup& setup = *instrument.GetSetupP(TRcInstr::SetupUser);
        TRcInstrStateMachine stateMachine;
        TRcInstrAcqProc engine(instrument.GetAttrList(), board->GetIniFile(), stateMachine, {board}, board,
                               instrument.GetBoardConf(), DDrBoard::Visibility{});
        EXPECT_EQ(nullptr, engine.GetMasterP());
        TRcInstrAcq::AfterStartType afterStart = 0;
        EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
                  engine.Start(&setup, TRcInstrAcq::StartProcessing, 1, 0, false, &afterStart).GetCode());
        EXPECT_EQ(TRcInstrAcq::AfterStartNothing, afterStart);
        EXPECT_FALSE(stateMachine.IsRunning());
        DDrInstrMutex mutex;
        EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, engine.WaitForEnd(&mutex, setup.GetAcqSetup(), 100).GetCode());
        EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, engine.ForceTrigger(setup.GetAcqSetup(), 0, 0, 0).GetCode());
        EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
                  engine.RestoreRegisters(&setup, TRcBoardDelay(0.0, 1.0)).GetCode());
        bool running = true;
        EXPECT_EQ(0, engine.Running(setup.GetAcqSetup(), true, &running).GetCode());
        EXPECT_FALSE(running);
        EXPECT_EQ(0, engine.Stop(setup).GetCode());
        EXPECT_EQ(0, instrument.Clean().GetCode());
    }
    DDrMgrDelete();
    DDrIOInterface::Delete(false);
}

} // namespace
