#include <gtest/gtest.h>

#include "DDrCalProgress.h"
#include "MvStatusCodes.h"
#include "TRcCalDescKX858.h"
#include "TRcCalFlags.h"
#include "TRcCalPartList.h"
#include "TRcCalSeqKX858.h"
#include "TRcCalSeqKX858Full.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorLikeKX858.h"
#include "TRcCalibratorMeasuresChar.h"
#include "TRcChanDesc.h"
#include "TRcInstrSetup.h"
#include "TRcTbSetup.h"
#include "TestCalPart.h"
#include "TestKX823CalInstrument.h"
#include "TestRcDescField.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace calibrator_kx858_test {

// A calibrator of the instrument's board over parts that journal their
// calls, with the description of calibration type 1 and its lists built.
class Kx858CalibratorOnInstrument : public TestKX823CalInstrument
{
protected:
    void SetUp() override
    {
        TestKX823CalInstrument::SetUp();
        if (board == nullptr)
            return;
        for (const TRcCal::Id id :
             {TRcCal::IdFEN863_BaseBoard_CalTDC, TRcCal::IdBoard_CalAdcGainOffset, TRcCal::IdBoard_CalDelay,
              TRcCal::IdBoard_CalSampEfficiency, TRcCal::IdBoard_CalGEn, TRcCal::IdTrigger_CalTrigger,
              TRcCal::IdDDrMemory00, TRcCal::IdDDrMemory01}) {
            calParts.push_back(std::make_unique<TestCalPart>(id, journal));
            parts.Add(calParts.back().get());
        }
        conf->values.delayCase = 1;
        calDesc.BuildCalFrequecyLists(*measures, board->GetBoardDesc());
        ASSERT_FALSE(calDesc.GetCalibrationFrequencies(0, TRcCalDescA::FreqGainOffsetResync).empty());
        journal.clear();
    }

    void TearDown() override
    {
        TRcCalibratorLikeKX858::SetGEnCalSeqFactory(nullptr);
        TestKX823CalInstrument::TearDown();
    }

    std::unique_ptr<TRcCalibratorLikeKX858> MakeCalibrator(int32_t memories = 0, bool generator = false)
    {
        return std::make_unique<TRcCalibratorLikeKX858>(*measures, parts, timers, calDesc, memories,
                                                        generator, board, list, Desc(), log,
                                                        board->GetIniFile(), progress);
    }

    std::vector<std::string> Calibrations() const
    {
        std::vector<std::string> calls;
        for (const std::string& line : journal) {
            if (line.rfind("calibrate", 0) == 0)
                calls.push_back(line);
        }
        return calls;
    }

    UTlAttrList list{1};
    TRcCalTimers timers{list};
    TRcCalDescKX858 calDesc{1, 1};
    std::vector<std::string> journal;
    std::vector<std::unique_ptr<TestCalPart>> calParts;
    TRcCalPartList parts;
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
};

TEST_F(Kx858CalibratorOnInstrument, TheFirstChannelGivesTheImpedances)
{
    EXPECT_EQ(1, MakeCalibrator()->GetNbrImpedances());
    TestRcDescField(Desc(), "minFS1M", 13);
    TestRcDescField(Desc(), "maxFS1M", 20);
    board->GetDigChanDesc(0)->Initialize(Desc(), Desc(), board, 0, 1, -1);
    EXPECT_EQ(2, MakeCalibrator()->GetNbrImpedances());
    TestRcDescField(Desc(), "nbrDigChan", 0);
    EXPECT_EQ(0, MakeCalibrator()->GetNbrImpedances());
    TestRcDescField(Desc(), "nbrDigChan", 4);
}

TEST_F(Kx858CalibratorOnInstrument, AFullCalibrationRunsTheFullSequenceAndLeavesCalibrationMode)
{
    const TRcCalFlags flags(0, 0, 0, nullptr);
    const auto calibrator = MakeCalibrator(2, true);
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    EXPECT_EQ(0, calibrator->CalibrateFull("7", flags, 25.0, status).GetCode());
    EXPECT_EQ(TRcCalStatus::CalSucceed, status.Get());
    EXPECT_FALSE(conf->isCalibrationConfig);

    const TRcCalSeqKX858Full sequence("7", 1, 1, 2, true, *measures, board->GetBoardDesc(), Desc(), calDesc,
                                      parts);
    std::vector<std::string> expected;
    int32_t step = 0;
    for (const TRcCalSeq::Step& entry : sequence.GetSteps()) {
        if (parts.Get(entry.first) != nullptr)
            expected.push_back("calibrate " + std::to_string(entry.first) + " step " + std::to_string(step));
        ++step;
    }
    EXPECT_EQ(expected, Calibrations());
    ASSERT_GT(expected.size(), 10u);
    EXPECT_EQ("calibrate 31 step 0", expected[0]);
    EXPECT_EQ("calibrate 32 step 1", expected[1]);
    EXPECT_EQ("calibrate 7 step 2", expected[2]);
}

TEST_F(Kx858CalibratorOnInstrument, APendingCancelLeavesTheBoardAndTheStatusAlone)
{
    const TRcCalFlags flags(0, 0, 0, nullptr);
    const auto calibrator = MakeCalibrator();
    progress.Start();
    progress.Cancel();
    conf->isCalibrationConfig = true;
    using Calibration =
        DDrStatus (TRcCalibratorLikeKX858::*)(const char*, const TRcCalFlags&, double, TRcCalStatus&);
    for (const Calibration calibrate :
         {&TRcCalibratorLikeKX858::CalibrateFull, &TRcCalibratorLikeKX858::CalibrateLUV}) {
        TRcCalStatus status(TRcCalStatus::CalSkipped);
        EXPECT_EQ(MORVANE_ERROR_OPERATION_CANCELLED,
                  ((*calibrator).*calibrate)("7", flags, 25.0, status).GetCode());
        EXPECT_EQ(TRcCalStatus::CalSkipped, status.Get());
    }
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(conf->isCalibrationConfig);
}

TEST_F(Kx858CalibratorOnInstrument, AnExternalClockTheMeasuresRefuseIsNotCalibrated)
{
    const TRcCalFlags flags(2, 0, 0, nullptr);
    const auto calibrator = MakeCalibrator();
    TRcTbSetup& userTb = *instrument->GetSetupP(TRcInstr::SetupUser)->GetTbSetup();
    const double fastest = measures->GetTimeBaseSetup()->GetMaxExtInputFreq();
    ASSERT_GT(fastest, 0.0);
    userTb.SetExtCkFrequencies(fastest, fastest);
    userTb.Update(false);
    TRcCalStatus fast(TRcCalStatus::CalSucceed);
    EXPECT_EQ(0, calibrator->CalibrateFast("7", flags, 25.0, fast, true).GetCode());
    // Two TDC steps, then the channels' steps.
    const std::vector<std::string> calls = Calibrations();
    ASSERT_GT(calls.size(), 2u);
    EXPECT_EQ("calibrate 0 step 0", calls[0]);
    EXPECT_EQ("calibrate 0 step 1", calls[1]);
    EXPECT_FALSE(conf->isCalibrationConfig);

    // Measures bound to no instrument have no user's clock to take.
    TRcCalibratorMeasuresChar unbound(board, board->GetBoardDesc());
    TRcCalibratorLikeKX858 refusing(unbound, parts, timers, calDesc, 0, false, board, list, Desc(), log,
                                    board->GetIniFile(), progress);
    journal.clear();
    const TRcCalStatus refused = refusing.CalibrateFastChanExtCk("7", flags);
    EXPECT_EQ(TRcCalStatus::CalCouldNotCalibrate, refused.Get());
    EXPECT_EQ(MORVANE_ERROR_COULD_NOT_CALIBRATE, refused.GetDDrStatus().GetCode());
    EXPECT_TRUE(Calibrations().empty());
}

TEST_F(Kx858CalibratorOnInstrument, AFastCalibrationOnTheInternalClockRunsTheFastSequence)
{
    const TRcCalFlags flags(4, 1, 0, board->GetDigChanDesc(0));
    const auto calibrator = MakeCalibrator();
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    calParts[1]->verdict = TRcCalStatus::CalFailed;
    EXPECT_EQ(MORVANE_ERROR_CALIBRATION_FAILED,
              calibrator->CalibrateFast("7", flags, 25.0, status, false).GetCode());
    EXPECT_EQ(TRcCalStatus::CalFailed, status.Get());
    EXPECT_FALSE(conf->isCalibrationConfig);
    // The TDC first, a delay pass before the gains, the channel's trigger
    // last.
    const std::vector<std::string> calls = Calibrations();
    ASSERT_GT(calls.size(), 3u);
    EXPECT_EQ("calibrate 0 step 0", calls[0]);
    EXPECT_EQ(0u, calls[1].rfind("calibrate 5 ", 0)) << calls[1];
    EXPECT_EQ(0u, calls.back().rfind("calibrate 17 ", 0)) << calls.back();
}

std::unique_ptr<TRcCalSeqKX858> Kx858GeneratorSequence(const char* serial, const TRcCalPartList& parts)
{
    auto sequence = std::make_unique<TRcCalSeqKX858>(serial, parts);
    sequence->AddGEn();
    sequence->AddDDR(1);
    return sequence;
}

TEST_F(Kx858CalibratorOnInstrument, AGeneratorOnlyCalibrationByModel)
{
    const TRcCalFlags flags(0, 0, 0, nullptr);
    struct Case
    {
        uint32_t model;
        bool factory;
        int32_t code;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {78, false, 0, {"calibrate 31 step 0", "calibrate 32 step 1"}},
        {79, true, 0, {"calibrate 31 step 0", "calibrate 32 step 1"}},
        {81, false, 0, {"calibrate 31 step 0", "calibrate 32 step 1"}},
        {80, false, MORVANE_ERROR_NOT_SUPPORTED, {}},
        {82, true, 0, {"calibrate 7 step 0", "calibrate 31 step 1"}},
    };
    for (const Case& c : cases) {
        TestRcDescField(Desc(), "modelId", c.model);
        ASSERT_EQ(c.model, static_cast<uint32_t>(Desc().GetModelId()));
        TRcCalibratorLikeKX858::SetGEnCalSeqFactory(c.factory ? &Kx858GeneratorSequence : nullptr);
        journal.clear();
        // A pending cancel is not looked at.
        progress.Start();
        progress.Cancel();
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        EXPECT_EQ(c.code, MakeCalibrator()->CalibrateGEnOnly("7", flags, 25.0, status).GetCode()) << c.model;
        EXPECT_EQ(c.calls, Calibrations()) << c.model;
        EXPECT_FALSE(conf->isCalibrationConfig) << c.model;
        progress.End();
    }
}

} // namespace calibrator_kx858_test
