#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "DDrIOInterface.h"
#include "DDrInstrList.h"
#include "DDrManager.h"
#include "MvDrvLibrary.h"
#include "MvStatusCodes.h"
#include "TRcBoardConfKX996.h"
#include "TRcBoardDelay.h"
#include "TRcInstrKX996.h"
#include "TRcInstrSetup.h"

namespace {

// Simulated KX996 modules made by the device layer and the board factory,
// as the library registers them at load.
class TRcInstrKX996Test : public ::testing::Test
{
protected:
    TRcInstrKX996Test() { MvDrvLibrary::Register(); }

    ~TRcInstrKX996Test() override
    {
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
    }

    static DDrBoard* AddModule()
    {
        uint32_t handle = 0;
        const DDrStatus status = DDrMgr()->InitDDr(DDrInstrList::InterfaceGeneric, "PCI::KX996::PHYSICALONLY",
                                                   0, "simulate=1", &handle);
        EXPECT_TRUE(status.GetCode() == 0 || status.GetCode() == MORVANE_ERROR_NO_ACCESS)
            << status.GetString();
        return DDrMgr()->GetBoardList().GetInstrAtPos(DDrMgr()->GetBoardList().GetSize() - 1);
    }
};

TEST_F(TRcInstrKX996Test, BothBoardTypesMakeTheKX996Instrument)
{
    for (const int32_t type : {-4, -3}) {
        const DDrInstrList::InstrFactory factory = DDrInstrList::GetInstrFactory(type);
        ASSERT_NE(nullptr, factory) << type;
        const std::unique_ptr<DDrInstr> instrument(factory(DDrInstrId(0, 0), nullptr));
        EXPECT_NE(nullptr, dynamic_cast<TRcInstrKX996*>(instrument.get())) << type;
    }
}

// Visible or hidden, the instrument gets the KX996 configuration; only the
// visible one has a calibration setup of its own.
TEST_F(TRcInstrKX996Test, AVisibleAndAHiddenInstrumentOverAModule)
{
    DDrBoard* const board = AddModule();
    ASSERT_NE(nullptr, board);
    for (const int32_t visibility : {0, 1}) {
        SCOPED_TRACE(visibility);
        TRcInstrKX996 instrument(DDrInstrId(0, 0));
        ASSERT_EQ(0, instrument.Create({board}, board, DDrBoard::Visibility{visibility}, true).GetCode());
        EXPECT_NE(nullptr, dynamic_cast<TRcBoardConfKX996*>(instrument.GetBoardConf()));
        const bool ownCalibration =
            instrument.GetSetupP(TRcInstr::SetupCalibration) != instrument.GetSetupP(TRcInstr::SetupUser);
        EXPECT_EQ(visibility == 0, ownCalibration);
        EXPECT_TRUE(instrument.GetDelayCalibration(*instrument.GetSetupP(TRcInstr::SetupUser)).IsValid());
        EXPECT_EQ(0, instrument.Clean().GetCode());
    }
}

} // namespace
