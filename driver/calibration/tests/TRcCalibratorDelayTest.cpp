#include <gtest/gtest.h>

#include "CalibrationTestInstrument.h"
#include "DDrCalProgress.h"
#include "MvStatusCodes.h"
#include "DDrPartList.h"
#include "FailingAllocationsScope.h"
#include "TRcCalDelayIndex.h"
#include "TRcCalDelayMap.h"
#include "TRcCalFlags.h"
#include "TRcCalSeqSetup.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetup.h"
#include "TestCalDesc.h"
#include "TestPartsDesc.h"
#include "TestRcBoardConf.h"
#include "UTlTimer.h"
#include "TRcCalibratorDelay.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcInstr.h"
#include "TestDelayMeasures.h"
#include "TestKX823Board.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>

namespace cal_delay_test {

constexpr double Rate = 1e9;

// Two (or four) interleaved converters of the first channel at 1 GHz, one
// stream each: the time scale is the 1000 ps converter period. The
// service's converters sit at their skews, which follow the delay codes of
// the test's calibrator.
class DelayRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.IsOpen());
        measures = std::make_unique<TestDelayMeasures>(rig.board, rig.board->GetBoardDesc());
        measures->SetInstrP(rig.instrument, 1.0);
        measures->SetReadyForCal();
    }

    TRcChanConf Conf(int32_t adcs) const
    {
        TRcChanConf conf;
        conf.intChan = 0;
        conf.delayCase = 1;
        conf.nbrAdc = adcs;
        conf.nbrTor = adcs;
        conf.adcSampleRate = Rate;
        conf.sampleRate = Rate * adcs;
        for (int32_t j = 0; j < adcs; ++j) {
            conf.adcPosOnBoard[j] = j;
            conf.adcPosInTrace[j] = j;
        }
        return conf;
    }

    TRcCalibratorDelay& Make(TRcCalibratorDelay::CalConstants set)
    {
        delay = std::make_unique<TRcCalibratorDelay>(list, nullptr, set);
        measures->code = [this](int32_t adc) { return delay->GetCorrDelay(adc, Rate); };
        return *delay;
    }

    TRcCalStatus Calibrate(const TRcChanConf& conf, int32_t stepIndex = 0)
    {
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        delay->Calibrate(measures.get(), conf, log, flags, 25.0, stepIndex, status);
        return status;
    }

    CalibrationTestInstrument rig;
    std::unique_ptr<TestDelayMeasures> measures;
    UTlAttrList list{1};
    std::unique_ptr<TRcCalibratorDelay> delay;
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    TRcCalFlags flags{0, 0, 0, nullptr};
};

TEST_F(DelayRig, ASlaveConvergesToItsPlaceWhateverWayItsDacActs)
{
    struct Case
    {
        TRcCalibratorDelay::CalConstants set;
        double psPerCode;
        double skewPs;
        // The code at which the error is within the tolerance.
        int32_t code;
    };
    // Set 6: -1000 ps over 256 codes, 3 ps tolerance: +30 ps asks
    // round(30 x 256 / -1050) = -7 codes, which leave 30 - 7 x 3.906 ps.
    // Set 14: -250 ps over 32 codes, 6 ps: -40 ps, +5 codes, then +1.
    for (const Case& c : {Case{6, -1000.0 / 256, 30.0, 135}, Case{14, -250.0 / 32, -40.0, 11}}) {
        SCOPED_TRACE(c.set);
        TRcCalibratorDelay& calibrator = Make(c.set);
        const int32_t start = calibrator.GetCorrDelay(1, Rate);
        measures->referenceCode = start;
        measures->psPerCode = c.psPerCode;
        measures->skewPs = {{1, c.skewPs}};
        const TRcCalStatus status = Calibrate(Conf(2));
        EXPECT_EQ(status.Get(), TRcCalStatus::CalSucceed);
        EXPECT_EQ(calibrator.GetCorrDelay(1, Rate), c.code);
        EXPECT_LT(std::fabs(measures->SkewPs(1)), TRcCalibratorDelay::GetCalConstantsValue(c.set).tolerance);
        EXPECT_EQ(calibrator.GetValue(0).GetStatus().Get(), TRcCalStatus::CalSkipped);
        EXPECT_EQ(calibrator.GetValue(1).GetStatus().Get(), TRcCalStatus::CalSucceed);
        // The master's code is kept at the rate too.
        EXPECT_FALSE(calibrator.GetValue(0).delays.IsEmpty());
    }
}

TEST_F(DelayRig, AnErrorOfTheToleranceMovesTheCodeOneStep)
{
    // 0.5030 of the period at 1000 ps: +3.0 ps, not within set 6's 3.0 ps;
    // 3 x 256 / (-1000 x 1.05) = -0.73 steps rounds away to -1.
    TRcCalibratorDelay& calibrator = Make(6);
    calibrator.CorrectSlaveTime(1, Rate, (0.5030 - 0.5) * 1000.0, 256);
    EXPECT_EQ(calibrator.GetCorrDelay(1, Rate), 129);
    // A DAC range of 0 steps down whatever the sign.
    Make(9);
    measures->psPerCode = 0.0;
    measures->skewPs = {{1, -20.0}};
    const TRcCalStatus status = Calibrate(Conf(2));
    // Set 9 measures its range first: with codes that move nothing it is 0.
    EXPECT_EQ(delay->GetValue(1).dacRange, 0.0);
    EXPECT_EQ(delay->GetValue(1).sigma, 0.0);
    EXPECT_EQ(delay->GetCorrDelay(1, Rate), 16 - 10);
    EXPECT_EQ(delay->GetValue(1).GetStatus().Get(), TRcCalStatus::CalFailed);
    EXPECT_EQ(status.Get(), TRcCalStatus::CalFailed);
}

TEST_F(DelayRig, ASlaveThatDoesNotConvergeOnlyWarnsWithTheWarningSets)
{
    for (const auto& [set, verdict] :
         std::vector<std::pair<TRcCalibratorDelay::CalConstants, TRcCalStatus::MvCalStatus>>{
             {10, TRcCalStatus::CalFailed}, {11, TRcCalStatus::CalWarning}}) {
        Make(set);
        measures->psPerCode = 0.0;
        measures->skewPs = {{1, 50.0}};
        EXPECT_EQ(Calibrate(Conf(2)).Get(), verdict) << set;
        EXPECT_EQ(delay->GetValue(1).GetIterationsNbr(), 10) << set;
    }
}

TEST_F(DelayRig, TheSineFitServesItsSetsAndFourConvertersInsideARunOnly)
{
    struct Case
    {
        TRcCalibratorDelay::CalConstants set;
        int32_t adcs;
        int32_t stepIndex;
        bool sineFit;
    };
    for (const Case& c : {Case{12, 2, 0, true}, Case{15, 4, 1, true}, Case{15, 4, 0, false},
                          Case{15, 2, 1, false}, Case{6, 4, 1, false}}) {
        SCOPED_TRACE(c.set * 100 + c.adcs * 10 + c.stepIndex);
        Make(c.set);
        measures->referenceCode = delay->GetCorrDelay(1, Rate);
        measures->psPerCode = 0.0;
        measures->skewPs = {};
        measures->phaseReads = 0;
        measures->sineFitReads = 0;
        EXPECT_EQ(Calibrate(Conf(c.adcs), c.stepIndex).Get(), TRcCalStatus::CalSucceed);
        EXPECT_EQ(measures->sineFitReads > 0, c.sineFit);
        EXPECT_EQ(measures->phaseReads > 0, !c.sineFit);
    }
    // A failing fit gives zero errors with its verdict, which ends the loop.
    Make(12);
    measures->sineFitVerdict = TRcCalStatus(TRcCalStatus::CalWrongMeasure);
    measures->sineFitReads = 0;
    measures->skewPs = {{1, 40.0}};
    EXPECT_EQ(Calibrate(Conf(2)).Get(), TRcCalStatus::CalWrongMeasure);
    EXPECT_EQ(measures->sineFitReads, 1);
    EXPECT_EQ(delay->GetValue(1).GetStatus().Get(), TRcCalStatus::CalWrongMeasure);
}

TEST_F(DelayRig, NothingToCalibrateLeavesTheCodesAndTheStatus)
{
    Make(6);
    measures->skewPs = {{1, 30.0}};
    // One converter: the master is skipped after one pass.
    EXPECT_EQ(Calibrate(Conf(1)).Get(), TRcCalStatus::CalSucceed);
    EXPECT_EQ(delay->GetValue(0).GetStatus().Get(), TRcCalStatus::CalSkipped);
    EXPECT_EQ(measures->phaseReads, 1);
    // No converter, or one the board has not: returned as it came.
    TRcChanConf none = Conf(2);
    none.nbrAdc = 0;
    TRcChanConf outside = Conf(2);
    outside.adcPosOnBoard[1] = 8;
    for (const TRcChanConf& conf : {none, outside}) {
        TRcCalStatus status(TRcCalStatus::CalWarning);
        delay->Calibrate(measures.get(), conf, log, flags, 0.0, 0, status);
        EXPECT_EQ(status.Get(), TRcCalStatus::CalWarning);
    }
    TRcCalStatus cancelled(TRcCalStatus::CalCancelled);
    delay->Calibrate(measures.get(), Conf(2), log, flags, 0.0, 0, cancelled);
    EXPECT_EQ(measures->phaseReads, 1);
    EXPECT_TRUE(delay->GetValue(1).delays.IsEmpty());
}

// A board on which the calibration is cancelled after a number of delay
// reads: an acquisition after the cancel takes no new trace, so a read then
// answers the trace still in memory, taken at the codes of before.
class CancellingDelayMeasures : public TestDelayMeasures
{
public:
    CancellingDelayMeasures(CalibrationTestInstrument& rig, int32_t readsBeforeCancel)
        : TestDelayMeasures(rig.board, rig.board->GetBoardDesc()), rig(rig),
          readsBeforeCancel(readsBeforeCancel)
    {
        SetInstrP(rig.instrument, 1.0);
        SetReadyForCal();
        rig.instrument->GetCalProgress().Start();
    }

    TRcCalStatus ReadTraceMultiDelay(const TRcChanConf& conf, double* delays, int32_t shifts,
                                     const TRcCalFlags& flags, int32_t acqNbr, UTlLogFile* log) override
    {
        const int32_t count = conf.nbrTor * (shifts + 1);
        if (cancelled) {
            std::copy(inMemory.begin(), inMemory.begin() + count, delays);
            return TRcCalStatus(TRcCalStatus::CalSucceed);
        }
        const TRcCalStatus st =
            TestDelayMeasures::ReadTraceMultiDelay(conf, delays, shifts, flags, acqNbr, log);
        std::copy(delays, delays + count, inMemory.begin());
        if (phaseReads == readsBeforeCancel) {
            rig.instrument->MvDrv_calibrateCancel();
            cancelled = true;
        }
        return st;
    }

private:
    CalibrationTestInstrument& rig;
    int32_t readsBeforeCancel;
    bool cancelled = false;
    std::array<double, 64> inMemory{};
};

TEST_F(DelayRig, ACancelledRunKeepsWhatItMeasuredAndNothingOfTracesNeverTaken)
{
    // Set 6: +30 ps asks 7 codes up from the first read. Cancelled after
    // it, the run keeps that one correction: applying the old trace again
    // would move the slave as far past its place as it started before it.
    {
        CancellingDelayMeasures cancelling(rig, 1);
        delay = std::make_unique<TRcCalibratorDelay>(list, nullptr, 6);
        cancelling.code = [this](int32_t adc) { return delay->GetCorrDelay(adc, Rate); };
        const int32_t start = delay->GetCorrDelay(1, Rate);
        cancelling.referenceCode = start;
        cancelling.psPerCode = -1000.0 / 256;
        cancelling.skewPs = {{1, 30.0}};
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        delay->Calibrate(&cancelling, Conf(2), log, flags, 25.0, 0, status);
        EXPECT_EQ(status.Get(), TRcCalStatus::CalCancelled);
        EXPECT_EQ(delay->GetCorrDelay(1, Rate), start + 7);
        EXPECT_LT(std::fabs(cancelling.SkewPs(1)), 3.0);
        rig.instrument->GetCalProgress().End();
    }
    // Set 5 measures its DAC range first: cancelled after the first read of
    // that measure, the range and sigma stay as they were, not a range of 0
    // from one trace read over and over.
    {
        CancellingDelayMeasures cancelling(rig, 1);
        delay = std::make_unique<TRcCalibratorDelay>(list, nullptr, 5);
        cancelling.code = [this](int32_t adc) { return delay->GetCorrDelay(adc, Rate); };
        cancelling.referenceCode = delay->GetCorrDelay(1, Rate);
        cancelling.psPerCode = 900.0 / 4096;
        cancelling.skewPs = {{1, 30.0}};
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        delay->Calibrate(&cancelling, Conf(2), log, flags, 25.0, 0, status);
        EXPECT_EQ(status.Get(), TRcCalStatus::CalCancelled);
        EXPECT_EQ(delay->GetValue(1).dacRange, 900.0);
        EXPECT_EQ(delay->GetValue(1).sigma, -1.0);
        rig.instrument->GetCalProgress().End();
    }
}

// A board whose module refuses one delay read: the read takes no trace, and
// answers the one still in memory with the device's error and no verdict of
// its own, as a trace read the module refused does.
class RefusingDelayMeasures : public TestDelayMeasures
{
public:
    RefusingDelayMeasures(CalibrationTestInstrument& rig, int32_t refusedRead)
        : TestDelayMeasures(rig.board, rig.board->GetBoardDesc()), refusedRead(refusedRead)
    {
        SetInstrP(rig.instrument, 1.0);
        SetReadyForCal();
    }

    TRcCalStatus ReadTraceMultiDelay(const TRcChanConf& conf, double* delays, int32_t shifts,
                                     const TRcCalFlags& flags, int32_t acqNbr, UTlLogFile* log) override
    {
        const int32_t count = conf.nbrTor * (shifts + 1);
        if (phaseReads + 1 == refusedRead) {
            ++phaseReads;
            std::copy(inMemory.begin(), inMemory.begin() + count, delays);
            TRcCalStatus refused(TRcCalStatus::CalSucceed);
            refused |= DDrStatus(MORVANE_ERROR_IO_DEVICE_OFF);
            return refused;
        }
        const TRcCalStatus st =
            TestDelayMeasures::ReadTraceMultiDelay(conf, delays, shifts, flags, acqNbr, log);
        std::copy(delays, delays + count, inMemory.begin());
        return st;
    }

private:
    int32_t refusedRead;
    std::array<double, 64> inMemory{};
};

// The run answers the device's error of a delay read the module refused,
// whether the read measured the DAC range or the place of the slave.
TEST_F(DelayRig, ADelayReadTheModuleRefusedReachesTheRunsStatus)
{
    struct Case
    {
        const char* what;
        TRcCalibratorDelay::CalConstants set;
        double psPerCode;
        int32_t refusedRead;
    };
    // Set 6 reads the slave's place from its first read on (+30 ps asks
    // two reads); set 5 measures its range first, in six reads.
    const Case cases[] = {
        {"first read of the place", 6, -1000.0 / 256, 1},
        {"second read of the place", 6, -1000.0 / 256, 2},
        {"a read of the range", 5, 900.0 / 4096, 3},
        {"first read of the place after the range", 5, 900.0 / 4096, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefusingDelayMeasures refusing(rig, c.refusedRead);
        delay = std::make_unique<TRcCalibratorDelay>(list, nullptr, c.set);
        refusing.code = [this](int32_t adc) { return delay->GetCorrDelay(adc, Rate); };
        refusing.referenceCode = delay->GetCorrDelay(1, Rate);
        refusing.psPerCode = c.psPerCode;
        refusing.skewPs = {{1, 30.0}};
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        delay->Calibrate(&refusing, Conf(2), log, flags, 25.0, 0, status);
        EXPECT_GE(refusing.phaseReads, c.refusedRead);
        EXPECT_EQ(status.GetDriverStatus().GetCode(), MORVANE_ERROR_IO_DEVICE_OFF);
    }
}

TEST_F(DelayRig, TheDiagnosticsSweepOneConverterAndReadThePresentDelays)
{
    Make(6);
    measures->referenceCode = 128;
    measures->psPerCode = -1000.0 / 256;
    measures->skewPs = {{1, 10.0}};
    double codes[4] = {};
    double delays[4] = {};
    // The end is raised to the start: codes 100 four times.
    EXPECT_EQ(delay->TestDelayCurve(*measures, Conf(2), 1, 1e-9, 4, 100.7, 50.0, codes, delays).GetCode(),
              VI_SUCCESS);
    for (int32_t j = 0; j < 4; ++j) {
        EXPECT_EQ(codes[j], 100.0);
        EXPECT_NEAR(delays[j], (10.0 + 28 * 1000.0 / 256) * 1e-3, 1e-9);
    }
    EXPECT_EQ(delay->GetCorrDelay(1, Rate), 128);
    EXPECT_EQ(delay->TestDelayCurve(*measures, Conf(2), 2, 1e-9, 4, 0, 255, codes, delays).GetCode(),
              MORVANE_ERROR_SETUP_NOT_AVAILABLE);

    double out[2 + 16] = {};
    EXPECT_EQ(delay->TestCurrentDelays(*measures, Conf(2), 5e-10, 0, nullptr, out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(out[0], 2.0);
    EXPECT_DOUBLE_EQ(out[1], 1.0);
    EXPECT_NEAR(out[3], 0.5 + 0.010, 1e-12);
    TRcChanConf five = Conf(4);
    five.nbrTor = 5;
    TRcChanConf noCase = Conf(2);
    noCase.delayCase = 0;
    const int32_t reads = measures->phaseReads;
    for (const TRcChanConf& conf : {five, noCase}) {
        EXPECT_EQ(delay->TestCurrentDelays(*measures, conf, 5e-10, 0, nullptr, out).GetCode(),
                  MORVANE_ERROR_SETUP_NOT_AVAILABLE);
    }
    EXPECT_EQ(measures->phaseReads, reads);
}

// The sweep runs at a rate the converter was never calibrated at: its table
// must come out as it went in, not with the rounded code of that rate
// added, which moves the codes of the rates around it.
TEST_F(DelayRig, TheSweepLeavesTheTableOfTheConverterAsItWas)
{
    Make(6);
    measures->referenceCode = 128;
    measures->psPerCode = -1000.0 / 256;
    delay->SetCorrDelay(1, Rate / 2, 100);
    delay->SetCorrDelay(1, Rate * 1.5, 101);
    const std::map<double, double> before = delay->GetValue(1).delays.GetPoints();
    EXPECT_EQ(delay->GetCorrDelay(1, Rate * 0.75), 100);

    double codes[2] = {};
    double delays[2] = {};
    EXPECT_EQ(delay->TestDelayCurve(*measures, Conf(2), 1, 1e-9, 2, 90, 110, codes, delays).GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(delay->GetValue(1).delays.GetPoints(), before);
    EXPECT_EQ(delay->GetCorrDelay(1, Rate * 0.75), 100);
    EXPECT_EQ(delay->GetCorrDelay(1, Rate), 101);

    // A converter without any calibration stays without.
    Make(6);
    EXPECT_EQ(delay->TestDelayCurve(*measures, Conf(2), 1, 1e-9, 2, 90, 110, codes, delays).GetCode(),
              VI_SUCCESS);
    EXPECT_TRUE(delay->IsEmpty());
}

// A sweep or a read of the present delays that runs out of memory
// part-way, wherever it does, puts back what it changed, as one that ends
// does: neither calibration signal stays on, and no swept code stays in
// the converter's table, which the calibration file would save.
TEST_F(DelayRig, ADiagnosticThatRunsOutOfMemoryPutsBackTheSignalsAndTheTable)
{
    Make(6);
    measures->referenceCode = 128;
    measures->psPerCode = -1000.0 / 256;
    delay->SetCorrDelay(1, Rate / 2, 100);
    const std::map<double, double> before = delay->GetValue(1).delays.GetPoints();
    const TRcBoardConfA& conf = *measures->GetBoardConf();
    for (const bool sweep : {true, false}) {
        SCOPED_TRACE(sweep ? "sweep" : "present delays");
        const long failures = failing_allocations::EachAllocationFailing(
            [&] {
                double codes[2] = {};
                double delays[2 + 16] = {};
                if (sweep) {
                    delay->TestDelayCurve(*measures, Conf(2), 1, 1e-9, 2, 90, 110, codes, delays);
                } else {
                    delay->TestCurrentDelays(*measures, Conf(2), 5e-10, 0, nullptr, delays);
                }
            },
            [&](long number) {
                EXPECT_FALSE(conf.HasCalFlag(MvCalGenOnDelay)) << number;
                EXPECT_FALSE(conf.HasCalFlag(MvCalGenOnDelay_Low)) << number;
                EXPECT_EQ(before, delay->GetValue(1).delays.GetPoints()) << number;
                measures->RemoveCalFlag(MvCalGenOnDelay);
                measures->RemoveCalFlag(MvCalGenOnDelay_Low);
                Make(6).SetCorrDelay(1, Rate / 2, 100);
            });
        EXPECT_GT(failures, 0);
    }
}

// The service's setups outlive the run: one that runs out of memory
// part-way, wherever it does, puts back the calibration signal, the full
// scale of the channel's calibration setup and the time base's samples, as
// one that ends does.
TEST_F(DelayRig, ARunThatRunsOutOfMemoryPutsTheSignalTheFullScaleAndTheSamplesBack)
{
    Make(6);
    measures->referenceCode = delay->GetCorrDelay(1, Rate);
    measures->psPerCode = -1000.0 / 256;
    measures->skewPs = {{1, 30.0}};
    const TRcBoardConfA& conf = *measures->GetBoardConf();
    const TRcTbSetup& timeBase = *measures->GetTimeBaseSetup();
    const TRcChannelSetup& calSetup = *measures->GetDigChanDesc(0)->GetDigSetupCalP();
    const int32_t samples = timeBase.GetMemSamples(UTlVar::Status::Requested);
    const MvFixedFS fullScale = calSetup.GetFullScale(UTlVar::Status::Requested);
    const auto calFlag = TRcCalibratorDelay::GetCalConstantsValue(6).calFlag;
    const long failures = failing_allocations::EachAllocationFailing(
        [&] { Calibrate(Conf(2)); },
        [&](long number) {
            EXPECT_FALSE(conf.HasCalFlag(calFlag)) << number;
            EXPECT_EQ(timeBase.GetMemSamples(UTlVar::Status::Requested), samples) << number;
            EXPECT_EQ(calSetup.GetFullScale(UTlVar::Status::Requested), fullScale) << number;
            measures->RemoveCalFlag(calFlag);
            Make(6);
        });
    EXPECT_GT(failures, 0);
}

// The range measure parks each slave's code at a third and two thirds of
// the DAC: a run that runs out of memory there leaves the code it had.
TEST_F(DelayRig, ARangeMeasureThatRunsOutOfMemoryLeavesTheCodesAsTheyWere)
{
    Make(9);
    ASSERT_TRUE(TRcCalibratorDelay::GetCalConstantsValue(9).measureRange);
    const int32_t start = delay->GetCorrDelay(1, Rate);
    measures->referenceCode = start;
    measures->psPerCode = -250.0 / 32;
    measures->skewPs = {{1, 20.0}, {2, -20.0}, {3, 10.0}};
    const TRcCalStatus::MvCalStatus uncalibrated = delay->GetValue(1).GetStatus().Get();
    const long failures = failing_allocations::EachAllocationFailing(
        [&] { Calibrate(Conf(4)); },
        [&](long number) {
            // Before the loop's first verdict no code was corrected.
            for (int32_t adc = 1; adc < 4; ++adc) {
                if (delay->GetValue(adc).GetStatus().Get() == uncalibrated) {
                    EXPECT_EQ(delay->GetCorrDelay(adc, Rate), start) << number << " " << adc;
                }
            }
            Make(9);
        });
    EXPECT_GT(failures, 0);
}

TEST_F(DelayRig, TheMapCalibratesTheStepsCellAndLeavesAStepWithoutCellAlone)
{
    TestPartsDesc boardDesc;
    boardDesc.values.maxChannelCombination = 2;
    TestCalDesc calDesc;
    calDesc.values.delay = 6;
    UTlTimer timer("delay");
    DDrPartList parts;
    TRcCalDelayMap map(list, parts, TRcCal::IdBoard_CalDelay, timer, calDesc, boardDesc);
    rig.conf->values.chanConf = Conf(2);
    rig.conf->values.chanConf.delayCase = 3;
    TRcCalibratorDelay* cell = map.Get(TRcCalDelayIndex(2, 3));
    ASSERT_NE(cell, nullptr);
    measures->code = [cell](int32_t adc) { return cell->GetCorrDelay(adc, Rate); };
    measures->referenceCode = 128;
    measures->psPerCode = -1000.0 / 256;
    measures->skewPs = {{1, 30.0}};
    DDrCalProgress progress;
    TRcCalSeqSetup step;
    step.Add_s32(TRcCalSeqSetupItem::AttrChannel, 0);
    // No path: the cell (-1000, 3) is not on the board.
    EXPECT_EQ(map.Calibrate(flags, step, *measures, log, 0, 25.0, progress).Get(), TRcCalStatus::CalSkipped);
    EXPECT_EQ(measures->phaseReads, 0);
    step.Add_s32(TRcCalSeqSetupItem::AttrPath, 2);
    EXPECT_EQ(map.Calibrate(flags, step, *measures, log, 0, 25.0, progress).Get(), TRcCalStatus::CalSucceed);
    EXPECT_EQ(cell->GetCorrDelay(1, Rate), 135);
    EXPECT_TRUE(map.Get(TRcCalDelayIndex(2, 2))->IsEmpty());

    // The listing names the cell and each converter's code.
    TestPartsDesc luvDesc;
    UTlAttrList luvList(1);
    const TRcLUVSetup luv(luvList, luvDesc, UTlSetupBase::Visibility::Publish, true);
    UTlLogFile csv("csv", "csv", 0, 0);
    map.CalCsvOutput(luv, csv);
    const std::string line = csv.Get();
    const std::string lead = ",," + std::string(luv.GetStringFromPath(2)) + ",,,,3,0,ADC 1,Delay,DAC,25.0,";
    EXPECT_NE(line.find(lead), std::string::npos) << line;
    EXPECT_NE(line.find(",1000000000.000000,135\n"), std::string::npos) << line;

    // Clearing the step forgets its converters' codes only.
    cell->SetCorrDelay(3, Rate, 77);
    map.CalClear(*measures, flags, step);
    EXPECT_TRUE(cell->GetValue(1).delays.IsEmpty());
    EXPECT_EQ(cell->GetCorrDelay(3, Rate), 77);
}

TEST_F(DelayRig, TheMapsDiagnosticsRunOnThePathsCombinationAndPutItBack)
{
    TestPartsDesc boardDesc;
    TestCalDesc calDesc;
    calDesc.values.delay = 6;
    UTlTimer timer("delay");
    DDrPartList parts;
    TRcCalDelayMap map(list, parts, TRcCal::IdBoard_CalDelay, timer, calDesc, boardDesc);
    TRcCalibratorDelay* cell = map.Get(TRcCalDelayIndex(0, 1));
    ASSERT_NE(cell, nullptr);
    measures->code = [cell](int32_t adc) { return cell->GetCorrDelay(adc, Rate); };
    measures->skewPs = {{1, 10.0}};
    rig.conf->values.chanConf = Conf(2);
    TRcLUVSetup* luv = measures->GetLUVSetup();
    TRcTbSetup* tb = measures->GetTimeBaseSetup();
    ASSERT_NE(luv, nullptr);
    ASSERT_NE(tb, nullptr);
    int32_t converters = 0;
    int32_t usedMask = 0;
    luv->GetChannelCombination(&converters, &usedMask);
    const double interval = tb->GetSampInterval(UTlVar::Status::Coherent);
    double out[2 + 16] = {};
    EXPECT_EQ(map.TestCurrentDelays(*measures, *rig.channel, 0, interval, 0, nullptr, out).GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(out[0], 2.0);
    EXPECT_NEAR(out[3], 0.5 + 0.010, 1e-12);
    const int32_t reads = measures->phaseReads;
    // A path without cell, a configuration without delay case: refused
    // before any acquisition.
    EXPECT_EQ(map.TestCurrentDelays(*measures, *rig.channel, 3, interval, 0, nullptr, out).GetCode(),
              MORVANE_ERROR_SETUP_NOT_AVAILABLE);
    rig.conf->values.chanConf.delayCase = 0;
    EXPECT_EQ(map.TestCurrentDelays(*measures, *rig.channel, 0, interval, 0, nullptr, out).GetCode(),
              MORVANE_ERROR_SETUP_NOT_AVAILABLE);
    double codes[2] = {};
    double delays[2] = {};
    EXPECT_EQ(map.TestDelayCurve(*measures, *rig.channel, 0, 1, interval, 2, 0, 255, codes, delays).GetCode(),
              MORVANE_ERROR_SETUP_NOT_AVAILABLE);
    EXPECT_EQ(measures->phaseReads, reads);
    int32_t convertersAfter = 0;
    int32_t usedMaskAfter = 0;
    luv->GetChannelCombination(&convertersAfter, &usedMaskAfter);
    EXPECT_EQ(convertersAfter, converters);
    EXPECT_EQ(usedMaskAfter, usedMask);
}

} // namespace cal_delay_test
