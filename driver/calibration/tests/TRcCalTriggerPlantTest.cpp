#include <gtest/gtest.h>

#include "CalibrationTestInstrument.h"
#include "DDrChanSetupA.h"
#include "HW_RegisterA.h"
#include "MvCalControls.h"
#include "TRcBoardConfA.h"
#include "TRcBoard.h"
#include "DDrCalProgress.h"
#include "FailingAllocationsScope.h"
#include "TRcCalExtTrigIndex.h"
#include "TRcCalExtTrigMap.h"
#include "TRcCalFlags.h"
#include "TRcCalIntTrigIndex.h"
#include "TRcCalIntTrigMap.h"
#include "TRcCalPartList.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorMeasuresChar.h"
#include "TRcCalibratorTrigger.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlA.h"
#include "TRcChannelSetup.h"
#include "TRcInstr.h"
#include "TRcTbSetup.h"
#include "TRcTriggerCntrlA.h"
#include "TRcTriggerSetup.h"
#include "TRcTriggerSource.h"
#include "TestKX823Board.h"
#include "TestKX823Desc.h"
#include "TestCalDesc.h"
#include "TestLogLines.h"
#include "TestTriggerPlant.h"
#include "TestFailingDeviceSim.h"
#include "TestTriggerSimBoard.h"
#include "UTlAttrList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <ostream>
#include <string>

namespace cal_trigger_plant_test {

constexpr MvFixedFS OneVolt = 22;
constexpr MvFixedFS FiveVolts = 27;
constexpr int32_t Verbose = 0x2;
constexpr int32_t SecondComparatorSlope = 3;

// A simulated "KX823" of the test family whose board has a trigger
// comparator behind its registers, with the calibration service bound to
// it. The comparator reads the calibration setup of the channel under test:
// its offset and full scale, and its trigger source's coupling and slope.
class TriggerPlantRig : public ::testing::Test
{
protected:
    TriggerPlantRig() = default;
    // The module simulated by a board of the maker's, one with the
    // comparator.
    explicit TriggerPlantRig(DDrDeviceSim::Maker simBoardMaker) : rig(simBoardMaker) {}

    void SetUp() override
    {
        ASSERT_TRUE(rig.IsOpen());
        simBoard = dynamic_cast<TestTriggerSimBoard*>(&rig.board->GetDevice());
        ASSERT_NE(simBoard, nullptr);
        service = std::make_unique<TRcCalibratorMeasuresChar>(rig.board, rig.board->GetBoardDesc());
        service->SetInstrP(rig.instrument, 1.0);
        service->SetReadyForCal();
        simBoard->plant = &plant;
        rig.board->acqRunningPlant = [this] { return plant.Running(); };
        // The simulated engine then asks the board at every poll.
        rig.instrument->GetSimTrigRateAttr().Set(std::numeric_limits<double>::infinity(),
                                                 UTlAttrA::Consistency::SetOnly);
        ASSERT_NE(UserChannel(1), nullptr);
        Use(*UserChannel(1));
    }
    void TearDown() override
    {
        if (simBoard != nullptr) {
            simBoard->plant = nullptr;
        }
    }

    // The external trigger input is -1.
    const TRcChanDesc* UserChannel(int32_t user) const
    {
        for (int32_t index = -1; index < 8; ++index) {
            const TRcChanDesc* chanDesc = rig.board->GetDigChanDesc(index);
            if (chanDesc != nullptr && chanDesc->GetUserChanNbr() == user) {
                return chanDesc;
            }
        }
        return nullptr;
    }

    void Use(const TRcChanDesc& chanDesc)
    {
        channel = &chanDesc;
        TRcBoard& board = *rig.board;
        plant.jibLevelsAddress =
            chanDesc.GetUserChanNbr() >= 0
                ? static_cast<uint32_t>(
                      board.GetChannelCntrl(chanDesc.GetIntChanNbr())->SetRawTrigLevel(255, 0)->GetAddress())
                : 0;
        plant.thresholdAddress =
            static_cast<uint32_t>(board.GetTrigCntrl()->SetRawTrigLevel(255, 0)->GetAddress());
        plant.setting = [this] {
            TestTriggerPlant::Setting now;
            if (const TRcChannelSetup* setup = channel->GetDigSetupCalP()) {
                now.offsetVolts = setup->GetOffset();
                now.fullScaleVolts =
                    DDrChanSetupA::ConvertFullScaleToVolts(setup->GetFullScale(UTlVar::Status::Coherent));
            }
            const TRcTriggerSource* source = Source();
            now.ac = source->GetCoupling() == 2;
            now.negativeSlope = source->GetTrigSlope() == 1;
            now.secondComparator = source->GetTrigSlope() == SecondComparatorSlope;
            return now;
        };
    }

    TRcTriggerSource* Source() const { return service->GetTriggerSetup()->GetSetupOfTrigSource(*channel); }

    // Cancels the calibration once the plant has taken `writes` level
    // writes.
    void CancelAfter(int32_t writes)
    {
        rig.instrument->GetCalProgress().Start();
        plant.afterWrite = [this, writes](int32_t done) {
            if (done == writes) {
                rig.instrument->MvDrv_calibrateCancel();
            }
        };
    }

    bool Logged(const std::string& text) const
    {
        return std::any_of(log.lines.begin(), log.lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    TRcCalStatus RunJib368(TRcCalibratorTrigger& calibrator, int32_t comparator, MvFixedFS fullScale,
                           int32_t flagBits = 0)
    {
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        calibrator.CalibrateTriggerJIB368(*channel, comparator, 0, fullScale, service.get(), log,
                                          TRcCalFlags{0, 0, flagBits, nullptr}, status);
        return status;
    }

    TRcCalStatus RunStandard(TRcCalibratorTrigger& calibrator)
    {
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        calibrator.CalibrateTrigger(*channel, OneVolt, service.get(), log, flags, status);
        return status;
    }

    CalibrationTestInstrument rig{&TestTriggerSimBoard::Make};
    TestTriggerSimBoard* simBoard = nullptr;
    std::unique_ptr<TRcCalibratorMeasuresChar> service;
    const TRcChanDesc* channel = nullptr;
    TestTriggerPlant plant;
    TestLogLines log;
    TRcCalFlags flags{0, 0, 0, nullptr};
};

// The comparator's closed form at 0 V: it toggles at L = origin - H / 2 on
// the positive slope and at L + H on the negative one; the hysteresis kept
// is H - 1, so the origins are round((2L + H - (H - 1)) / 2) = L + 1 and
// L + 1 + H - 1. At -30 % and +30 % of the full scale the input moves by
// round(30 g) codes, which gives the gain back in whole codes; the AC
// coupling shifts both toggles by s, half of which (2s - 1, halved toward
// zero) is the correction.
TEST_F(TriggerPlantRig, TheJib368MethodFindsThePlantsOriginsGainHysteresisAndACShift)
{
    struct Case
    {
        const char* what;
        int32_t comparator;
        int32_t origin;
        int32_t hysteresis;
        double codesPerPercent;
        int32_t acShift;
    };
    const Case cases[] = {
        {"comparator 0", 0, 128, 10, 2.0, 6},
        {"comparator 1, negative AC shift", 1, 120, 8, 1.75, -4},
        {"narrow hysteresis", 0, 140, 6, 2.25, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plant.origin = c.origin;
        plant.hysteresis = c.hysteresis;
        plant.codesPerPercent = c.codesPerPercent;
        plant.acShift = c.acShift;
        TRcCalibratorTrigger calibrator(nullptr, 1);
        const TRcCalStatus status = RunJib368(calibrator, c.comparator, OneVolt);
        const int32_t lower = c.origin - c.hysteresis / 2;
        const int32_t swing = static_cast<int32_t>(std::lround(30.0 * c.codesPerPercent));
        EXPECT_EQ(status.Get(), TRcCalStatus::CalSucceed);
        EXPECT_EQ(calibrator.GetStatus().Get(), TRcCalStatus::CalSucceed);
        EXPECT_EQ(calibrator.GetOriginPos(), lower + 1);
        EXPECT_EQ(calibrator.GetOriginNeg(), lower + c.hysteresis);
        EXPECT_DOUBLE_EQ(calibrator.GetGain(), 2 * swing / 60.0);
        EXPECT_EQ(calibrator.GetOffsetAC(), (2 * c.acShift - 1) / 2);
    }
}

TEST_F(TriggerPlantRig, TheJib368MethodMeasuresTheGainOfInputChannelsAndOfTheExternalInputAtFiveVolts)
{
    struct Case
    {
        const char* what;
        int32_t user;
        MvFixedFS fullScale;
        double gain;
    };
    // 2.25 codes per percent: 68 codes for 30 %, a gain of 136 / 60. The
    // external input's gain, not measured below 5 V, is 2 codes per percent,
    // stored per volt.
    const Case cases[] = {
        {"channel 1 at 1 V", 1, OneVolt, 136 / 60.0},
        {"channel 1 at 5 V", 1, FiveVolts, 136 / 60.0},
        {"external input at 1 V", -1, OneVolt, 2.0 * 100.0},
    };
    plant.codesPerPercent = 2.25;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(*UserChannel(c.user));
        log.lines.clear();
        TRcCalibratorTrigger calibrator(nullptr, 1);
        RunJib368(calibrator, 0, c.fullScale, Verbose);
        EXPECT_DOUBLE_EQ(calibrator.GetGain(), c.gain);
        EXPECT_EQ(Logged("SKIPPED Measure gain."), c.user < 0 && c.fullScale != FiveVolts);
    }
}

// A value out of its bounds fails the verdict and is stored; the bounds
// themselves belong to the good range: origins of exactly 88 and 168, a
// gain of exactly 1.5 or 2.5 (45 and 75 codes for 30 %, 90 / 60 and
// 150 / 60) and a kept hysteresis of exactly 4 or 24 calibrate cleanly.
TEST_F(TriggerPlantRig, AJib368ValueOutOfItsBoundsFailsTheVerdictButIsStored)
{
    struct Case
    {
        const char* what;
        int32_t origin;
        int32_t hysteresis;
        double codesPerPercent;
        // Null for a value on its bound, which passes.
        const char* message;
    };
    const Case cases[] = {
        {"origin above 168", 175, 10, 2.0, "Offset Pos level out-of-bounds, value: 170[LSB]"},
        {"origin below 88", 90, 10, 2.0, "Offset Pos level out-of-bounds, value: 85[LSB]"},
        {"gain above 2.5", 128, 10, 2.6, "Gain out-of-bounds, range: 2.6[-] (must be between 1.5 and 2.5)"},
        {"hysteresis below 4", 128, 4, 2.0,
         "Hysteresis out-of-bounds, range: 3[LSB] (must be between 4.0 and 24.0)"},
        {"hysteresis above 24", 128, 26, 2.0, "Hysteresis out-of-bounds, range: 25[LSB]"},
        {"origin 88", 92, 10, 2.0, nullptr},
        {"origin 168", 163, 10, 2.0, nullptr},
        {"gain 1.5", 128, 10, 1.5, nullptr},
        {"gain 2.5", 128, 10, 2.5, nullptr},
        {"hysteresis 4", 128, 5, 2.0, nullptr},
        {"hysteresis 24", 128, 25, 2.0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plant.origin = c.origin;
        plant.hysteresis = c.hysteresis;
        plant.codesPerPercent = c.codesPerPercent;
        log.lines.clear();
        TRcCalibratorTrigger calibrator(nullptr, 1);
        const TRcCalStatus status = RunJib368(calibrator, 0, OneVolt);
        if (c.message == nullptr) {
            EXPECT_EQ(status.Get(), TRcCalStatus::CalSucceed);
            EXPECT_EQ(calibrator.GetStatus().Get(), TRcCalStatus::CalSucceed);
            EXPECT_FALSE(Logged("out-of-bounds"));
            EXPECT_DOUBLE_EQ(calibrator.GetGain(), 2 * std::lround(30.0 * c.codesPerPercent) / 60.0);
            continue;
        }
        EXPECT_EQ(status.Get(), TRcCalStatus::CalFailed);
        EXPECT_EQ(calibrator.GetStatus().Get(), TRcCalStatus::CalFailed);
        EXPECT_EQ(calibrator.GetIterationsNbr(), 0);
        EXPECT_TRUE(Logged(c.message));
        EXPECT_EQ(calibrator.GetOriginPos(), c.origin - c.hysteresis / 2 + 1);
    }
}

// The first search's positive slope finds no toggle while the comparator
// does not answer: its retry then finds it (a warning), or does not either
// (a failure, the level falling back to the middle of the scan, 128).
TEST_F(TriggerPlantRig, AJib368RetryThatWarnsOrFailsStaysInTheVerdictAndTheListing)
{
    struct Case
    {
        const char* what;
        int32_t deafReads;
        TRcCalStatus::MvCalStatus verdict;
        const char* message;
        int32_t originPos;
    };
    // One scan reads the comparator after each of its 129 levels, 192 down
    // to 64.
    const Case cases[] = {
        {"retry found", 129, TRcCalStatus::CalWarningSuccess,
         "Warning TriggerJIB368 calibration retry, Measure offset pos slope", 124},
        {"retry failed", 258, TRcCalStatus::CalFailed,
         "FAILED TriggerJIB368 calibration, Measure offset pos slope", (128 + 133 - 9 + 1) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plant.deafReads = c.deafReads;
        log.lines.clear();
        TRcCalibratorTrigger calibrator(nullptr, 1);
        const TRcCalStatus status = RunJib368(calibrator, 0, OneVolt);
        EXPECT_EQ(status.Get(), c.verdict);
        EXPECT_EQ(calibrator.GetStatus().Get(), c.verdict);
        EXPECT_TRUE(Logged(c.message));
        EXPECT_EQ(calibrator.GetOriginPos(), c.originPos);
        std::string lines;
        calibrator.GetCSVInfo("", 1, 0, lines);
        EXPECT_NE(lines.find(std::string(",") + calibrator.GetStatusString() + ","), std::string::npos);
        EXPECT_EQ(lines.find("Succeed"), std::string::npos);
    }
    EXPECT_TRUE(Logged("\t\ttrigger did not toggle between the trigger level 191 and 65.\n"));
}

TEST_F(TriggerPlantRig, TheHysteresisIsSearchedAroundFiveCentresAcrossTheFullScale)
{
    TRcCalibratorTrigger calibrator(nullptr, 1);
    RunJib368(calibrator, 0, OneVolt, Verbose);
    // Centres 43, 86, 128, 170, 213 at offsets of -0.4 .. 0.4 of 1 V; the
    // positive slope scans from centre + 64 down 128 codes, within 0..255.
    const char* const scans[] = {
        "Measure hysteresys pos slope, Offset: -0.40, Try to toggle from: 107, to: 0 ->",
        "Measure hysteresys pos slope, Offset: -0.20, Try to toggle from: 150, to: 22 ->",
        "Measure hysteresys pos slope, Offset: 0.00, Try to toggle from: 192, to: 64 ->",
        "Measure hysteresys pos slope, Offset: 0.20, Try to toggle from: 234, to: 106 ->",
        "Measure hysteresys pos slope, Offset: 0.40, Try to toggle from: 255, to: 149 ->",
        "Measure hysteresys neg slope, Offset: 0.40, Try to toggle from: 149, to: 255 ->",
    };
    for (const char* scan : scans) {
        EXPECT_TRUE(Logged(scan)) << scan;
    }
}

TEST_F(TriggerPlantRig, AJib368ScanPastTheLastLevelReadsOnlyTheLevelsUpTo255)
{
    plant.origin = 235;
    TRcCalibratorTrigger calibrator(nullptr, 1);
    int32_t level = 0;
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    const int32_t before = plant.statusReads;
    EXPECT_TRUE(calibrator.FindTrigLevelJIB368(TRcCalibratorTrigger::MeasOffset, "neg slope", "", "",
                                               *channel, 200, 1, 128, 0, service.get(), log, true, status,
                                               true, &level));
    EXPECT_EQ(plant.statusReads - before, 56);
    EXPECT_EQ(level, 235 - 5 + 10);
    EXPECT_TRUE(Logged("Try to toggle from: 200, to: 255 -> Found: 240"));
}

// The comparator's module, refusing the request a test names.
class RefusingTriggerPlantRig : public TriggerPlantRig
{
protected:
    RefusingTriggerPlantRig() : TriggerPlantRig(&TestFailingDeviceSim<TestTriggerSimBoard>::Make) {}

    void TearDown() override
    {
        TestFailingDeviceRequests::requestsToFail = 0;
        TestFailingDeviceRequests::requestCounted.clear();
        TestFailingDeviceRequests::requests.clear();
        TriggerPlantRig::TearDown();
    }
};

// A batch the module refused read no comparator state: its words, left at
// zero, read as a comparator that never toggled. A scan of all its 128
// levels then finds nothing and tries again; a scan clamped at an end of the
// codes is shorter, and its last level would pass for a toggle the module
// never gave. It tries again too, and finds what an answered batch finds.
TEST_F(RefusingTriggerPlantRig, AJib368ScanClampedAtAnEndOfTheCodesWhoseBatchWasRefusedTriesAgain)
{
    struct Case
    {
        const char* what;
        const char* slope;
        int32_t comparator;
        int32_t first;
        int32_t step;
        int32_t last;
        int32_t origin;
        int32_t toggle;
    };
    // 64 above the highest hysteresis centre, 213, and 64 below the lowest,
    // 43; the plant toggles 5 below and 5 above its origin.
    const Case cases[] = {
        {"positive slope from 255 down to 149", "pos slope", 0, 277, -1, 149, 235, 230},
        {"negative slope of comparator 1 from 0 up to 107", "neg slope", 1, -21, 1, 107, 40, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plant.origin = c.origin;
        TRcCalibratorTrigger calibrator(nullptr, 1);
        const auto search = [&](int32_t& level) {
            TRcCalStatus status(TRcCalStatus::CalSucceed);
            return calibrator.FindTrigLevelJIB368(TRcCalibratorTrigger::MeasOffset, c.slope, "", "", *channel,
                                                  c.first, c.step, 128, c.comparator, service.get(), log,
                                                  false, status, true, &level);
        };
        TestFailingDeviceRequests::requests.clear();
        int32_t answered = 0;
        ASSERT_TRUE(search(answered));
        EXPECT_EQ(answered, c.toggle);
        // The batch: a wait, then a level write and a status read for each
        // level, the reads counted apart.
        const auto levels = static_cast<uint32_t>(std::abs(c.last - std::clamp(c.first, 0, 255)) + 1);
        const auto& made = TestFailingDeviceRequests::requests;
        const auto batch =
            std::find_if(made.begin(), made.end(), [levels](const std::vector<uint32_t>& words) {
                return words.size() >= 2 && words[0] == 2 * levels + 1 && words[1] == levels;
            });
        ASSERT_NE(batch, made.end());
        TestFailingDeviceRequests::requestCounted = *batch;
        TestFailingDeviceRequests::requestsToFail = 1;
        int32_t level = 0;
        EXPECT_TRUE(search(level));
        EXPECT_EQ(TestFailingDeviceRequests::requestsToFail, 0) << "the batch was never made";
        EXPECT_EQ(level, c.toggle);
        TestFailingDeviceRequests::requestCounted.clear();
    }
}

TEST_F(TriggerPlantRig, ACancelledJib368RunKeepsTheValuesAndPutsTheSettingsBack)
{
    TRcCalibratorTrigger calibrator(nullptr, 1);
    TRcTbSetup& timeBase = *service->GetTimeBaseSetup();
    const int32_t samples = timeBase.GetMemSamples(UTlVar::Status::Requested);
    const TRcTriggerSource& source = *Source();
    const int32_t slope = source.GetTrigSlope();
    const int32_t coupling = source.GetCoupling();
    const int32_t hysteresis = source.GetTrigHysteresis();
    // In the hysteresis searches, after the offset and gain ones.
    CancelAfter(6 * 129 + 40);
    const TRcCalStatus status = RunJib368(calibrator, 1, OneVolt);
    EXPECT_EQ(status.Get(), TRcCalStatus::CalCancelled);
    EXPECT_EQ(calibrator.GetOriginPos(), 128);
    EXPECT_EQ(calibrator.GetOriginNeg(), 128);
    EXPECT_DOUBLE_EQ(calibrator.GetGain(), 1.75);
    EXPECT_EQ(timeBase.GetMemSamples(UTlVar::Status::Requested), samples);
    EXPECT_DOUBLE_EQ(channel->GetDigSetupCalP()->GetOffset(), 0.0);
    EXPECT_EQ(source.GetTrigSlope(), slope);
    EXPECT_EQ(source.GetCoupling(), coupling);
    EXPECT_EQ(source.GetTrigHysteresis(), hysteresis);
}

// The standard method finds the toggles themselves: L on the positive
// slope, L + H on the negative one, and a gain from the middles of the two
// offsets' toggles, round(30 g) codes each side.
TEST_F(TriggerPlantRig, TheStandardMethodStopsAtThePlantsTogglesAndFailsWhenTheFirstLevelTriggers)
{
    struct Case
    {
        const char* what;
        int32_t origin;
        TRcCalStatus::MvCalStatus verdict;
        int32_t pos;
        int32_t neg;
    };
    const Case cases[] = {
        {"toggles found", 128, TRcCalStatus::CalSucceed, 123, 133},
        // The positive search starts at 192, already below the toggle 195.
        {"first level triggers", 200, TRcCalStatus::CalFailed, 192, 205},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plant.origin = c.origin;
        log.lines.clear();
        TRcCalibratorTrigger calibrator(nullptr, 1);
        const TRcCalStatus status = RunStandard(calibrator);
        EXPECT_EQ(status.Get(), c.verdict);
        EXPECT_EQ(calibrator.GetStatus().Get(), c.verdict);
        EXPECT_EQ(calibrator.GetIterationsNbr(), -1);
        EXPECT_EQ(calibrator.GetOriginPos(), c.pos);
        EXPECT_EQ(calibrator.GetOriginNeg(), c.neg);
        EXPECT_EQ(calibrator.GetOffsetAC(), 0);
        EXPECT_EQ(Logged("FAILED Trigger channel 1, offset positive slope calibration  (-1 mean external). "
                         "Level out of bounds.\n"),
                  c.verdict == TRcCalStatus::CalFailed);
    }
    TRcCalibratorTrigger calibrator(nullptr, 1);
    plant.origin = 128;
    RunStandard(calibrator);
    EXPECT_DOUBLE_EQ(calibrator.GetGain(), 120 / 60.0);
}

TEST_F(TriggerPlantRig, AStandardSearchFromLevel0DownwardsHasNoStepAndFails)
{
    TRcCalibratorTrigger calibrator(nullptr, 1);
    // As the standard calibration starts its searches.
    calibrator.SetStatus(TRcCalStatus(TRcCalStatus::CalNotSupported), -1);
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    EXPECT_EQ(calibrator.FindTrigLevelStd("offset", "positive slope", *channel, 0, -1, 0, 0, service.get(),
                                          log, false, status),
              0);
    EXPECT_EQ(status.Get(), TRcCalStatus::CalFailed);
    EXPECT_TRUE(
        Logged("offset positive slope first level: 0, step size: -1, nb steps: 0, trigger toggle at: 0\n"));
}

// The search arms an acquisition that only a trigger ends, and the engine
// takes it as done at its start: a search that gives up with it still
// waiting stops it on the board, while one ended by the trigger has
// nothing left to stop.
TEST_F(TriggerPlantRig, AStandardSearchThatFindsNoToggleStopsTheAcquisitionItArmed)
{
    struct Case
    {
        const char* what;
        int32_t origin;
        int32_t first;
        TRcCalStatus::MvCalStatus verdict;
        int32_t stops;
    };
    const Case cases[] = {
        {"no step", 128, 0, TRcCalStatus::CalFailed, 1},
        // The lower toggle, -5, lies below every level of the scan.
        {"no toggle in the scan", 0, 100, TRcCalStatus::CalFailed, 1},
        {"toggle found", 128, 192, TRcCalStatus::CalSucceed, 0},
        {"first level triggers", 200, 192, TRcCalStatus::CalFailed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plant.origin = c.origin;
        TRcCalibratorTrigger calibrator(nullptr, 1);
        calibrator.SetStatus(TRcCalStatus(TRcCalStatus::CalNotSupported), -1);
        const int32_t before = rig.board->acqStops;
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        calibrator.FindTrigLevelStd("offset", "positive slope", *channel, c.first, -1, 0, 0, service.get(),
                                    log, false, status);
        EXPECT_EQ(status.Get(), c.verdict);
        EXPECT_EQ(rig.board->acqStops - before, c.stops);
    }
}

TEST_F(TriggerPlantRig, ACancelledStandardRunKeepsTheValuesOfBefore)
{
    TRcCalibratorTrigger calibrator(nullptr, 1);
    CancelAfter(100);
    const TRcCalStatus status = RunStandard(calibrator);
    EXPECT_EQ(status.Get(), TRcCalStatus::CalCancelled);
    EXPECT_EQ(calibrator.GetOriginPos(), 128);
    EXPECT_EQ(calibrator.GetOriginNeg(), 128);
    EXPECT_DOUBLE_EQ(calibrator.GetGain(), 1.75);
}

// The calibration service's setups outlive the calibration: a run that
// runs out of memory while it searches puts the time base and the trigger
// source back as a cancelled one does, or every later calibration would
// acquire ten samples on the levels it left. When memory does not come
// back, the put-back's own updates run out of it in turn: it still puts
// back what takes no memory to set, the time base and the offset.
TEST_F(TriggerPlantRig, ARunThatRunsOutOfMemoryPutsTheSettingsBack)
{
    struct Case
    {
        const char* method;
        bool jib368;
        int32_t writes;
    };
    const Case cases[] = {
        {"standard, first search", false, 3},
        {"standard, gain search", false, 100},
        {"JIB368, offset search", true, 3},
        {"JIB368, hysteresis search", true, 6 * 129 + 40},
    };
    TRcTbSetup& timeBase = *service->GetTimeBaseSetup();
    const int32_t samples = timeBase.GetMemSamples(UTlVar::Status::Requested);
    const double delay = timeBase.GetDelay(UTlVar::Status::Requested);
    TRcTriggerSource& source = *Source();
    const int32_t slope = source.GetTrigSlope();
    const int32_t coupling = source.GetCoupling();
    const int32_t hysteresis = source.GetTrigHysteresis();
    for (const bool memoryComesBack : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.method << (memoryComesBack ? "" : ", memory gone"));
            TRcCalibratorTrigger calibrator(nullptr, 1);
            bool armed = false;
            const int32_t before = plant.levelWrites;
            plant.afterWrite = [&](int32_t done) {
                if (done - before == c.writes) {
                    armed = true;
                    failing_allocations::allocationsUntilFailure = 1;
                }
            };
            {
                const failing_allocations::FailingAllocations disarmed(0, memoryComesBack);
                EXPECT_THROW(c.jib368 ? RunJib368(calibrator, 1, OneVolt) : RunStandard(calibrator),
                             std::bad_alloc);
            }
            plant.afterWrite = nullptr;
            ASSERT_TRUE(armed);
            EXPECT_EQ(timeBase.GetMemSamples(UTlVar::Status::Requested), samples);
            EXPECT_DOUBLE_EQ(timeBase.GetDelay(UTlVar::Status::Requested), delay);
            EXPECT_DOUBLE_EQ(channel->GetDigSetupCalP()->GetOffset(), 0.0);
            if (memoryComesBack) {
                EXPECT_EQ(source.GetTrigSlope(), slope);
                EXPECT_EQ(source.GetCoupling(), coupling);
                EXPECT_EQ(source.GetTrigHysteresis(), hysteresis);
            }
            source.SetTrigSlope(slope);
            source.SetCoupling(coupling);
            source.SetTrigHysteresis(hysteresis);
        }
    }
}

// What a trigger calibration changes on the service's setups for its
// searches, as their next update applies it.
struct TriggerSettings
{
    int32_t samples;
    double delay;
    int32_t trigClass;
    uint32_t pattern;
    int32_t slope;
    double level;
    int32_t coupling;
    int32_t hysteresis;
    bool operator==(const TriggerSettings&) const = default;
    friend void PrintTo(const TriggerSettings& s, std::ostream* out)
    {
        *out << "samples " << s.samples << ", delay " << s.delay << ", class " << s.trigClass << ", pattern "
             << s.pattern << ", slope " << s.slope << ", level " << s.level << ", coupling " << s.coupling
             << ", hysteresis " << s.hysteresis;
    }
};

// Wherever a run runs out of memory, memory coming back at once, the next
// update of the service's setups applies what they held before the run: the
// time base its samples and delay, the trigger its class, source, slope,
// level, coupling and hysteresis. That covers the keeping of the trigger
// settings, which allocates once the time base is switched, and each
// setting of the put-back, the source pattern's allocating.
TEST_F(TriggerPlantRig, ARunThatRunsOutOfMemoryAnywhereLeavesTheSettingsOfBefore)
{
    TRcTbSetup& timeBase = *service->GetTimeBaseSetup();
    const TRcTriggerSetup& trigSetup = *service->GetTriggerSetup();
    const TRcTriggerSource& source = *Source();
    const auto settings = [&] {
        return TriggerSettings{timeBase.GetMemSamples(UTlVar::Status::Requested),
                               timeBase.GetDelay(UTlVar::Status::Requested),
                               trigSetup.GetTrigClass(),
                               trigSetup.GetTrigSourcePattern(),
                               source.GetTrigSlope(),
                               source.GetTrigLevel(),
                               source.GetCoupling(),
                               source.GetTrigHysteresis()};
    };
    const TriggerSettings before = settings();
    for (const bool jib368 : {false, true}) {
        SCOPED_TRACE(jib368 ? "JIB368" : "standard");
        const long failures = failing_allocations::EachAllocationFailing(
            [&] {
                TRcCalibratorTrigger calibrator(nullptr, 1);
                jib368 ? RunJib368(calibrator, 1, OneVolt) : RunStandard(calibrator);
            },
            [&](long number) {
                SCOPED_TRACE(number);
                service->Update(false);
                EXPECT_EQ(settings(), before);
                EXPECT_DOUBLE_EQ(channel->GetDigSetupCalP()->GetOffset(), 0.0);
            });
        EXPECT_GT(failures, 0);
    }
}

// The JIB368 searches' flag is the board's: a run that runs out of memory
// while it searches takes it off as one that ends does, or every later
// acquisition would carry it.
TEST_F(TriggerPlantRig, AJib368RunThatRunsOutOfMemoryTakesItsFlagOff)
{
    const TRcBoardConfA& boardConf = *service->GetBoardConf();
    for (const int32_t writes : {3, 129 + 3, 6 * 129 + 40}) {
        SCOPED_TRACE(writes);
        TRcCalibratorTrigger calibrator(nullptr, 1);
        bool armed = false;
        const int32_t before = plant.levelWrites;
        plant.afterWrite = [&](int32_t done) {
            if (done - before == writes) {
                armed = true;
                failing_allocations::allocationsUntilFailure = 1;
            }
        };
        {
            const failing_allocations::FailingAllocations disarmed(0, true);
            EXPECT_THROW(RunJib368(calibrator, 1, OneVolt), std::bad_alloc);
        }
        plant.afterWrite = nullptr;
        ASSERT_TRUE(armed);
        EXPECT_FALSE(boardConf.HasCalFlag(MvCalFEN863TrigCalibration));
        service->RemoveCalFlag(MvCalFEN863TrigCalibration);
    }
}

// A map's step on the channel: each calibrator of the step's four keys.
class TriggerMapPlantRig : public TriggerPlantRig
{
protected:
    void SetUp() override
    {
        TriggerPlantRig::SetUp();
        setup.Add_s32(TRcCalSeqSetupItem::AttrInput, 0);
        setup.Add_s32(TRcCalSeqSetupItem::AttrImpIndex, 0);
        setup.Add_s32(TRcCalSeqSetupItem::AttrFullScale, OneVolt);
        setup.Add_s32(TRcCalSeqSetupItem::AttrPath, 0);
        setup.Add_s32(TRcCalSeqSetupItem::AttrChannel, channel->GetIntChanNbr());
    }

    TRcCalibratorTrigger* Calibrator(int32_t comparator, int32_t coupling) const
    {
        return map.Get(TRcCalIntTrigIndex(0, 0, OneVolt, 0, channel->GetIntChanNbr(), comparator, coupling));
    }

    TRcCalStatus Step() { return map.Calibrate(flags, setup, *service, log, 0, 0.0, progress); }

    UTlAttrList list{1};
    TRcCalTimers timers{list};
    TestCalDesc calDesc;
    TRcCalPartList parts;
    TRcCalIntTrigMap map{parts, timers, calDesc, TRcCal::IdBoard_CalAdcGainOffset};
    TRcCalSeqSetup setup;
    DDrCalProgress progress;
};

TEST_F(TriggerMapPlantRig, AStepCalibratesBothComparatorsInBothCouplingsByTheBoardsMethod)
{
    struct Case
    {
        const char* what;
        bool oldTriggers;
        int32_t iterations;
        int32_t originPos;
    };
    // The JIB368 origin is one above the lower toggle (see above), the
    // standard one the toggle itself.
    const Case cases[] = {
        {"JIB368", false, -1, 124},
        {"old triggers", true, -1, 123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calDesc.values.hasOldTriggers = c.oldTriggers;
        EXPECT_EQ(Step().Get(), TRcCalStatus::CalSucceed);
        for (int32_t comparator = 0; comparator < 2; ++comparator) {
            for (int32_t coupling = 0; coupling < 2; ++coupling) {
                const TRcCalibratorTrigger* calibrator = Calibrator(comparator, coupling);
                ASSERT_NE(calibrator, nullptr);
                EXPECT_EQ(calibrator->GetStatus().Get(), TRcCalStatus::CalSucceed);
                EXPECT_EQ(calibrator->GetIterationsNbr(), c.iterations);
                EXPECT_EQ(calibrator->GetOriginPos(), c.originPos);
            }
        }
    }
}

TEST_F(TriggerMapPlantRig, AStepStopsAtTheCalibrationThatWasCancelled)
{
    TRcCalibratorTrigger alone(nullptr, 1);
    const int32_t before = plant.statusReads;
    RunJib368(alone, 0, OneVolt);
    const int32_t oneRun = plant.statusReads - before;
    rig.instrument->GetCalProgress().Start();
    const int32_t cancelAt = plant.statusReads + oneRun + oneRun / 2;
    plant.afterWrite = [&](int32_t) {
        if (plant.statusReads >= cancelAt) {
            rig.instrument->MvDrv_calibrateCancel();
        }
    };
    EXPECT_EQ(Step().Get(), TRcCalStatus::CalCancelled);
    EXPECT_EQ(Calibrator(0, 0)->GetStatus().Get(), TRcCalStatus::CalSucceed);
    EXPECT_NE(Calibrator(0, 1)->GetStatus().Get(), TRcCalStatus::CalSucceed);
    EXPECT_EQ(Calibrator(1, 0), nullptr);
    EXPECT_EQ(Calibrator(1, 1), nullptr);
}

// The test family's board built while its external trigger input has a
// setup of its own, full scales 0.5 V to 5 V; the switch is off again once
// the fixture is gone.
class ExternalInputWithSetup
{
protected:
    ExternalInputWithSetup() { TestKX823Desc::externalInputWithSetup = true; }
    ~ExternalInputWithSetup() { TestKX823Desc::externalInputWithSetup = false; }
};

// The external-trigger map's step on the external input, whose levels go
// through the standard trigger's threshold.
class ExtTrigMapPlantRig : private ExternalInputWithSetup, public TriggerPlantRig
{
protected:
    void SetUp() override
    {
        TriggerPlantRig::SetUp();
        ASSERT_NE(UserChannel(-1), nullptr);
        Use(*UserChannel(-1));
        ASSERT_NE(channel->GetDigSetupCalP(), nullptr);
    }

    TRcCalStatus Step() { return map.Calibrate(flags, setup, *service, log, 0, 0.0, progress); }

    UTlAttrList list{1};
    TRcCalTimers timers{list};
    TestCalDesc calDesc;
    TRcCalExtTrigMap map{16, timers, calDesc, rig.board->GetBoardDesc()};
    TRcCalSeqSetup setup;
    DDrCalProgress progress;
};

// The input moves by the offset's share of the full scale, so the origins
// and the AC correction are those of the closed form above at every full
// scale. The gain is measured at 5 V only, round(30 g) codes each side,
// and held per volt: 100 x the raw gain / 5 V there, and the other full
// scales take that 5 V gain scaled to their own volts, 100 x raw / volts.
TEST_F(ExtTrigMapPlantRig, AStepCalibratesEveryFullScaleAndGivesTheOthersTheFirstFullScalesGain)
{
    plant.origin = 126;
    plant.hysteresis = 8;
    plant.codesPerPercent = 2.25;
    plant.acShift = 6;
    const int32_t fullScales = service->GetNbrExtTrigFullScales();
    ASSERT_GT(fullScales, 1);
    ASSERT_EQ(service->GetExtTrigFullScale(0), FiveVolts);
    EXPECT_EQ(service->GetExtTrigFullScale(fullScales - 1), 20);

    EXPECT_EQ(Step().Get(), TRcCalStatus::CalSucceed);

    const int32_t lower = plant.origin - plant.hysteresis / 2;
    const double rawGain = 2 * std::lround(30.0 * plant.codesPerPercent) / 60.0;
    for (int32_t i = 0; i < fullScales; ++i) {
        const MvFixedFS fullScale = service->GetExtTrigFullScale(i);
        const double volts = DDrChanSetupA::ConvertFullScaleToVolts(fullScale);
        for (int32_t comparator = 0; comparator < 2; ++comparator) {
            for (int32_t coupling = 0; coupling < 2; ++coupling) {
                SCOPED_TRACE(testing::Message() << "full scale " << fullScale << ", comparator " << comparator
                                                << ", coupling " << coupling);
                const TRcCalibratorTrigger* calibrator =
                    map.Get(TRcCalExtTrigIndex(fullScale, comparator, coupling));
                ASSERT_NE(calibrator, nullptr);
                EXPECT_EQ(calibrator->GetStatus().Get(), TRcCalStatus::CalSucceed);
                EXPECT_EQ(calibrator->GetOriginPos(), lower + 1);
                EXPECT_EQ(calibrator->GetOriginNeg(), lower + plant.hysteresis);
                EXPECT_EQ(calibrator->GetOffsetAC(), (2 * plant.acShift - 1) / 2);
                EXPECT_DOUBLE_EQ(calibrator->GetGain(), rawGain * 100.0 / volts);
            }
        }
    }
}

} // namespace cal_trigger_plant_test
