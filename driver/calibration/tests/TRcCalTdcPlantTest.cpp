#include <gtest/gtest.h>

#include "CalibrationTestInstrument.h"
#include "DDrBoardId.h"
#include "MvStatusCodes.h"
#include "DDrCalProgress.h"
#include "FailingAllocationsScope.h"
#include "TRcCalFlags.h"
#include "TRcCalResyncIndex.h"
#include "TRcCalResyncMap.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalTriggerSettings.h"
#include "TestPartsDesc.h"
#include "UTlTimer.h"
#include "TRcCalibratorMeasuresChar.h"
#include "TRcCalibratorTDC.h"
#include "TRcCalibratorTDCBrisa.h"
#include "TRcCalibratorTDCFenS863.h"
#include "TRcCalibratorTDCResynch.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcInstr.h"
#include "TRcTbSetup.h"
#include "TRcTriggerSetup.h"
#include "TestKX823Board.h"
#include "TestRcBoardConf.h"
#include "TestSb1Family.h"
#include "TestTdcPlant.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace cal_tdc_plant_test {

constexpr double Rate = 1e9;

// A simulated "KX823" of the test family whose board answers its TDC codes
// from a plant, with the calibration service bound to it. The test's
// calibrator tells the plant the range it set.
class TdcPlantRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.IsOpen());
        rig.conf->values.adcSampleRate = Rate;
        service = std::make_unique<TRcCalibratorMeasuresChar>(rig.board, rig.board->GetBoardDesc());
        service->SetInstrP(rig.instrument, 1.0);
        service->SetReadyForCal();
        channel = rig.channel;
        rig.board->tdcPlant = [this](int32_t segment) { return plant->Read(segment); };
    }

    void UsePlant(std::function<int32_t()> range)
    {
        plant = std::make_unique<TestTdcPlant>(*rig.conf, std::move(range));
    }

    // A first search of the rate, which calibrates its range 0.
    void CalibrateRangeZero(TRcCalibratorTDC& tdc)
    {
        UsePlant([&tdc] { return tdc.GetTDCRangeToUse_Internal(Rate); });
        plant->codes = {{0, {100, 900}}};
        TRcCalStatus first(TRcCalStatus::CalSucceed);
        tdc.Calibrate(service.get(), log, flags, *channel, false, first);
        ASSERT_EQ(first.Get(), TRcCalStatus::CalSucceed);
    }

    // A TDC calibrator of a board number and a set, on the plant, whose
    // search ends at range 0 or 2.
    std::shared_ptr<TRcCalibratorTDC> MakeTdc(uint32_t board, TRcCalibratorTDC::CalConstants set)
    {
        auto tdc = std::make_shared<TRcCalibratorTDC>(nullptr, list, DDrBoardId(board), set);
        TRcCalibratorTDC* calibrator = tdc.get();
        UsePlant([calibrator] { return calibrator->GetTDCRangeToUse_Internal(Rate); });
        plant->codes = {{0, {100, 900}}, {2, {300, 1300}}, {3, {300, 1300}}};
        return tdc;
    }

    // A FEN863 or Brisa calibrator of a board number, on the plant, whose
    // search ends at range 3 at once.
    template <typename Calibrator> std::shared_ptr<TRcCalibratorTDCFenA> MakeFen(uint32_t board, int32_t top)
    {
        std::shared_ptr<TRcCalibratorTDCFenA> calibrator =
            std::make_shared<Calibrator>(nullptr, list, DDrBoardId(board), 0);
        TRcCalibratorTDCFenA* own = calibrator.get();
        UsePlant([own] { return own->GetRangeIndex(Rate); });
        plant->codes = {{3, {1000, top}}};
        return calibrator;
    }

    // Runs a calibration that `prepare` makes for a board number with each of
    // its allocations failing in turn, up to the first one that fails once
    // the plant has answered a read: every run that ended before its first
    // read must have thrown and left the flags and the time base's frame as
    // they were.
    void ExpectFailuresBeforeTheFirstReadTakeTheFrameOff(
        const std::function<std::function<void(TRcCalStatus&)>(uint32_t board)>& prepare)
    {
        TRcTbSetup* tb = service->GetTimeBaseSetup();
        ASSERT_NE(tb, nullptr);
        const std::string flagsBefore = service->CalFlagString();
        const int32_t samplesBefore = tb->GetMemSamples(UTlVar::Status::Requested);
        const double delayBefore = tb->GetDelay(UTlVar::Status::Requested);
        long number = 1;
        for (;; ++number) {
            SCOPED_TRACE(testing::Message() << "allocation " << number);
            const std::function<void(TRcCalStatus&)> run = prepare(static_cast<uint32_t>(number));
            TRcCalStatus status(TRcCalStatus::CalSucceed);
            bool thrown = false;
            {
                const failing_allocations::FailingAllocations failing(number, true);
                try {
                    run(status);
                } catch (const std::bad_alloc&) {
                    thrown = true;
                }
            }
            if (plant->reads > 0 || HasFailure()) {
                break;
            }
            EXPECT_TRUE(thrown);
            EXPECT_EQ(service->CalFlagString(), flagsBefore);
            EXPECT_EQ(tb->GetMemSamples(UTlVar::Status::Requested), samplesBefore);
            EXPECT_EQ(tb->GetDelay(UTlVar::Status::Requested), delayBefore);
        }
        EXPECT_GT(number, 1) << "no allocation before the first read";
    }

    // A first resynchronisation run at 2 GS/s, which inverts the clock. The
    // calibration flags a thrown run may have left are taken off first: they
    // are not the concern of the tests that run it.
    void CalibrateResyncInverted(TRcCalibratorTDCResynch& resynch);

    // Cancels the calibration once the plant has answered `reads` reads.
    void CancelAfter(int32_t reads)
    {
        rig.instrument->GetCalProgress().Start();
        plant->afterRead = [this, reads](int32_t done) {
            if (done == reads) {
                rig.instrument->MvDrv_calibrateCancel();
            }
        };
    }

    CalibrationTestInstrument rig;
    std::unique_ptr<TRcCalibratorMeasuresChar> service;
    const TRcChanDesc* channel = nullptr;
    std::unique_ptr<TestTdcPlant> plant;
    UTlAttrList list{1};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    TRcCalFlags flags{0, 0, 0, nullptr};
};

TEST_F(TdcPlantRig, TheTdcSearchEndsAtTheFirstRangeWhoseCodesAreInBoundsAndFarEnoughApart)
{
    struct Case
    {
        const char* what;
        TRcCalibratorTDC::CalConstants set;
        std::map<int32_t, TestTdcPlant::Codes> codes;
        int32_t range;
        TRcCalStatus::MvCalStatus verdict;
        int32_t iterations;
        // Nanoseconds per code at the range, 0 for no point.
        double timePerBin;
    };
    // Set 8: ranges 0..1, codes 10..4086, 550 apart, 2 periods (2 ns at
    // 1 GHz). Set 1: ranges 1..3, codes 200..4050, 400 apart, one period
    // (1 ns), read by the software minimum and maximum.
    const Case cases[] = {
        {"first", 8, {{0, {100, 900}}}, 0, TRcCalStatus::CalSucceed, 0, 2.0 / 800},
        {"up", 8, {{0, {5, 900}}, {1, {100, 1100}}}, 1, TRcCalStatus::CalSucceed, 1, 2.0 / 1000},
        {"saturated", 8, {{0, {5, 900}}, {1, {5, 4095}}}, 1, TRcCalStatus::CalFailed, 1, 0.0},
        {"short, no warning",
         8,
         {{0, {100, 300}}, {1, {100, 300}}},
         1,
         TRcCalStatus::CalSucceed,
         1,
         2.0 / 200},
        {"down then short",
         1,
         {{1, {300, 600}}, {2, {300, 4080}}},
         1,
         TRcCalStatus::CalWarningSuccess,
         2,
         1.0 / 300},
        {"short at the top",
         1,
         {{1, {300, 600}}, {2, {300, 600}}, {3, {300, 305}}},
         3,
         TRcCalStatus::CalWarningSuccess,
         2,
         0.0},
    };
    int32_t board = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRcCalibratorTDC tdc(nullptr, list, DDrBoardId(board++), c.set);
        UsePlant([&] { return tdc.GetTDCRangeToUse_Internal(Rate); });
        plant->codes = c.codes;
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        tdc.Calibrate(service.get(), log, flags, *channel, false, status);
        EXPECT_EQ(tdc.GetTDCRangeToUse_Internal(Rate), c.range);
        EXPECT_EQ(tdc.GetStatus().Get(), c.verdict);
        EXPECT_EQ(tdc.GetIterationsNbr(), c.iterations);
        EXPECT_EQ(status.Get(), c.verdict);
        if (c.timePerBin > 0.0) {
            EXPECT_NEAR(tdc.GetTimePerBinTable(c.range).GetY(1.0 / Rate), c.timePerBin, 1e-12);
        } else {
            EXPECT_TRUE(tdc.GetTimePerBinTable(c.range).IsEmpty());
        }
    }
}

TEST_F(TdcPlantRig, ANoisyTdcReadIsTakenAgainWithTheDelaySelect)
{
    TRcCalibratorTDC tdc(nullptr, list, DDrBoardId(0), 8);
    UsePlant([&] { return tdc.GetTDCRangeToUse_Internal(Rate); });
    plant->codes = {{0, {100, 900, 11, 0}}};
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    tdc.Calibrate(service.get(), log, flags, *channel, false, status);
    // Sync2 and Sync3 twice, ten reads each.
    EXPECT_EQ(plant->reads, 40);
    EXPECT_EQ(status.Get(), TRcCalStatus::CalSucceed);
    EXPECT_NEAR(tdc.GetTimePerBin(Rate), 2.5e-12, 1e-18);
}

TEST_F(TdcPlantRig, ACancelledTdcSearchLeavesTheRateAsItWas)
{
    TRcCalibratorTDC tdc(nullptr, list, DDrBoardId(0), 8);
    CalibrateRangeZero(tdc);
    ASSERT_FALSE(HasFatalFailure());
    // The next run would move up to range 1; it is cancelled in its second
    // range's reads.
    plant->codes = {{0, {5, 900}}, {1, {100, 1100}}};
    const int32_t before = plant->reads;
    CancelAfter(before + 25);
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    tdc.Calibrate(service.get(), log, flags, *channel, false, status);
    EXPECT_EQ(status.Get(), TRcCalStatus::CalCancelled);
    EXPECT_EQ(tdc.GetStatus().Get(), TRcCalStatus::CalCancelled);
    EXPECT_EQ(tdc.GetTDCRangeToUse_Internal(Rate), 0);
    EXPECT_NEAR(tdc.GetTimePerBin(Rate), 2.5e-12, 1e-18);
    EXPECT_TRUE(tdc.GetTimePerBinTable(1).IsEmpty());
}

// The same search ended by an exception (out of memory) in a read of its
// first or second range, its last read included: the exception goes on to the caller, and
// the rate keeps the range and time per code it had instead of the range
// the search was trying or a point of a search half done. A board
// calibration measures the TDC on every channel, so the run's own put-back
// does not cover a later channel's search.
TEST_F(TdcPlantRig, ATdcSearchEndedByAnExceptionLeavesTheRateAsItWas)
{
    for (const int32_t throwAt : {1, 25, 40}) {
        SCOPED_TRACE(throwAt);
        TRcCalibratorTDC tdc(nullptr, list, DDrBoardId(0), 8);
        CalibrateRangeZero(tdc);
        ASSERT_FALSE(HasFatalFailure());
        // The next run would move up to range 1 and end there.
        plant->codes = {{0, {5, 900}}, {1, {100, 1100}}};
        const int32_t before = plant->reads;
        plant->afterRead = [before, throwAt](int32_t done) {
            if (done == before + throwAt) {
                throw std::bad_alloc();
            }
        };
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        EXPECT_THROW(tdc.Calibrate(service.get(), log, flags, *channel, false, status), std::bad_alloc);
        plant->afterRead = nullptr;
        EXPECT_EQ(tdc.GetTDCRangeToUse_Internal(Rate), 0);
        EXPECT_NEAR(tdc.GetTimePerBin(Rate), 2.5e-12, 1e-18);
        EXPECT_TRUE(tdc.GetTimePerBinTable(1).IsEmpty());
    }
}

// Memory that stays short from some allocation on fails the run and its
// put-back alike: the search's tables must still end as they were, or as a
// whole run makes them, never with the rate's range taken away or with the
// time per code of a range the run was trying.
TEST_F(TdcPlantRig, ATdcSearchWhoseMemoryRunsOutForGoodLeavesTheTablesAsTheyWereOrDone)
{
    using Tables = std::vector<std::map<double, double>>;
    // Answers the tables a second run leaves, with its allocations
    // failing from `number` on (none for 0).
    const auto secondRun = [&](long number, Tables& before) {
        TRcCalibratorTDC tdc(nullptr, list, DDrBoardId(0), 8);
        CalibrateRangeZero(tdc);
        // The next run moves up from range 0.
        plant->codes = {{0, {5, 900}}, {1, {100, 1100}}};
        const auto tables = [&tdc] {
            Tables all{tdc.GetRangeTable().GetPoints()};
            for (int32_t range = 0; range < 4; ++range) {
                all.push_back(tdc.GetTimePerBinTable(range).GetPoints());
            }
            return all;
        };
        before = tables();
        if (number > 0) {
            const failing_allocations::FailingAllocations failing(number);
            try {
                TRcCalStatus status(TRcCalStatus::CalSucceed);
                tdc.Calibrate(service.get(), log, flags, *channel, false, status);
            } catch (const std::bad_alloc&) {
            }
        } else {
            TRcCalStatus status(TRcCalStatus::CalSucceed);
            tdc.Calibrate(service.get(), log, flags, *channel, false, status);
        }
        return tables();
    };
    Tables before;
    const Tables done = secondRun(0, before);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(done, before);
    for (long number = 1;; ++number) {
        SCOPED_TRACE(testing::Message() << "allocation " << number);
        const Tables left = secondRun(number, before);
        if (!failing_allocations::failed || HasFatalFailure()) {
            break;
        }
        EXPECT_TRUE(left == before || left == done) << testing::PrintToString(left);
        if (HasFailure()) {
            break;
        }
    }
}

// The search puts its calibration flags on the board configuration (set 5
// also the inverted clock 0, set 8 the resynchronisation) and its
// ten-sample frame on the time base; a read that throws must take both
// off, or the resynchronisation calibration that follows measures Sync2
// with the resynchronisation still on. The reads 5, 15 and 35 are in the
// Sync2 read, in the Sync3 read and in the second range's (set 8 only: set
// 5 has one range). Set 1 reads its codes in 200 segments with the
// calibration signal on the delay line, both of which go too.
TEST_F(TdcPlantRig, ATdcSearchEndedByAnExceptionTakesItsFlagsAndFrameOff)
{
    TRcTbSetup* tb = service->GetTimeBaseSetup();
    ASSERT_NE(tb, nullptr);
    struct Case
    {
        TRcCalibratorTDC::CalConstants set;
        int32_t failingRead;
    };
    int32_t board = 0;
    for (const Case& c :
         {Case{5, 5}, Case{5, 15}, Case{8, 5}, Case{8, 15}, Case{8, 35}, Case{1, 1}, Case{1, 250}}) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << ", read " << c.failingRead);
        TRcCalibratorTDC tdc(nullptr, list, DDrBoardId(board++), c.set);
        UsePlant([&tdc] { return tdc.GetTDCRangeToUse_Internal(Rate); });
        plant->codes = {{0, {5, 900}}, {1, {100, 1100}}};
        const std::string flagsBefore = service->CalFlagString();
        const int32_t samplesBefore = tb->GetMemSamples(UTlVar::Status::Requested);
        const int32_t segmentsBefore = tb->GetMemSegments(UTlVar::Status::Requested);
        const double delayBefore = tb->GetDelay(UTlVar::Status::Requested);
        const int32_t failing = plant->reads + c.failingRead;
        plant->afterRead = [failing](int32_t done) {
            if (done == failing) {
                throw std::bad_alloc();
            }
        };
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        EXPECT_THROW(tdc.Calibrate(service.get(), log, flags, *channel, false, status), std::bad_alloc);
        plant->afterRead = nullptr;
        EXPECT_EQ(service->CalFlagString(), flagsBefore);
        EXPECT_EQ(tb->GetMemSamples(UTlVar::Status::Requested), samplesBefore);
        EXPECT_EQ(tb->GetMemSegments(UTlVar::Status::Requested), segmentsBefore);
        EXPECT_EQ(tb->GetDelay(UTlVar::Status::Requested), delayBefore);
    }
}

// An allocation that fails before the search reads its first code (in the
// frame's own updates of the time base, in the update that turns the
// trigger onto the channel, in the first computation of the configuration)
// takes the frame and the flags off as a failed read does. The failures from
// the first read on are those of the tests above.
TEST_F(TdcPlantRig, AnAllocationThatFailsBeforeTheFirstTdcReadTakesTheFrameOff)
{
    // Set 0 reads its codes in software, on a trigger it sets itself.
    ExpectFailuresBeforeTheFirstReadTakeTheFrameOff([this](uint32_t board) {
        auto tdc = std::make_shared<TRcCalibratorTDC>(nullptr, list, DDrBoardId(board), 0);
        TRcCalibratorTDC* calibrator = tdc.get();
        UsePlant([calibrator] { return calibrator->GetTDCRangeToUse_Internal(Rate); });
        plant->codes = {{2, {300, 1300}}, {3, {300, 1300}}};
        return [this, tdc](TRcCalStatus& status) {
            tdc->Calibrate(service.get(), log, flags, *channel, false, status);
        };
    });
}

TEST_F(TdcPlantRig, TheFenSearchStepsDownToTheFirstRangeWhoseSync3CodeIsInTheWindow)
{
    struct Case
    {
        const char* what;
        std::map<int32_t, TestTdcPlant::Codes> codes;
        int32_t range;
        TRcCalStatus::MvCalStatus verdict;
        int32_t iterations;
        double timePerBinNs;
        double delay;
    };
    // Set 0: window 2048..4090 of 4096 codes, 16 periods (16 ns at 1 GHz),
    // 500 codes between Sync2 and Sync3; on the internal clock an
    // exhausted search fails.
    const Case cases[] = {
        {"top", {{3, {1000, 3000}}}, 3, TRcCalStatus::CalSucceed, 0, 16.0 / 2000, 0.0},
        {"upper edge",
         {{3, {1000, 4091}}, {2, {1000, 4090}}},
         2,
         TRcCalStatus::CalSucceed,
         1,
         16.0 / 3090,
         2.0},
        {"lower edge",
         {{3, {0, 2047}}, {2, {0, 2047}}, {1, {1000, 2048}}},
         1,
         TRcCalStatus::CalSucceed,
         2,
         16.0 / 1048,
         23.5},
        {"exhausted",
         {{3, {0, 1000}}, {2, {0, 1000}}, {1, {0, 1000}}, {0, {0, 1000}}},
         0,
         TRcCalStatus::CalFailed,
         3,
         16.0 / 1000,
         -20.25},
        {"too close", {{3, {2900, 3000}}}, 3, TRcCalStatus::CalFailed, 0, 16.0 / 100, 0.0},
        {"backwards", {{3, {3000, 2900}}}, 3, TRcCalStatus::CalFailed, 0, 0.0, 0.0},
    };
    int32_t board = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRcCalibratorTDCFenS863 fen(nullptr, list, DDrBoardId(board++), 0);
        UsePlant([&] { return fen.GetRangeIndex(Rate); });
        plant->codes = c.codes;
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        fen.Calibrate(service.get(), log, flags, *channel, status);
        EXPECT_EQ(fen.GetRangeIndex(Rate), c.range);
        EXPECT_EQ(fen.GetStatus().Get(), c.verdict);
        EXPECT_EQ(fen.GetIterationsNbr(), c.iterations);
        EXPECT_EQ(status.Get(), c.verdict);
        EXPECT_NEAR(fen.GetTimePerBinTable(c.range).GetY(1.0 / Rate), c.timePerBinNs, 1e-12);
        EXPECT_DOUBLE_EQ(fen.GetRangeDelay(Rate), c.delay * 1e-9);
    }
}

// The simulated board's external clock input stops below 800 MHz: every
// reference it takes disables the TDC.
TEST_F(TdcPlantRig, TheFenTdcIsOffOnASlowExternalReference)
{
    TRcTbSetup* tb = service->GetTimeBaseSetup();
    ASSERT_NE(tb, nullptr);
    ASSERT_EQ(tb->SetClockState(MvCkExtContinuous, false).GetSeverity(), 0);
    tb->SetExtCkFrequencies(1e8, 1e8);
    ASSERT_LT(tb->GetExtClkRefFreq(UTlVar::Status::Requested), 8e8);
    TRcCalibratorTDCFenS863 fen(nullptr, list, DDrBoardId(0), 1);
    UsePlant([&] { return fen.GetRangeIndex(Rate); });
    plant->codes = {{3, {1000, 3000}}};
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    fen.Calibrate(service.get(), log, flags, *channel, status);
    EXPECT_EQ(plant->reads, 0);
    EXPECT_EQ(fen.GetStatus().Get(), TRcCalStatus::CalWarningSuccess);
    EXPECT_EQ(status.Get(), TRcCalStatus::CalWarningSuccess);
    EXPECT_EQ(fen.GetRangeIndex(Rate), 0);
    EXPECT_EQ(fen.GetTimePerBin(Rate), 0.0);
    EXPECT_EQ(fen.GetTDCOffset(Rate), 0);
    // Set 1's delay of a disabled TDC.
    EXPECT_DOUBLE_EQ(fen.GetRangeDelay(Rate), 80e-9);
}

// Turning the TDC off at a rate sets the rate's point in each table again: a
// run that runs out of memory on the way must leave every table its point at
// the rate, or the rate would read the points of the rates around it.
TEST_F(TdcPlantRig, AFenTdcTurnedOffAgainThatRunsOutOfMemoryKeepsThePointsOfTheRate)
{
    TRcTbSetup* tb = service->GetTimeBaseSetup();
    ASSERT_NE(tb, nullptr);
    ASSERT_EQ(tb->SetClockState(MvCkExtContinuous, false).GetSeverity(), 0);
    tb->SetExtCkFrequencies(1e8, 1e8);
    TRcCalibratorTDCFenS863 fen(nullptr, list, DDrBoardId(0), 1);
    UsePlant([&] { return fen.GetRangeIndex(Rate); });
    TRcCalStatus first(TRcCalStatus::CalSucceed);
    fen.Calibrate(service.get(), log, flags, *channel, first);
    ASSERT_EQ(first.Get(), TRcCalStatus::CalWarningSuccess);
    struct Table
    {
        const char* what;
        const UTlInterpolator& table;
        double key;
    };
    const Table tables[] = {
        {"range", fen.GetRangeTable(), Rate},
        {"time per code", fen.GetTimePerBinTable(0), 1.0 / Rate},
    };
    std::vector<std::map<double, double>> before;
    for (const Table& t : tables) {
        before.push_back(t.table.GetPoints());
        ASSERT_EQ(t.table.GetPoints().count(t.key), 1u) << t.what;
    }
    const long failures = failing_allocations::EachAllocationFailing(
        [&] {
            TRcCalStatus status(TRcCalStatus::CalSucceed);
            fen.Calibrate(service.get(), log, flags, *channel, status);
        },
        [&](long number) {
            SCOPED_TRACE(testing::Message() << "allocation " << number);
            for (size_t i = 0; i < std::size(tables); ++i) {
                EXPECT_EQ(tables[i].table.GetPoints(), before[i]) << tables[i].what;
            }
        });
    EXPECT_LT(0, failures);
    EXPECT_EQ(plant->reads, 0);
}

TEST_F(TdcPlantRig, AFenRunCancelledBeforeItsFinalMeasureKeepsTheRate)
{
    TRcCalibratorTDCFenS863 fen(nullptr, list, DDrBoardId(0), 0);
    UsePlant([&] { return fen.GetRangeIndex(Rate); });
    plant->codes = {{3, {1000, 3000}}};
    TRcCalStatus first(TRcCalStatus::CalSucceed);
    fen.Calibrate(service.get(), log, flags, *channel, first);
    ASSERT_EQ(first.Get(), TRcCalStatus::CalSucceed);
    // The next run finds range 2 and is cancelled in its final measure.
    plant->codes = {{3, {1000, 4095}}, {2, {1000, 3000}}};
    CancelAfter(plant->reads + 25);
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    fen.Calibrate(service.get(), log, flags, *channel, status);
    EXPECT_EQ(status.Get(), TRcCalStatus::CalCancelled);
    EXPECT_EQ(fen.GetStatus().Get(), TRcCalStatus::CalCancelled);
    EXPECT_EQ(fen.GetRangeIndex(Rate), 3);
    EXPECT_NEAR(fen.GetTimePerBin(Rate), 8e-12, 1e-18);
}

// A read that runs out of memory ends the run with the exception; the
// range under trial and the points of the search half done must not stay
// in force. The second run saturates range 3 and finds range 2: the read
// that throws is in range 2's search or in the final measure.
TEST_F(TdcPlantRig, AFenOrBrisaRunEndedByAFailedAllocationKeepsTheRate)
{
    struct Case
    {
        const char* what;
        bool brisa;
        int32_t failingRead;
    };
    const Case cases[] = {
        {"fen, second range", false, 15},
        {"fen, final measure", false, 25},
        {"brisa, second range", true, 15},
        {"brisa, final measure", true, 25},
    };
    int32_t board = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TRcCalibratorTDCFenS863> fen;
        std::unique_ptr<TRcCalibratorTDCBrisa> brisa;
        TRcCalibratorTDCFenA* calibrator = nullptr;
        if (c.brisa) {
            brisa = std::make_unique<TRcCalibratorTDCBrisa>(nullptr, list, DDrBoardId(board++), 0);
            calibrator = brisa.get();
        } else {
            fen = std::make_unique<TRcCalibratorTDCFenS863>(nullptr, list, DDrBoardId(board++), 0);
            calibrator = fen.get();
        }
        UsePlant([&] { return calibrator->GetRangeIndex(Rate); });
        plant->delaySelectCures = false;
        const int32_t top = c.brisa ? 12000 : 3000;
        plant->codes = {{3, {1000, top}}};
        TRcCalStatus first(TRcCalStatus::CalSucceed);
        calibrator->Calibrate(service.get(), log, flags, *channel, first);
        ASSERT_EQ(first.Get(), TRcCalStatus::CalSucceed);
        const double timePerBin = calibrator->GetTimePerBinTable(3).GetY(1.0 / Rate);
        const int32_t offset = calibrator->GetTDCOffset(Rate);
        const int32_t refCurrent = calibrator->GetTDCRefCurrent(Rate);
        ASSERT_TRUE(calibrator->GetTimePerBinTable(2).IsEmpty());

        plant->codes = {{3, {1000, c.brisa ? 16383 : 4095}}, {2, {1000, top}}};
        const int32_t failing = plant->reads + c.failingRead;
        plant->afterRead = [failing](int32_t done) {
            if (done == failing) {
                throw std::bad_alloc();
            }
        };
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        EXPECT_THROW(calibrator->Calibrate(service.get(), log, flags, *channel, status), std::bad_alloc);
        plant->afterRead = nullptr;
        EXPECT_GE(plant->reads, failing);
        EXPECT_EQ(calibrator->GetRangeIndex(Rate), 3);
        EXPECT_DOUBLE_EQ(calibrator->GetTimePerBinTable(3).GetY(1.0 / Rate), timePerBin);
        EXPECT_EQ(calibrator->GetTDCOffset(Rate), offset);
        EXPECT_EQ(calibrator->GetTDCRefCurrent(Rate), refCurrent);
        EXPECT_TRUE(calibrator->GetTimePerBinTable(2).IsEmpty());
    }
}

// The run puts its calibration flags on the board configuration and its
// ten-sample frame on the time base; a read that throws must take both off.
TEST_F(TdcPlantRig, AFenOrBrisaRunEndedByAFailedAllocationTakesItsFlagsAndFrameOff)
{
    TRcTbSetup* tb = service->GetTimeBaseSetup();
    ASSERT_NE(tb, nullptr);
    int32_t board = 0;
    for (const bool isBrisa : {false, true}) {
        for (const int32_t failingRead : {5, 25}) {
            SCOPED_TRACE(testing::Message() << (isBrisa ? "brisa " : "fen ") << failingRead);
            std::unique_ptr<TRcCalibratorTDCFenA> calibrator;
            if (isBrisa) {
                calibrator = std::make_unique<TRcCalibratorTDCBrisa>(nullptr, list, DDrBoardId(board++), 0);
            } else {
                calibrator = std::make_unique<TRcCalibratorTDCFenS863>(nullptr, list, DDrBoardId(board++), 0);
            }
            TRcCalibratorTDCFenA* fen = calibrator.get();
            UsePlant([fen] { return fen->GetRangeIndex(Rate); });
            plant->codes = {{3, {1000, isBrisa ? 16383 : 4095}}, {2, {1000, isBrisa ? 12000 : 3000}}};
            const std::string flagsBefore = service->CalFlagString();
            const int32_t samplesBefore = tb->GetMemSamples(UTlVar::Status::Requested);
            const int32_t failing = plant->reads + failingRead;
            plant->afterRead = [failing](int32_t done) {
                if (done == failing) {
                    throw std::bad_alloc();
                }
            };
            TRcCalStatus status(TRcCalStatus::CalSucceed);
            EXPECT_THROW(fen->Calibrate(service.get(), log, flags, *channel, status), std::bad_alloc);
            plant->afterRead = nullptr;
            EXPECT_EQ(service->CalFlagString(), flagsBefore);
            EXPECT_EQ(tb->GetMemSamples(UTlVar::Status::Requested), samplesBefore);
        }
    }
}

// The same for the FEN863 and Brisa runs: an allocation that fails before
// the first read (in the frame's own updates of the time base, in the
// Brisa's update that turns the trigger onto the channel, in the first
// computation of the configuration) takes the frame and the flags off.
TEST_F(TdcPlantRig, AnAllocationThatFailsBeforeTheFirstFenReadTakesTheFrameOff)
{
    ExpectFailuresBeforeTheFirstReadTakeTheFrameOff([this](uint32_t board) {
        auto brisa = std::make_shared<TRcCalibratorTDCBrisa>(nullptr, list, DDrBoardId(board), 0);
        TRcCalibratorTDCBrisa* calibrator = brisa.get();
        UsePlant([calibrator] { return calibrator->GetRangeIndex(Rate); });
        plant->codes = {{3, {1000, 12000}}};
        return [this, brisa](TRcCalStatus& status) {
            brisa->Calibrate(service.get(), log, flags, *channel, status);
        };
    });
}

// The put-back of a run that runs out of memory runs short of memory too: with
// each allocation in turn and every later one failing, each of its steps
// still puts its setting back when an earlier step's update throws, so the
// flags, the time base's frame and the trigger of the software reads are
// those from before the run however far it went.
TEST_F(TdcPlantRig, ARunWhosePutBackRunsOutOfMemoryStillPutsEverySettingBack)
{
    TRcTbSetup* tb = service->GetTimeBaseSetup();
    ASSERT_NE(tb, nullptr);
    TRcTriggerSetup* trigger = TRcCalTriggerSettings(*service, *channel).GetSetup();
    ASSERT_NE(trigger, nullptr);
    struct Case
    {
        const char* what;
        // Makes the calibrator for a board number and answers its run.
        std::function<std::function<void(TRcCalStatus&)>(uint32_t board)> prepare;
    };
    const auto tdcOfSet = [this](TRcCalibratorTDC::CalConstants set) {
        return [this, set](uint32_t board) {
            std::shared_ptr<TRcCalibratorTDC> tdc = MakeTdc(board, set);
            return std::function<void(TRcCalStatus&)>([this, tdc](TRcCalStatus& status) {
                tdc->Calibrate(service.get(), log, flags, *channel, false, status);
            });
        };
    };
    // A FEN863 or Brisa run, whose search ends at range 3 at once.
    const auto fenOf = [this]<typename Calibrator>(std::type_identity<Calibrator>, int32_t top) {
        return [this, top](uint32_t board) {
            std::shared_ptr<TRcCalibratorTDCFenA> calibrator = MakeFen<Calibrator>(board, top);
            return std::function<void(TRcCalStatus&)>([this, calibrator](TRcCalStatus& status) {
                calibrator->Calibrate(service.get(), log, flags, *channel, status);
            });
        };
    };
    // Set 0 reads its codes in software, on a trigger it sets itself; the
    // Brisa too.
    for (const Case& c : {Case{"set 0", tdcOfSet(0)}, Case{"set 8", tdcOfSet(8)},
                          Case{"brisa", fenOf(std::type_identity<TRcCalibratorTDCBrisa>{}, 12000)},
                          Case{"fen", fenOf(std::type_identity<TRcCalibratorTDCFenS863>{}, 3000)}}) {
        SCOPED_TRACE(c.what);
        const std::string flagsBefore = service->CalFlagString();
        const int32_t samplesBefore = tb->GetMemSamples(UTlVar::Status::Requested);
        const double delayBefore = tb->GetDelay(UTlVar::Status::Requested);
        const int32_t classBefore = trigger->GetTrigClass();
        for (long number = 1;; ++number) {
            SCOPED_TRACE(testing::Message() << "allocation " << number);
            const std::function<void(TRcCalStatus&)> run = c.prepare(static_cast<uint32_t>(number));
            TRcCalStatus status(TRcCalStatus::CalSucceed);
            {
                const failing_allocations::FailingAllocations failing(number);
                try {
                    run(status);
                } catch (const std::bad_alloc&) {
                }
            }
            const bool metFailure = failing_allocations::failed;
            const bool putBack = service->CalFlagString() == flagsBefore &&
                                 tb->GetMemSamples(UTlVar::Status::Requested) == samplesBefore &&
                                 tb->GetDelay(UTlVar::Status::Requested) == delayBefore &&
                                 trigger->GetTrigClass() == classBefore;
            if (!putBack) {
                EXPECT_EQ(service->CalFlagString(), flagsBefore);
                EXPECT_EQ(tb->GetMemSamples(UTlVar::Status::Requested), samplesBefore);
                EXPECT_EQ(tb->GetDelay(UTlVar::Status::Requested), delayBefore);
                EXPECT_EQ(trigger->GetTrigClass(), classBefore);
            }
            if (!metFailure || !putBack) {
                break;
            }
        }
    }
}

TEST_F(TdcPlantRig, TheBrisaSearchStepsDownToTheWindowAndKeepsTheFinalWidth)
{
    struct Case
    {
        const char* what;
        std::map<int32_t, TestTdcPlant::Codes> codes;
        int32_t range;
        TRcCalStatus::MvCalStatus verdict;
        int32_t iterations;
        int32_t width;
    };
    // Window 9000..16000 of 16384 codes, 8 periods (8 ns at 1 GHz), 500
    // codes between Sync2 and Sync3; final reads may spread 40 codes.
    const Case cases[] = {
        {"top", {{3, {1000, 12000}}}, 3, TRcCalStatus::CalSucceed, 0, 11000},
        {"upper edge", {{3, {1000, 16001}}, {2, {1000, 16000}}}, 2, TRcCalStatus::CalSucceed, 1, 15000},
        {"lower edge",
         {{3, {0, 8999}}, {2, {0, 8999}}, {1, {1000, 9000}}},
         1,
         TRcCalStatus::CalSucceed,
         2,
         8000},
        {"exhausted",
         {{3, {0, 1000}}, {2, {0, 1000}}, {1, {0, 1000}}, {0, {0, 1000}}},
         0,
         TRcCalStatus::CalFailed,
         3,
         1000},
        {"spread 40", {{3, {1000, 12000, 40, 0}}}, 3, TRcCalStatus::CalSucceed, 0, 11000},
        {"spread 41", {{3, {1000, 12000, 41, 0}}}, 3, TRcCalStatus::CalWarningSuccess, 0, 11000},
    };
    int32_t board = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRcCalibratorTDCBrisa brisa(nullptr, list, DDrBoardId(board++), 0);
        UsePlant([&] { return brisa.GetRangeIndex(Rate); });
        plant->delaySelectCures = false;
        plant->codes = c.codes;
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        brisa.Calibrate(service.get(), log, flags, *channel, status);
        EXPECT_EQ(brisa.GetRangeIndex(Rate), c.range);
        EXPECT_EQ(brisa.GetStatus().Get(), c.verdict);
        EXPECT_EQ(brisa.GetIterationsNbr(), c.iterations);
        EXPECT_EQ(status.Get(), c.verdict);
        EXPECT_EQ(brisa.GetTDCWidth(Rate), c.width);
        EXPECT_NEAR(brisa.GetTimePerBin(Rate), 8e-9 / c.width, 1e-20);
    }
}

TEST_F(TdcPlantRig, ACancelledBrisaRunKeepsTheRate)
{
    TRcCalibratorTDCBrisa brisa(nullptr, list, DDrBoardId(0), 0);
    UsePlant([&] { return brisa.GetRangeIndex(Rate); });
    plant->codes = {{3, {1000, 12000}}};
    TRcCalStatus first(TRcCalStatus::CalSucceed);
    brisa.Calibrate(service.get(), log, flags, *channel, first);
    ASSERT_EQ(first.Get(), TRcCalStatus::CalSucceed);
    // Cancelled in the final measure of range 2.
    plant->codes = {{3, {1000, 16383}}, {2, {1000, 12000}}};
    CancelAfter(plant->reads + 25);
    TRcCalStatus cancelled(TRcCalStatus::CalSucceed);
    brisa.Calibrate(service.get(), log, flags, *channel, cancelled);
    EXPECT_EQ(cancelled.Get(), TRcCalStatus::CalCancelled);
    EXPECT_EQ(brisa.GetRangeIndex(Rate), 3);
    EXPECT_EQ(brisa.GetTDCWidth(Rate), 11000);
}

TEST_F(TdcPlantRig, TheBrisaTdcIsOffOnASlowExternalReference)
{
    TRcTbSetup* tb = service->GetTimeBaseSetup();
    ASSERT_EQ(tb->SetClockState(MvCkExtContinuous, false).GetSeverity(), 0);
    tb->SetExtCkFrequencies(1e8, 1e8);
    TRcCalibratorTDCBrisa off(nullptr, list, DDrBoardId(1), 0);
    UsePlant([&] { return off.GetRangeIndex(Rate); });
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    off.Calibrate(service.get(), log, flags, *channel, status);
    EXPECT_EQ(plant->reads, 0);
    EXPECT_EQ(status.Get(), TRcCalStatus::CalWarningSuccess);
    EXPECT_EQ(off.GetRangeIndex(Rate), 0);
    EXPECT_EQ(off.GetTimePerBin(Rate), 0.0);
    EXPECT_EQ(off.GetTDCWidth(Rate), 6800);
}

// The configuration of a resynchronisation step: 2 GS/s of two converters
// at 1 GHz.
TRcChanConf ResyncConf()
{
    TRcChanConf conf;
    conf.sampleRate = 2e9;
    conf.adcSampleRate = Rate;
    return conf;
}

void TdcPlantRig::CalibrateResyncInverted(TRcCalibratorTDCResynch& resynch)
{
    for (const MvCalControls flag :
         {MvCalSyncOverride, MvCalTrigOnFADC2, MvCalResyncTDCOn, MvCalInvertTDCResync, MvCalDelaySelectOn}) {
        service->RemoveCalFlag(flag);
    }
    UsePlant([] { return 0; });
    plant->codes = {{0, {1000, 0}}};
    plant->resync = {1100, 1600};
    TRcCalStatus first(TRcCalStatus::CalSucceed);
    resynch.Calibrate(service.get(), ResyncConf(), 2.5e-12, log, flags, first);
    ASSERT_EQ(first.Get(), TRcCalStatus::CalSucceed);
    ASSERT_TRUE(resynch.GetInvert(2e9));
}

TEST_F(TdcPlantRig, TheResyncInvertsTheClockWhenItsDelayLeavesHalfToOneAndAHalfPeriods)
{
    // At 2.5 ps per code h = codes x 2.5 ps - 200 ps must lie in
    // 500 .. 1500 ps: 281 .. 679 codes keep the normal clock.
    constexpr double timePerBin = 2.5e-12;
    struct Case
    {
        int32_t resyncCodes;
        bool inverted;
    };
    for (const Case& c :
         {Case{400, false}, Case{281, false}, Case{679, false}, Case{279, true}, Case{681, true}}) {
        SCOPED_TRACE(c.resyncCodes);
        TRcCalibratorTDCResynch resynch(nullptr, 2);
        UsePlant([] { return 0; });
        plant->codes = {{0, {1000, 0}}};
        plant->resync = {1000 + c.resyncCodes, 1600};
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        resynch.Calibrate(service.get(), ResyncConf(), timePerBin, log, flags, status);
        EXPECT_EQ(status.Get(), TRcCalStatus::CalSucceed);
        EXPECT_EQ(resynch.GetInvert(2e9), c.inverted);
        const double delta = -(c.inverted ? 600 : c.resyncCodes) * timePerBin;
        EXPECT_NEAR(resynch.GetDelta(2e9), delta, 1e-18);
        // Only the table of the clock in use holds the point.
        EXPECT_EQ(resynch.GetDelta(4e9), resynch.GetDelta(2e9));
    }
    TRcCalibratorTDCResynch fresh(nullptr, 2);
    EXPECT_FALSE(fresh.GetInvert(2e9));
    EXPECT_EQ(fresh.GetDelta(2e9), 0.0);
}

TEST_F(TdcPlantRig, ResyncDoublePeaksAreMeasuredAgainAndAStubbornSpreadOnlyWarns)
{
    TRcCalibratorTDCResynch resynch(nullptr, 2);
    UsePlant([] { return 0; });
    plant->codes = {{0, {1000, 0, 20, 0}}};
    plant->resync = {1400, 1600};
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    resynch.Calibrate(service.get(), ResyncConf(), 2.5e-12, log, flags, status);
    EXPECT_EQ(plant->reads, 40);
    EXPECT_EQ(status.Get(), TRcCalStatus::CalSucceed);
    EXPECT_FALSE(resynch.GetInvert(2e9));

    plant->delaySelectCures = false;
    plant->codes = {{0, {1000, 0, 60, 0}}};
    TRcCalStatus noisy(TRcCalStatus::CalSucceed);
    resynch.Calibrate(service.get(), ResyncConf(), 2.5e-12, log, flags, noisy);
    EXPECT_EQ(noisy.Get(), TRcCalStatus::CalWarningSuccess);
    EXPECT_NEAR(resynch.GetDelta(2e9), -400 * 2.5e-12, 1e-18);
}

TEST_F(TdcPlantRig, ASkippingSetOrACancelLeavesTheResyncTablesAsTheyWere)
{
    for (const TRcCalibratorTDCResynch::CalConstants set : {0, 1, 3, 9}) {
        TRcCalibratorTDCResynch resynch(nullptr, set);
        UsePlant([] { return 0; });
        TRcCalStatus status(TRcCalStatus::CalWarning);
        resynch.Calibrate(service.get(), ResyncConf(), 2.5e-12, log, flags, status);
        EXPECT_EQ(resynch.GetStatus().Get(), TRcCalStatus::CalSkipped) << set;
        EXPECT_EQ(status.Get(), TRcCalStatus::CalWarning) << set;
        EXPECT_EQ(plant->reads, 0) << set;
    }
    TRcCalibratorTDCResynch resynch(nullptr, 2);
    UsePlant([] { return 0; });
    plant->codes = {{0, {1000, 0}}};
    plant->resync = {1400, 1600};
    TRcCalStatus first(TRcCalStatus::CalSucceed);
    resynch.Calibrate(service.get(), ResyncConf(), 2.5e-12, log, flags, first);
    // Cut in the resynchronised measure, which would invert the clock.
    plant->resync = {1100, 1600};
    CancelAfter(plant->reads + 15);
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    resynch.Calibrate(service.get(), ResyncConf(), 2.5e-12, log, flags, status);
    EXPECT_EQ(status.Get(), TRcCalStatus::CalCancelled);
    EXPECT_EQ(resynch.GetStatus().Get(), TRcCalStatus::CalCancelled);
    EXPECT_FALSE(resynch.GetInvert(2e9));
    EXPECT_NEAR(resynch.GetDelta(2e9), -400 * 2.5e-12, 1e-18);
}

// The run puts the normal clock in force while it measures; a read that
// runs out of memory must leave the inverted clock and its delay of before,
// whichever measure it ends: Sync2, the resynchronised one or the inverted
// one.
TEST_F(TdcPlantRig, AResyncRunEndedByAFailedAllocationKeepsTheClockAndDelay)
{
    for (const int32_t failingRead : {1, 5, 15, 25}) {
        SCOPED_TRACE(failingRead);
        TRcCalibratorTDCResynch resynch(nullptr, 2);
        CalibrateResyncInverted(resynch);
        ASSERT_FALSE(HasFatalFailure());
        plant->resync = {1100, 1700};
        const int32_t failing = plant->reads + failingRead;
        plant->afterRead = [failing](int32_t done) {
            if (done == failing) {
                throw std::bad_alloc();
            }
        };
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        EXPECT_THROW(resynch.Calibrate(service.get(), ResyncConf(), 2.5e-12, log, flags, status),
                     std::bad_alloc);
        plant->afterRead = nullptr;
        EXPECT_TRUE(resynch.GetInvert(2e9));
        EXPECT_NEAR(resynch.GetDelta(2e9), -600 * 2.5e-12, 1e-18);
    }
}

// Memory that stays short from some allocation on fails the run and its
// put-back alike: the rate must still keep its clock and delay of before,
// or those a whole run finds, never read those of an uncalibrated rate.
TEST_F(TdcPlantRig, AResyncRunWhoseMemoryRunsOutForGoodKeepsTheClockAndDelayOfTheRate)
{
    using Point = std::pair<bool, double>;
    // Answers the clock and delay a second run leaves, with its allocations
    // failing from `number` on (none for 0).
    const auto secondRun = [&](long number, Point& before) {
        TRcCalibratorTDCResynch resynch(nullptr, 2);
        CalibrateResyncInverted(resynch);
        // The next run keeps the clock as it is.
        plant->resync = {1400, 1600};
        before = {resynch.GetInvert(2e9), resynch.GetDelta(2e9)};
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        if (number > 0) {
            const failing_allocations::FailingAllocations failing(number);
            try {
                resynch.Calibrate(service.get(), ResyncConf(), 2.5e-12, log, flags, status);
            } catch (const std::bad_alloc&) {
            }
        } else {
            resynch.Calibrate(service.get(), ResyncConf(), 2.5e-12, log, flags, status);
        }
        return Point{resynch.GetInvert(2e9), resynch.GetDelta(2e9)};
    };
    Point before;
    const Point done = secondRun(0, before);
    ASSERT_NE(done, before);
    for (long number = 1;; ++number) {
        SCOPED_TRACE(testing::Message() << "allocation " << number);
        const Point left = secondRun(number, before);
        if (!failing_allocations::failed) {
            break;
        }
        EXPECT_TRUE(left == before || left == done) << left.first << ", " << left.second;
        if (HasFailure()) {
            break;
        }
    }
}

// The calibration flags live in the board configuration: a run that a
// throwing read ends must take its own flags off, or the next run measures
// Sync2 with the resynchronisation still on.
TEST_F(TdcPlantRig, AResyncRunEndedByAFailedAllocationTakesItsCalibrationFlagsOff)
{
    struct Case
    {
        int32_t failingRead;
        // A spread of Sync2 makes the run measure again with the delay
        // select; the read 25 is then in that second Sync2 measure.
        int32_t spread;
    };
    for (const Case& c : {Case{5, 0}, Case{15, 0}, Case{25, 0}, Case{25, 20}}) {
        SCOPED_TRACE(testing::Message() << c.failingRead << " spread " << c.spread);
        TRcCalibratorTDCResynch resynch(nullptr, 2);
        UsePlant([] { return 0; });
        plant->codes = {{0, {1000, 0, c.spread, 0}}};
        plant->resync = {1100, 1600};
        const std::string flagsBefore = service->CalFlagString();
        const int32_t failing = plant->reads + c.failingRead;
        plant->afterRead = [failing](int32_t done) {
            if (done == failing) {
                throw std::bad_alloc();
            }
        };
        TRcCalStatus thrown(TRcCalStatus::CalSucceed);
        EXPECT_THROW(resynch.Calibrate(service.get(), ResyncConf(), 2.5e-12, log, flags, thrown),
                     std::bad_alloc);
        plant->afterRead = nullptr;
        EXPECT_EQ(service->CalFlagString(), flagsBefore);
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        resynch.Calibrate(service.get(), ResyncConf(), 2.5e-12, log, flags, status);
        EXPECT_EQ(status.Get(), TRcCalStatus::CalSucceed);
        EXPECT_TRUE(resynch.GetInvert(2e9));
        EXPECT_NEAR(resynch.GetDelta(2e9), -600 * 2.5e-12, 1e-18);
        EXPECT_EQ(service->CalFlagString(), flagsBefore);
    }
}

// A run over a rate calibrated before puts the rate's own tables back when
// it runs out of memory, and its put-back runs short of memory too: a point
// taken away before its replacement was made left the table one node short,
// so that the put-back's copy needed memory, threw, and left the flags on.
TEST_F(TdcPlantRig, ARunOverACalibratedRateThatRunsOutOfMemoryPutsTheRateAndFlagsBack)
{
    struct Case
    {
        const char* what;
        // Makes the calibrator for a board number, runs it once, and answers
        // a run again and what it keeps for the rate.
        std::function<std::pair<std::function<void(TRcCalStatus&)>, std::function<std::vector<double>()>>(
            uint32_t)>
            prepare;
    };
    using Run = std::function<void(TRcCalStatus&)>;
    using Kept = std::function<std::vector<double>()>;
    const auto tdcOfSet = [this](TRcCalibratorTDC::CalConstants set) {
        return [this, set](uint32_t board) {
            std::shared_ptr<TRcCalibratorTDC> tdc = MakeTdc(board, set);
            const Run run = [this, tdc](TRcCalStatus& status) {
                tdc->Calibrate(service.get(), log, flags, *channel, false, status);
            };
            TRcCalStatus first(TRcCalStatus::CalSucceed);
            run(first);
            return std::pair(run, Kept([tdc] {
                                 return std::vector<double>{
                                     static_cast<double>(tdc->GetTDCRangeToUse_Internal(Rate)),
                                     tdc->GetTimePerBin(Rate)};
                             }));
        };
    };
    const auto fenOf = [this]<typename Calibrator>(std::type_identity<Calibrator>, int32_t top) {
        return [this, top](uint32_t board) {
            std::shared_ptr<TRcCalibratorTDCFenA> calibrator = MakeFen<Calibrator>(board, top);
            const Run run = [this, calibrator](TRcCalStatus& status) {
                calibrator->Calibrate(service.get(), log, flags, *channel, status);
            };
            TRcCalStatus first(TRcCalStatus::CalSucceed);
            run(first);
            return std::pair(run, Kept([calibrator] {
                                 return std::vector<double>{
                                     static_cast<double>(calibrator->GetRangeIndex(Rate)),
                                     static_cast<double>(calibrator->GetTDCOffset(Rate))};
                             }));
        };
    };
    const auto resync = [this](uint32_t) {
        auto resynch = std::make_shared<TRcCalibratorTDCResynch>(nullptr, 2);
        UsePlant([] { return 0; });
        plant->codes = {{0, {1000, 0}}};
        plant->resync = {1100, 1600};
        const Run run = [this, resynch](TRcCalStatus& status) {
            resynch->Calibrate(service.get(), ResyncConf(), 2.5e-12, log, flags, status);
        };
        TRcCalStatus first(TRcCalStatus::CalSucceed);
        run(first);
        return std::pair(
            run, Kept([resynch] {
                return std::vector<double>{resynch->GetInvert(2e9) ? 1.0 : 0.0, resynch->GetDelta(2e9)};
            }));
    };
    for (const Case& c :
         {Case{"set 0", tdcOfSet(0)}, Case{"set 8", tdcOfSet(8)},
          Case{"brisa", fenOf(std::type_identity<TRcCalibratorTDCBrisa>{}, 12000)},
          Case{"fen", fenOf(std::type_identity<TRcCalibratorTDCFenS863>{}, 3000)}, Case{"resync", resync}}) {
        SCOPED_TRACE(c.what);
        const std::string flagsBefore = service->CalFlagString();
        for (long number = 1;; ++number) {
            SCOPED_TRACE(testing::Message() << "allocation " << number);
            const auto [run, kept] = c.prepare(static_cast<uint32_t>(number));
            const std::vector<double> keptBefore = kept();
            TRcCalStatus status(TRcCalStatus::CalSucceed);
            {
                const failing_allocations::FailingAllocations failing(number);
                try {
                    run(status);
                } catch (const std::bad_alloc&) {
                }
            }
            if (!failing_allocations::failed) {
                break;
            }
            EXPECT_EQ(service->CalFlagString(), flagsBefore);
            EXPECT_EQ(kept(), keptBefore);
            if (HasFailure()) {
                break;
            }
        }
    }
}

TEST_F(TdcPlantRig, TheResyncMapCalibratesTheStepsCellWithTheTdcsTimePerCode)
{
    TestPartsDesc boardDesc;
    TRcCalibratorTDC tdc(nullptr, list, DDrBoardId(0), 8);
    UTlTimer timer("resync");
    TRcCalResyncMap map(list, TRcCal::IdFEN863_BaseBoard_CalResync, timer, 2, boardDesc, tdc, true);
    rig.conf->values.chanConf = ResyncConf();
    rig.conf->values.chanConf.delayCase = 4;
    UsePlant([] { return 0; });
    plant->codes = {{0, {1000, 0}}};
    plant->resync = {1200, 1600};
    TRcCalSeqSetup step;
    step.Add_s32(TRcCalSeqSetupItem::AttrChannel, 0);
    step.Add_s32(TRcCalSeqSetupItem::AttrPath, 0);
    DDrCalProgress progress;
    EXPECT_EQ(map.Calibrate(flags, step, *service, log, 0, 0.0, progress).Get(), TRcCalStatus::CalSucceed);
    // Set 8 before any TDC calibration: 2 x 2.5 ps per code; 200 codes make
    // h = 800 ps, the normal clock.
    EXPECT_FALSE(map.GetInvert(TRcCalResyncIndex(0, 4), 2e9));
    EXPECT_NEAR(map.GetDelta(TRcCalResyncIndex(0, 4), 2e9), -200 * 5e-12, 1e-18);
    EXPECT_EQ(map.GetDelta(TRcCalResyncIndex(0, 3), 2e9), 0.0);
    map.CalClear(*service, flags, step);
    EXPECT_EQ(map.GetDelta(TRcCalResyncIndex(0, 4), 2e9), 0.0);
}

} // namespace cal_tdc_plant_test
