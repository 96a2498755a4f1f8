// Writing a look-up table through the Brisa instrument: refused without a
// sync-bus-3 master, refused while an acquisition runs, and otherwise
// answered by the Brisa board, which keeps no table.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "DDrIOInterface.h"
#include "DDrInstr.h"
#include "DDrManager.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvStatusCodes.h"
#include "TRcInstrBrisa.h"

namespace brisa_look_up_table_test {

class TRcInstrBrisaLookUpTable : public testing::Test
{
protected:
    void SetUp() override
    {
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        MvDrvLibrary::Register();
        ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions("M256M PeakTDC Avg"));
        const ViStatus opened = MorvnD1_InitWithOptions("PCI::R3659E663", VI_FALSE, VI_FALSE,
                                                        "simulate=1,CalSim=1,Cal=0,NoSleep=1", &m_handle);
        ASSERT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << std::hex << opened;
        // No trigger ever comes: a started acquisition runs until stopped.
        ASSERT_EQ(VI_SUCCESS, MorvnD1_setAttrDouble(m_handle, 0, "simTrigRate", 0.0, 0));
    }
    void TearDown() override
    {
        Morvn_closeAll();
        Morvn_setSimulationOptions("");
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
    }
    // The table write of the open instrument, with every argument the board
    // could object to given in range.
    ViStatus Write()
    {
        DDrInstr* instrument = DDrMgr()->GetDDrP(static_cast<int32_t>(m_handle));
        auto* brisa = dynamic_cast<TRcInstrBrisa*>(instrument);
        const ViStatus status = brisa != nullptr
                                    ? brisa->WriteLookUpTable(0, 0.0, 1, 1024, m_table.data()).GetCode()
                                    : VI_ERROR_RSRC_NFOUND;
        DDrMgr()->ReleaseDDrP(instrument);
        return status;
    }

    ViSession m_handle = 0;
    std::array<int32_t, 1024> m_table{};
};

TEST_F(TRcInstrBrisaLookUpTable, TheBoardAnswersOnlyWhileNoAcquisitionRuns)
{
    EXPECT_EQ(Write(), MORVANE_ERROR_NOT_SUPPORTED);
    const ViStatus configured = MorvnD1_configMode(m_handle, 0, 0, 0);
    ASSERT_TRUE(configured == VI_SUCCESS || configured == MORVANE_WARN_SETUP_ADAPTED)
        << std::hex << configured;
    // The first start adjusts the capture and ends at once; the second
    // reloads only what changed and waits for its trigger.
    for (int32_t start = 0; start < 2; ++start) {
        ASSERT_EQ(VI_SUCCESS, MorvnD1_stopAcquisition(m_handle));
        const ViStatus started = MorvnD1_acquire(m_handle);
        ASSERT_TRUE(started == VI_SUCCESS || started == MORVANE_WARN_NOT_CALIBRATED) << std::hex << started;
    }
    ViBoolean done = 1;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acqDone(m_handle, &done));
    ASSERT_EQ(done, VI_FALSE);
    EXPECT_EQ(Write(), MORVANE_ERROR_INSTRUMENT_RUNNING);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_stopAcquisition(m_handle));
    EXPECT_EQ(Write(), MORVANE_ERROR_NOT_SUPPORTED);
}

TEST(TRcInstrBrisaLookUpTableWithoutMaster, IsNotSupported)
{
    TRcInstrBrisa instrument(DDrInstrId{});
    std::array<int32_t, 1024> table{};
    EXPECT_EQ(instrument.WriteLookUpTable(0, 0.0, 1, 1024, table.data()).GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
}

} // namespace brisa_look_up_table_test
