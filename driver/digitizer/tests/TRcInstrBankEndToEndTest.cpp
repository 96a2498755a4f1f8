#include <gtest/gtest.h>

#include <cstdint>

#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "MvStatusCodes.h"
#include "TRcInstr.h"
#include "TRcInstrAcqSar.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "TestSb2Board.h"
#include "TestSb2Family.h"
#include "TestTimebaseCntrl.h"

namespace bank_e2e {

constexpr int32_t Samples = 256;

// A simulated "KX858" of the test sync-bus-2 family opened through the
// manager: its acquisitions run on the bank engine.
class TRcInstrBankEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const DDrStatus open = DDrMgr()->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::KX858", 0,
                                                 "simulate=1,CalSim=1,Cal=0,NoSleep=1", &m_handle);
        ASSERT_TRUE(open.GetCode() == 0 || open.GetCode() == MORVANE_ERROR_NO_ACCESS) << open.GetString();
        m_instrument = dynamic_cast<TRcInstr*>(DDrMgr()->GetDDrP(static_cast<int32_t>(m_handle)));
        ASSERT_NE(nullptr, m_instrument);
        m_board = dynamic_cast<TestSb2Board*>(m_instrument->GetMasterP());
        ASSERT_NE(nullptr, m_board);
    }

    void TearDown() override
    {
        if (m_instrument != nullptr) {
            DDrMgr()->ReleaseDDrP(m_instrument);
        }
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
    }

    TRcInstrAcq* Engine() const
    {
        const TRcAcqSetup& acq = m_instrument->GetSetupP(TRcInstr::SetupUser)->GetAcqSetup();
        return m_instrument->GetInstrAcqP(acq, UTlVar::Status::Coherent);
    }

    TestSb2Family m_family;
    uint32_t m_handle = 0;
    TRcInstr* m_instrument = nullptr;
    TestSb2Board* m_board = nullptr;
};

// The first start stops, loads everything and starts; while the board
// acquires, another start is refused and a wait that ends leaves the data
// ready with the acquisition going on into the next bank, which a free-bank
// start hands over without loading or starting anything.
TEST_F(TRcInstrBankEndToEnd, StartsLoadOnceAndTheNextBankNeedsNoLoad)
{
    ASSERT_NE(nullptr, dynamic_cast<TRcInstrAcqSar*>(Engine()));
    ASSERT_LE(m_instrument->MvDrvD1_configMemoryEx(0, Samples, 1, static_cast<int32_t>(0x80000000u), 0)
                  .GetSeverity(),
              1);
    const int32_t loads = m_board->nbrLoads;
    const TRcInstrStateMachine& state = m_instrument->GetStateMachine();
    ASSERT_EQ(0, m_instrument->MvDrvD1_acquireEx(0, 0, 0, 0).GetCode());
    EXPECT_EQ(1, m_board->nbrLoads - loads);
    EXPECT_EQ(1, m_board->nbrStarts);
    EXPECT_TRUE(state.IsRunning());
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_RUNNING, m_instrument->MvDrvD1_acquireEx(0, 0, 0, 0).GetCode());

    EXPECT_EQ(0, m_instrument->MvDrvD1_waitForEndOfAcquisition(100).GetCode());
    EXPECT_TRUE(state.IsDataReady());
    EXPECT_TRUE(state.IsRunning());

    ASSERT_EQ(0, m_instrument->AcqStart_FromAPI(TRcInstr::SetupUser, TRcInstrAcq::StartFreeBank).GetCode());
    EXPECT_EQ(1, m_board->GetTestTimebase().nbrBankMoves);
    EXPECT_EQ(1, m_board->nbrLoads - loads);
    EXPECT_EQ(1, m_board->nbrStarts);
    EXPECT_FALSE(state.IsDataReady());

    // Stopped, the next start loads and starts again: the bank engine never
    // loads a part of the setup.
    ASSERT_EQ(0, m_instrument->AcqStop(TRcInstr::SetupUser).GetCode());
    EXPECT_FALSE(m_board->acquiring);
    EXPECT_EQ(MvAcqStopped, state.GetState());
    ASSERT_EQ(0, m_instrument->MvDrvD1_acquireEx(0, 0, 0, 0).GetCode());
    EXPECT_EQ(2, m_board->nbrLoads - loads);
    EXPECT_EQ(2, m_board->nbrStarts);
}

} // namespace bank_e2e
