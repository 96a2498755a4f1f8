#include <gtest/gtest.h>

#include "DDrBoardList.h"
#include "DDrCalProgress.h"
#include "DDrGeoMap.h"
#include "DDrIOInterface.h"
#include "DDrInstrId.h"
#include "DDrInstrOptions.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "DDrStatus.h"
#include "DTmBoardTDC.h"
#include "DTmDesc.h"
#include "DTmHit.h"
#include "DTmParametersTDC.h"
#include "DTmRamp.h"
#include "DTmSine.h"
#include "MvStatusCodes.h"
#include "TestIniFile.h"
#include "TestTdcModule.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

// The little-endian bytes of the module's words from a record's first word.
template <typename Record> Record RecordAt(const std::vector<uint32_t>& words, size_t index)
{
    std::array<uint8_t, Record::Size> bytes{};
    for (uint32_t b = 0; b < Record::Size; ++b) {
        const size_t at = index * Record::Size + b;
        bytes[b] = static_cast<uint8_t>(words[at / 4] >> (8 * (at % 4)));
    }
    return Record::FromBytes(bytes.data());
}

struct ModelRun
{
    const char* model;
    DTmBoardTDC::DTmBoardState afterWait;
};

// Simulated modules of the three models, made by the device layer with the
// recording module entered for their family, get their boards from the
// board list and run one acquisition each through to the records.
TEST(DTmEndToEnd, SimulatedModulesAcquireAndDeliverTheirRecords)
{
    const ModelRun runs[] = {{"JR596", DTmBoardTDC::StateStarted},
                             {"JR576", DTmBoardTDC::StateBankReady},
                             {"JR598", DTmBoardTDC::StateStarted}};
    std::mt19937 random(596);
    for (const ModelRun& run : runs) {
        SCOPED_TRACE(run.model);
        TestTdcModuleEntry entry;
        TestIniFile ini;
        DDrGeoMap geoMap(ini);
        DDrDevice* device = nullptr;
        ASSERT_EQ(
            DDrIOInterface::Get()
                ->new_DDrDeviceSim(DDrModelList::GetModelFromName(run.model), DDrSimOptions(), ini, device)
                .GetSeverity(),
            0);
        TestTdcModule* const module = TestTdcModule::Last();
        ASSERT_EQ(static_cast<DDrDevice*>(module), device);
        ASSERT_NE(dynamic_cast<DTmDesc*>(device->GetDesc()), nullptr);

        DDrBoardList boards;
        DDrInstrId identifier;
        DDrBoard* made = nullptr;
        ASSERT_EQ(boards.Create(*device, identifier, ini, geoMap, made).GetCode(), 0);
        auto* const board = dynamic_cast<DTmBoardTDC*>(made);
        ASSERT_NE(board, nullptr);
        UTlAttrList list{1};
        UTlLogFile log{"m_calLog", "calLog", 0, 0};
        DDrCalProgress progress;
        ASSERT_EQ(board->Create(list, log, progress, DDrBoard::RoleSingleMaster, 0, {0}, 1, -1).GetCode(), 0);
        DDrInstrOptions options;
        options.m_noSleep = true;
        EXPECT_EQ(board->Init(options, false).GetCode(), 0);
        EXPECT_TRUE(board->FpgaWasLoaded());
        EXPECT_EQ(board->Prepare(DTmParametersTDC::MakeDefault()).GetCode(), 0);
        EXPECT_EQ(board->Start().GetCode(), 0);
        EXPECT_EQ(board->Rearm().GetCode(), 0);
        module->waitWord = 0;
        DTmBoardTDC::DTmBoardState state = DTmBoardTDC::StateOff;
        EXPECT_EQ(board->WaitForEndOfAcq(nullptr, &state, 1000).GetCode(), 0);
        EXPECT_EQ(state, run.afterWait);

        module->data.clear();
        for (int k = 0; k < 2 * 104; ++k) {
            module->data.push_back(random());
        }
        const std::string model = run.model;
        if (model == "JR596") {
            module->Script(0x2164, {2});
            std::vector<DTmRamp> ramps(30);
            uint32_t count = 30;
            EXPECT_EQ(board->ReadRamps(ramps.data(), &count).GetCode(), 0);
            ASSERT_EQ(count, 26u);
            for (size_t k = 0; k < count; ++k) {
                const DTmRamp expected = RecordAt<DTmRamp>(module->data, k);
                EXPECT_EQ(ramps[k].coarse, expected.coarse);
                EXPECT_EQ(ramps[k].flagsAndChannel, expected.flagsAndChannel);
                EXPECT_EQ(ramps[k].sampleB, expected.sampleB);
            }
        } else if (model == "JR598") {
            module->Script(0x2164, {5});
            std::vector<DTmSine> sines(26);
            uint32_t count = 26;
            EXPECT_EQ(board->ReadSines(sines.data(), &count).GetCode(), 0);
            ASSERT_EQ(count, 26u);
            for (size_t k = 0; k < count; ++k) {
                const DTmSine expected = RecordAt<DTmSine>(module->data, k);
                EXPECT_EQ(sines[k].coarse, expected.coarse);
                EXPECT_EQ(sines[k].samples, expected.samples);
            }
        } else {
            module->Script(0x21AC, {4 * 50});
            std::vector<DTmHit> hits(60);
            uint32_t count = 60;
            uint32_t flags = 9;
            EXPECT_EQ(board->ReadHits(hits.data(), &count, &flags).GetCode(), 0);
            ASSERT_EQ(count, 50u);
            EXPECT_EQ(flags, 0u);
            for (size_t k = 0; k < count; ++k) {
                EXPECT_EQ(hits[k].word, module->data[k]);
            }
        }
        // An ended acquisition is armed again before it is disarmed; a bank
        // ready is disarmed as it is.
        if (board->GetState() == DTmBoardTDC::StateStarted) {
            EXPECT_EQ(board->Unarm().GetCode(), MORVANE_ERROR_INSTRUMENT_STOPPED);
            EXPECT_EQ(board->Rearm().GetCode(), 0);
        }
        EXPECT_EQ(board->Unarm().GetCode(), 0);
        EXPECT_EQ(board->Stop().GetCode(), 0);
        EXPECT_EQ(board->GetState(), DTmBoardTDC::StatePrepared);
        board->Clean();
        boards.DestroyAll();
        DDrIOInterface::Delete(false);
    }
}

} // namespace
