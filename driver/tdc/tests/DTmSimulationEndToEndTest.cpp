#include <gtest/gtest.h>

#include "DDrBoardList.h"
#include "DDrCalProgress.h"
#include "DDrGeoMap.h"
#include "DDrIOInterface.h"
#include "DDrInstrId.h"
#include "DDrInstrOptions.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "DTmBoardTDC.h"
#include "DTmFamily.h"
#include "DTmHit.h"
#include "DTmParametersTDC.h"
#include "DTmRamp.h"
#include "DTmSimRandom.h"
#include "DTmSimulatedDT.h"
#include "TestIniFile.h"
#include "TestWaitClock.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <cstdlib>
#include <vector>

namespace {

// A board of a model on its simulated device, made by the device layer and
// the board list as an open does, initialised without sleeps.
class DTmSimulatedBoardTest : public ::testing::Test
{
protected:
    ~DTmSimulatedBoardTest() override
    {
        if (board != nullptr) {
            board->Clean();
        }
        boards.DestroyAll();
        DDrIOInterface::Delete(false);
    }

    void Make(const char* model)
    {
        std::srand(48);
        DTmFamily::Register();
        DDrDevice* device = nullptr;
        ASSERT_EQ(DDrIOInterface::Get()
                      ->new_DDrDeviceSim(DDrModelList::GetModelFromName(model), DDrSimOptions(), ini, device)
                      .GetSeverity(),
                  0);
        ASSERT_NE(dynamic_cast<DTmSimulatedDT*>(device), nullptr);
        DDrInstrId identifier;
        DDrBoard* made = nullptr;
        ASSERT_EQ(boards.Create(*device, identifier, ini, geoMap, made).GetCode(), 0);
        board = dynamic_cast<DTmBoardTDC*>(made);
        ASSERT_NE(board, nullptr);
        ASSERT_EQ(board->Create(list, log, progress, DDrBoard::RoleSingleMaster, 0, {0}, 1, -1).GetCode(), 0);
        DDrInstrOptions options;
        options.m_noSleep = true;
        ASSERT_EQ(board->Init(options, false).GetCode(), 0);
    }

    void Acquire(const DTmParametersTDC& parameters)
    {
        ASSERT_EQ(board->Prepare(parameters).GetCode(), 0);
        ASSERT_EQ(board->Start().GetCode(), 0);
        ASSERT_EQ(board->Rearm().GetCode(), 0);
        ASSERT_EQ(board->WaitForEndOfAcq(nullptr, nullptr, 1000).GetCode(), 0);
    }

    TestWaitClock clock;
    TestIniFile ini;
    DDrGeoMap geoMap{ini};
    DDrBoardList boards;
    UTlAttrList list{1};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
    DTmBoardTDC* board = nullptr;
};

TEST_F(DTmSimulatedBoardTest, JR596FullMemoryOfRampsAroundTheStopsMean)
{
    Make("JR596");
    DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    parameters.startCountFlag = 1;
    parameters.timingEnable = 0x1FFF;
    Acquire(parameters);
    std::vector<DTmRamp> ramps(512 * 13);
    auto count = static_cast<uint32_t>(ramps.size());
    ASSERT_EQ(board->ReadRamps(ramps.data(), &count).GetCode(), 0);
    ASSERT_EQ(count, 512u * 13);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t channel = k % 13;
        ASSERT_EQ(ramps[k].GetChannel(), channel) << k;
        if (channel != 0) {
            // 500 ns in 5 ns periods, with the start jitter of up to 5 ns.
            ASSERT_NEAR(ramps[k].coarse, 100, 2) << k;
        }
    }
}

// A memory of 8 MiB switched on size would hold 299593 events, whose
// 8388608 bytes the 23-bit size reads as none: the module makes one fewer.
TEST_F(DTmSimulatedBoardTest, JR576FullMemoryReadsItsHits)
{
    Make("JR576");
    DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    parameters.switchEnable = 4;
    parameters.sizeMemory = 8388608;
    parameters.timingEnable = 0x1FFF;
    Acquire(parameters);
    std::vector<DTmHit> hits(299593 * 7 + 1);
    auto count = static_cast<uint32_t>(hits.size());
    ASSERT_EQ(board->ReadHits(hits.data(), &count).GetCode(), 0);
    ASSERT_EQ(count, 299592u * 7 + 1);
    EXPECT_EQ(hits[count - 1].word, 0xF0000002u);
    EXPECT_EQ(hits[7 * 1000 + 6].GetInput(), 6u);
}

} // namespace
