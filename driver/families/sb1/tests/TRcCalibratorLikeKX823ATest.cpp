#include <gtest/gtest.h>

#include "DDrCalProgress.h"
#include "TestKX823CalInstrument.h"
#include "TRcCalDescKX823A.h"
#include "TRcCalFlags.h"
#include "TRcCalPartList.h"
#include "TRcCalSeqKX823Full.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorLikeKX823A.h"
#include "TRcChanDesc.h"
#include "TRcInstrSetup.h"
#include "TRcTbSetup.h"
#include "TestCalPart.h"
#include "TestRcDescField.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace calibrator_kx823_test {

// A calibrator of the instrument's board over parts that journal their
// calls, with the description of calibration type 0 and its lists built.
class CalibratorOnInstrument : public TestKX823CalInstrument
{
protected:
    void SetUp() override
    {
        TestKX823CalInstrument::SetUp();
        if (board == nullptr)
            return;
        for (const TRcCal::Id id : {TRcCal::IdFEN863_BaseBoard_CalTDC, TRcCal::IdFEN863_BaseBoard_CalResync,
                                    TRcCal::IdBoard_CalAdcGainOffset, TRcCal::IdBoard_CalDelay,
                                    TRcCal::IdBoard_CalSampEfficiency, TRcCal::IdTrigger_CalTrigger}) {
            calParts.push_back(std::make_unique<TestCalPart>(id, journal));
            parts.Add(calParts.back().get());
        }
        conf->values.delayCase = 1;
        calDesc.BuildCalFrequecyLists(*measures, board->GetBoardDesc());
        ASSERT_FALSE(calDesc.GetCalibrationFrequencies(0, TRcCalDescA::FreqGainOffsetResync).empty());
        journal.clear();
    }

    std::unique_ptr<TRcCalibratorLikeKX823A> MakeCalibrator()
    {
        return std::make_unique<TRcCalibratorLikeKX823A>(*measures, parts, timers, calDesc, false, board,
                                                         list, Desc(), log, board->GetIniFile(), progress);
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
    TRcCalDescKX823A calDesc{0};
    std::vector<std::string> journal;
    std::vector<std::unique_ptr<TestCalPart>> calParts;
    TRcCalPartList parts;
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
};

TEST_F(CalibratorOnInstrument, TheFirstChannelGivesTheInputsAndImpedances)
{
    struct Case
    {
        const char* field;
        uint32_t value;
        int32_t inputs;
        int32_t impedances;
    };
    // The test family's front end: one input, no 1 MOhm full scales.
    const Case cases[] = {
        {nullptr, 0, 1, 1}, {"dualIn", 1, 2, 1}, {"maxFS1M", 20, 1, 2}, {"nbrDigChan", 0, 0, 0}};
    TestRcDescField(Desc(), "minFS1M", 13);
    for (const Case& c : cases) {
        TRcChanDesc& channel0 = *board->GetDigChanDesc(0);
        if (c.field != nullptr)
            TestRcDescField(Desc(), c.field, c.value);
        channel0.Initialize(Desc(), Desc(), board, 0, 1, -1);
        const auto calibrator = MakeCalibrator();
        EXPECT_EQ(c.inputs, calibrator->GetNbrInputs()) << (c.field != nullptr ? c.field : "");
        EXPECT_EQ(c.impedances, calibrator->GetNbrImpedances()) << (c.field != nullptr ? c.field : "");
        if (c.field != nullptr)
            TestRcDescField(Desc(), c.field, c.field == std::string("nbrDigChan") ? 4 : 0);
    }
}

TEST_F(CalibratorOnInstrument, AFullCalibrationRunsTheFullSequenceAndLeavesCalibrationMode)
{
    const TRcCalFlags flags(0, 0, 0, nullptr);
    const auto calibrator = MakeCalibrator();
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    EXPECT_EQ(0, calibrator->CalibrateFull("7", flags, 25.0, status).GetCode());
    EXPECT_EQ(TRcCalStatus::CalSucceed, status.Get());
    EXPECT_FALSE(conf->isCalibrationConfig);

    const TRcCalSeqKX823Full sequence("7", 1, 1, false, *measures, board->GetBoardDesc(), calDesc, parts);
    std::vector<std::string> expected;
    int32_t step = 0;
    for (const TRcCalSeq::Step& entry : sequence.GetSteps()) {
        if (parts.Get(entry.first) != nullptr)
            expected.push_back("calibrate " + std::to_string(entry.first) + " step " + std::to_string(step));
        ++step;
    }
    EXPECT_EQ(expected, Calibrations());
    EXPECT_GT(expected.size(), 10u);
}

TEST_F(CalibratorOnInstrument, APendingCancelLeavesTheBoardAndTheStatusAlone)
{
    const TRcCalFlags flags(0, 0, 0, nullptr);
    const auto calibrator = MakeCalibrator();
    progress.Start();
    progress.Cancel();
    conf->isCalibrationConfig = true;
    using Calibration =
        DDrStatus (TRcCalibratorLikeKX823A::*)(const char*, const TRcCalFlags&, double, TRcCalStatus&);
    for (const Calibration calibrate :
         {&TRcCalibratorLikeKX823A::CalibrateFull, &TRcCalibratorLikeKX823A::CalibrateLUV}) {
        TRcCalStatus status(TRcCalStatus::CalSkipped);
        EXPECT_EQ(MORVANE_ERROR_OPERATION_CANCELLED,
                  ((*calibrator).*calibrate)("7", flags, 25.0, status).GetCode());
        EXPECT_EQ(TRcCalStatus::CalSkipped, status.Get());
    }
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(conf->isCalibrationConfig);
}

TEST_F(CalibratorOnInstrument, AnExternalClockTooSlowIsNotCalibrated)
{
    const TRcCalFlags flags(2, 0, 0, nullptr);
    const auto calibrator = MakeCalibrator();
    TRcTbSetup& userTb = *instrument->GetSetupP(TRcInstr::SetupUser)->GetTbSetup();
    const double fastest = measures->GetTimeBaseSetup()->GetMaxExtInputFreq();
    ASSERT_GT(fastest, 0.0);

    // Below 40 % of the fastest external clock nothing runs.
    userTb.SetExtCkFrequencies(0.3 * fastest, 0.3 * fastest);
    userTb.Update(false);
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    EXPECT_EQ(MORVANE_ERROR_COULD_NOT_CALIBRATE,
              calibrator->CalibrateFast("7", flags, 25.0, status, true).GetCode());
    EXPECT_EQ(TRcCalStatus::CalCouldNotCalibrate, status.Get());
    EXPECT_TRUE(Calibrations().empty());
    EXPECT_FALSE(conf->isCalibrationConfig);

    userTb.SetExtCkFrequencies(fastest, fastest);
    userTb.Update(false);
    journal.clear();
    TRcCalStatus fast(TRcCalStatus::CalSucceed);
    EXPECT_EQ(0, calibrator->CalibrateFast("7", flags, 25.0, fast, true).GetCode());
    EXPECT_EQ((std::vector<std::string>{"calibrate 1 step 0", "calibrate 0 step 1", "calibrate 1 step 2"}),
              Calibrations());
}

TEST_F(CalibratorOnInstrument, AFastCalibrationOnTheInternalClockRunsTheFastSequence)
{
    const TRcCalFlags flags(4, 1, 0, board->GetDigChanDesc(0));
    const auto calibrator = MakeCalibrator();
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    calParts[2]->verdict = TRcCalStatus::CalFailed;
    EXPECT_EQ(MORVANE_ERROR_CALIBRATION_FAILED,
              calibrator->CalibrateFast("7", flags, 25.0, status, false).GetCode());
    EXPECT_EQ(TRcCalStatus::CalFailed, status.Get());
    EXPECT_FALSE(conf->isCalibrationConfig);
    // The TDC's resynchronisation first, the channel's trigger last.
    const std::vector<std::string> calls = Calibrations();
    ASSERT_GT(calls.size(), 2u);
    EXPECT_EQ("calibrate 1 step 0", calls.front());
    EXPECT_EQ(0u, calls.back().rfind("calibrate 17 ", 0)) << calls.back();
}

} // namespace calibrator_kx823_test
