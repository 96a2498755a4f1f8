#include <gtest/gtest.h>

#include "DDrCalFlags.h"
#include "DTmCalDataArrayT.h"
#include "DTmCalibratorMeasures.h"
#include "DTmCalibratorTDC.h"
#include "DTmSimulatedBoardTest.h"
#include "MvStatusCodes.h"

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(DTmRampCalibration, GridsOfCalibers)
{
    DTmCaliberTDC base(2559, 2559);
    base.pairs[1] = {100, 4000};
    std::vector<DTmCaliberTDC> list;
    EXPECT_EQ(DTmCalibratorTDC::MakeCalibers(base, 7, 512, 1, 0, list).GetCode(), 0);
    ASSERT_EQ(list.size(), 7u);
    const int32_t steps[] = {0, 85, 170, 256, 341, 426, 512};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(list[i].pairs[0].gain, 2303 + steps[i]);
        EXPECT_EQ(list[i].pairs[0].offset, 2559);
        // Kept inside the converter at both ends.
        EXPECT_EQ(list[i].pairs[1].gain, steps[i]);
        EXPECT_EQ(list[i].pairs[1].offset, 4000);
    }
    list.clear();
    EXPECT_EQ(DTmCalibratorTDC::MakeCalibers(base, 2, 512, 3, 512, list).GetCode(), 0);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[1].pairs[0].gain, 2303);
    EXPECT_EQ(list[1].pairs[0].offset, 2303 + 256);
    EXPECT_EQ(list[3].pairs[0].gain, 2303 + 512);
    EXPECT_EQ(list[5].pairs[1].offset, 3582 + 512);
}

DTmSample Sample(int a, int b, uint32_t channel)
{
    return DTmSample::Make(static_cast<uint8_t>(a), static_cast<uint8_t>(b), 0, channel);
}

TEST(DTmRampCalibration, StatisticsTakeOnlyValidSamples)
{
    const std::vector<DTmSample> samples{
        Sample(20, 120, 0),  Sample(40, 120, 0),  // valid: sums 140, 160; differences 100, 80
        Sample(0, 120, 0),   Sample(20, 255, 0),  // a sample at a rail
        Sample(120, 120, 0), Sample(121, 120, 0), // not rising
        Sample(20, 120, 13), Sample(20, 120, 15), // no timing channel
        Sample(1, 254, 12),
    };
    std::array<double, 13> sums{};
    std::array<double, 13> differences{};
    sums.fill(9);
    EXPECT_EQ(DTmCalibratorTDC::CalcAcqStats(samples.data(), static_cast<uint32_t>(samples.size()), &sums,
                                             &differences)
                  .GetCode(),
              0);
    EXPECT_EQ(sums[0], 150.0);
    EXPECT_EQ(differences[0], 90.0);
    EXPECT_EQ(sums[12], 255.0);
    EXPECT_EQ(differences[12], 253.0);
    EXPECT_EQ(sums[5], 0.0);
    EXPECT_EQ(DTmCalibratorTDC::CalcAcqStats(samples.data(), 1, nullptr, &differences).GetCode(), 0);
}

// A calibrator whose measures are never used: the guesses alone.
struct GuessRig
{
    DDrCalProgress progress;
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DTmCalibratorTDC calibrator{nullptr, progress, log};
};

TEST(DTmRampCalibration, GuessesStepTowardTheTargets)
{
    GuessRig rig;
    DTmCalibratorTDC::PointLists gains;
    DTmCalibratorTDC::PointLists offsets;
    for (size_t t = 0; t < 13; ++t) {
        // Gain: difference = code / 20 -> 100 at 2000. Offset: sum = code / 10 + 5 -> 255 at 2500.
        gains[t] = {{1800, 90.0}, {2200, 110.0}};
        offsets[t] = {{2400, 245.0}, {2600, 265.0}};
    }
    gains[1] = {{2559, 90.0}, {2559, 120.0}};       // one code: keep it
    gains[2] = {{1000, 10.0}, {1100, 15.0}};        // 100 at 2800
    gains[3] = {{2559, 50.0}, {2560, 50.0 + 1e-9}}; // a guess far beyond 32 bits
    offsets[4] = {{100, 500.0}, {200, 600.0}};      // below the converter
    DTmCaliberTDC caliber(2559, 2559);
    const DDrStatus status = rig.calibrator.GuessCaliber(&gains, &offsets, 512, 1024, caliber);
    EXPECT_EQ(status.GetCode(), 0);
    // 2000 lies beyond one gain step of 512; 2500 within one offset step.
    EXPECT_EQ(caliber.pairs[0].gain, 2559 - 512);
    EXPECT_EQ(caliber.pairs[0].offset, 2500);
    EXPECT_EQ(caliber.pairs[1].gain, 2559);
    EXPECT_EQ(caliber.pairs[2].gain, 2800);
    EXPECT_EQ(caliber.pairs[3].gain, 2559 + 512);
    EXPECT_EQ(caliber.pairs[4].offset, 2559 - 1024);
    EXPECT_EQ(std::string(rig.log.Get()).find("FAILED"), std::string::npos);

    // A code driven to the converter's end fails.
    DTmCaliberTDC low(300, 300);
    DTmCalibratorTDC::PointLists below;
    below[6] = {{100, 500.0}, {200, 600.0}};
    EXPECT_EQ(rig.calibrator.GuessCaliber(nullptr, &below, 0, 1024, low).GetCode(),
              MORVANE_ERROR_CALIBRATION_FAILED);
    EXPECT_EQ(low.pairs[6].offset, 0);
    EXPECT_NE(std::string(rig.log.Get()).find("FAILED: Offset: T06 exceeded DAC limits!\n"),
              std::string::npos);
}

class DTmRampCalibrationTest : public DTmSimulatedBoardTest
{
};

// The simulated JR596 calibrates: with its caliber, every timing channel's
// samples have a mean difference of 100 and a mean sum near 255.
TEST_F(DTmRampCalibrationTest, SimulatedJR596Converges)
{
    Make("JR596");
    DTmCalibratorMeasures measures(board);
    DTmCalibratorTDC calibrator(&measures, progress, log);
    DTmCaliberTDC caliber(1, 1);
    const DDrCalFlags flags(0, 0, 0);
    ASSERT_EQ(calibrator.Calibrate(DTmParametersTDC::MakeDefault(), flags, &caliber).GetCode(), 0);
    EXPECT_NE(caliber, DTmCaliberTDC(1, 1));

    std::vector<DTmSample> storage(DTmCalibratorTDC::SamplesPerAcq);
    DTmCalDataArrayT<DTmSample> array;
    array.capacity = DTmCalibratorTDC::SamplesPerAcq;
    array.data = storage.data();
    ASSERT_EQ(measures
                  .Acquire(&caliber, &calibrator.GetCalParameters(), DTmCalibratorTDC::SamplesPerAcq,
                           progress, log, array)
                  .GetCode(),
              0);
    ASSERT_EQ(array.count, DTmCalibratorTDC::SamplesPerAcq);
    std::array<double, 13> sums{};
    std::array<double, 13> differences{};
    DTmCalibratorTDC::CalcAcqStats(array.data, array.count, &sums, &differences);
    for (size_t t = 0; t < 13; ++t) {
        EXPECT_NEAR(differences[t], 100, 0.5) << t;
        EXPECT_NEAR(sums[t], 255, 10) << t;
    }
}

// Measures that ask another thread to cancel the calibration during the
// first acquisition.
class CancellingMeasures : public DTmCalibratorMeasures
{
public:
    CancellingMeasures(DTmBoardTDC* board, DDrCalProgress& progress)
        : DTmCalibratorMeasures(board), m_progress(progress)
    {}

    DDrStatus AcqWaitEnd(uint32_t timeoutMs) override
    {
        if (!m_cancelled) {
            m_cancelled = true;
            std::thread([this] { m_progress.Cancel(); }).join();
        }
        return DTmCalibratorMeasures::AcqWaitEnd(timeoutMs);
    }

private:
    DDrCalProgress& m_progress;
    bool m_cancelled = false;
};

TEST_F(DTmRampCalibrationTest, ACancelFromAnotherThreadLeavesTheCaliber)
{
    Make("JR596");
    CancellingMeasures measures(board, progress);
    DTmCalibratorTDC calibrator(&measures, progress, log);
    const DTmCaliberTDC before(1234, 2345);
    DTmCaliberTDC caliber = before;
    progress.Start();
    const DDrStatus status =
        calibrator.Calibrate(DTmParametersTDC::MakeDefault(), DDrCalFlags(0, 0, 0), &caliber);
    progress.End();
    EXPECT_EQ(status.GetCode(), MORVANE_ERROR_OPERATION_CANCELLED);
    EXPECT_EQ(caliber, before);
}

// Measures that ask another thread to cancel the calibration during the
// first acquisition of the offset search, the first whose caliber moves the
// offsets off their starting code.
class OffsetCancellingMeasures : public DTmCalibratorMeasures
{
public:
    OffsetCancellingMeasures(DTmBoardTDC* board, DDrCalProgress& progress)
        : DTmCalibratorMeasures(board), m_progress(progress)
    {}

    DDrStatus AcqPrepare(const DTmCaliberTDC* caliber, const DTmParametersTDC* parameters) override
    {
        m_offsetSearch =
            m_offsetSearch || (caliber != nullptr && caliber->pairs[0].offset != DTmCaliberTDC::DefaultCode);
        return DTmCalibratorMeasures::AcqPrepare(caliber, parameters);
    }

    DDrStatus AcqWaitEnd(uint32_t timeoutMs) override
    {
        if (m_offsetSearch && !m_cancelled) {
            m_cancelled = true;
            std::thread([this] { m_progress.Cancel(); }).join();
        }
        return DTmCalibratorMeasures::AcqWaitEnd(timeoutMs);
    }

    bool Cancelled() const { return m_cancelled; }

private:
    DDrCalProgress& m_progress;
    bool m_offsetSearch = false;
    bool m_cancelled = false;
};

// The offset search cancelled in its first measure has no points to fit:
// the run is cancelled and hands back nothing, instead of ending as a
// success with every offset at its starting code.
TEST_F(DTmRampCalibrationTest, ACancelDuringTheOffsetSearchLeavesTheCaliber)
{
    Make("JR596");
    OffsetCancellingMeasures measures(board, progress);
    DTmCalibratorTDC calibrator(&measures, progress, log);
    const DTmCaliberTDC before(1234, 2345);
    DTmCaliberTDC caliber = before;
    progress.Start();
    const DDrStatus status =
        calibrator.Calibrate(DTmParametersTDC::MakeDefault(), DDrCalFlags(0, 0, 0), &caliber);
    progress.End();
    ASSERT_TRUE(measures.Cancelled());
    EXPECT_EQ(status.GetCode(), MORVANE_ERROR_OPERATION_CANCELLED);
    EXPECT_EQ(caliber, before);
}

} // namespace
