#include <gtest/gtest.h>

#include <string>

#include "DDrDevice.h"
#include "DDrIOInterface.h"
#include "DDrLogicDevId.h"
#include "DDrInstrList.h"
#include "DDrManager.h"
#include "FailingAllocationsScope.h"
#include "MvAcqStatus.h"
#include "MvDrvLibrary.h"
#include "MvStatusCodes.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcInstrSetup.h"
#include "TestBitStream.h"
#include "TestTempFolder.h"
#include "TRcInstrHQxxx.h"
#include "TRcInstrStateMachine.h"

namespace {

// An HQxxx instrument over a simulated module, made by the device layer and
// the board factory as the library registers them.
class TRcInstrHQxxxTest : public ::testing::Test
{
protected:
    TRcInstrHQxxxTest() { MvDrvLibrary::Register(); }

    void Create(const char* model)
    {
        const std::string resource = std::string("PCI::") + model + "::PHYSICALONLY";
        uint32_t handle = 0;
        const DDrStatus opened =
            DDrMgr()->InitDDr(DDrInstrList::InterfaceGeneric, resource.c_str(), 0, "simulate=1", &handle);
        ASSERT_TRUE(opened.GetCode() == 0 || opened.GetCode() == MORVANE_ERROR_NO_ACCESS)
            << opened.GetString();
        board = DDrMgr()->GetBoardList().GetInstrAtPos(DDrMgr()->GetBoardList().GetSize() - 1);
        ASSERT_NE(nullptr, board);
        ASSERT_LE(instrument.Create({board}, board, DDrBoard::Visibility{}, true).GetSeverity(), 1);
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
    ASSERT_NO_FATAL_FAILURE(Create("HQ896"));
    // The acquisition has data as if it had run.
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

// Over a module without averager memory the instrument has no averager
// setup: the averager's operations say so once their arguments are good.
TEST_F(TRcInstrHQxxxTest, WithoutAveragerSetupTheAveragerOperationsAreNotSupported)
{
    ASSERT_NO_FATAL_FAILURE(Create("KX823"));
    ASSERT_EQ(nullptr, instrument.GetSetupOfAverager());
    int32_t value = 1;
    int32_t gates[2] = {0, 16};
    int32_t returned = -1;
    EXPECT_EQ(
        MORVANE_ERROR_NOT_SUPPORTED,
        instrument.MvDrvD1_configAvgConfig(0, "NbrWaveforms", &value, DDrAvgValueType::ByName).GetCode());
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              instrument.MvDrvD1_getAvgConfig(0, "NbrWaveforms", &value, DDrAvgValueType::ByName).GetCode());
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, instrument.MvDrvD1_configSetupArray(1, 0, 1, gates).GetCode());
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              instrument.MvDrvD1_getSetupArray(1, 0, 1, gates, &returned).GetCode());
    EXPECT_EQ(VI_ERROR_PARAMETER5, instrument.MvDrvD1_configSetupArray(1, 0, 1, nullptr).GetCode());
    EXPECT_EQ(VI_ERROR_PARAMETER6, instrument.MvDrvD1_getSetupArray(1, 0, 1, gates, nullptr).GetCode());
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, instrument.AcquisitionStart(2, 0, 0, 0, true).GetCode());
    EXPECT_FALSE(TRcInstrHQxxx::HasAveragerSetup(instrument));
    EXPECT_TRUE(TRcInstrHQxxx::IsInstrHQxxx(instrument));
}

// An FPGA loaded or cleared by hand has forgotten what the last load wrote
// into it: the next start loads the setup in full and the gates again.
TEST_F(TRcInstrHQxxxTest, AnFpgaLoadedOrClearedByHandMakesTheNextStartLoadTheSetupAndTheGates)
{
    ASSERT_NO_FATAL_FAILURE(Create("HQ896"));
    TestTempFolder folder;
    std::string file = folder.Write("hq896.bit", TestBitStream());
    char device[] = "Block1Dev1";
    struct Case
    {
        const char* what;
        int32_t modifier;
        bool changes;
    };
    const Case cases[] = {{"load", 0, true}, {"clear", 1, true}, {"path only", 2, false}};
    TRcInstrSetup& user = *instrument.GetSetupP(TRcInstr::SetupUser);
    TRcAveragerSetupHQxxx* averager = user.GetSetupOfAveragerHQxxx();
    ASSERT_NE(nullptr, averager);
    for (const Case& c : cases) {
        user.SetHasBeenLoaded();
        averager->SetNewGatePara(false);
        ASSERT_FALSE(user.IsDirty()) << c.what;
        std::string path = c.modifier == 2 ? folder.PathOf("") : file;
        EXPECT_LE(instrument.MvDrv_configLogicDevice(device, path.data(), c.modifier).GetSeverity(), 1)
            << c.what;
        EXPECT_EQ(c.changes, user.IsDirty()) << c.what;
        EXPECT_EQ(c.changes, averager->GetNewGatePara()) << c.what;
    }
}

// A load or clear of an FPGA by hand that runs out of memory, whichever
// allocation fails once the device is named, may have left the FPGA
// cleared or loaded in part: the next start loads the setup in full and the
// gates again, as after one that ends.
TEST_F(TRcInstrHQxxxTest, AnFpgaLoadOrClearThatRunsOutOfMemoryMakesTheNextStartLoadTheSetupAndTheGates)
{
    ASSERT_NO_FATAL_FAILURE(Create("HQ896"));
    TestTempFolder folder;
    std::string file = folder.Write("hq896.bit", TestBitStream());
    char device[] = "Block1Dev1";
    // The allocations that name the device, before any module is reached.
    long naming = 0;
    {
        constexpr long armed = 1L << 40;
        const failing_allocations::FailingAllocations counting(armed);
        DDrLogicDevId id;
        id.ExtractDeviceType(device);
        naming = armed - failing_allocations::allocationsUntilFailure;
    }
    TRcInstrSetup& user = *instrument.GetSetupP(TRcInstr::SetupUser);
    TRcAveragerSetupHQxxx* averager = user.GetSetupOfAveragerHQxxx();
    ASSERT_NE(nullptr, averager);
    for (const int32_t modifier : {0, 1}) {
        const auto forgetDirt = [&] {
            user.SetHasBeenLoaded();
            averager->SetNewGatePara(false);
        };
        forgetDirt();
        const long failures = failing_allocations::EachAllocationFailing(
            [&] { instrument.MvDrv_configLogicDevice(device, file.data(), modifier); },
            [&](long number) {
                if (number > naming) {
                    EXPECT_TRUE(user.IsDirty()) << "modifier " << modifier << ", allocation " << number;
                    EXPECT_TRUE(averager->GetNewGatePara())
                        << "modifier " << modifier << ", allocation " << number;
                }
                forgetDirt();
            });
        EXPECT_GT(failures, naming + 3) << "modifier " << modifier;
    }
}

// A start that goes on accumulating raises ContinuousAccu for itself alone;
// one that runs out of memory, whichever of its allocations fails (the
// raising, the start, the lowering), puts the setting back as a start that
// returns does: the next plain start loads it lowered, where it went on
// adding to the sums of the acquisition before.
TEST_F(TRcInstrHQxxxTest, AnAccumulatingStartThatRunsOutOfMemoryPutsTheSettingBack)
{
    constexpr int32_t ModeContinueAccumulating = 2;
    ASSERT_NO_FATAL_FAILURE(Create("HQ896"));
    board->GetDevice().SetNoSleep(true);
    const TRcAveragerSetupHQxxx* const averager = instrument.GetSetupOfAverager();
    ASSERT_NE(nullptr, averager);
    const auto setting = [&](UTlVar::Status status) {
        int32_t value = -1;
        averager->GetAttribute(0, "ContinuousAccu", &value, status);
        return value;
    };
    ASSERT_EQ(0, instrument.AcquisitionStart(ModeContinueAccumulating, 0, 0, 0, true).GetCode());
    instrument.AcqStop(TRcInstr::SetupUser);
    const long failures = failing_allocations::EachAllocationFailing(
        [&] { instrument.AcquisitionStart(ModeContinueAccumulating, 0, 0, 0, true); },
        [&](long number) {
            instrument.AcqStop(TRcInstr::SetupUser);
            EXPECT_EQ(0, setting(UTlVar::Status::Coherent)) << "allocation " << number;
            EXPECT_EQ(0, instrument.AcquisitionStart(0, 0, 0, 0, true).GetCode()) << "allocation " << number;
            EXPECT_EQ(0, setting(UTlVar::Status::Saved)) << "allocation " << number;
            instrument.AcqStop(TRcInstr::SetupUser);
        });
    EXPECT_GT(failures, 3);
}

} // namespace
