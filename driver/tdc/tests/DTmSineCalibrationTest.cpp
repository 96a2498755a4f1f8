#include <gtest/gtest.h>

#include "DDrCalFlags.h"
#include "DTmCalibratorMeasures.h"
#include "DTmCalibratorSine.h"
#include "DTmConversion.h"
#include "DTmSimulatedBoardTest.h"
#include "DTmSine.h"
#include "MvStatusCodes.h"

#include <cstring>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr double BinWidth = std::numbers::pi / 16;

TEST(DTmSineCalibration, LadderOfStartingFrequencies)
{
    std::vector<DTmCaliberSine> list;
    EXPECT_EQ(DTmCalibratorSine::AddCalibers(DTmCaliberSine(1.4e8, 128, 128, 0.03), 1.3e8, 1.5e8, 40, list)
                  .GetCode(),
              0);
    ASSERT_EQ(list.size(), 40u);
    const double first[] = {140.0e6, 140.5e6, 139.5e6, 141.0e6, 139.0e6, 141.5e6};
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_NEAR(list[k].records[5].frequency, first[k], 1e-3) << k;
    }
    EXPECT_NEAR(list[38].records[0].frequency, 130.5e6, 1e-3);
    EXPECT_NEAR(list[39].records[12].frequency, 150.0e6, 1e-3);
    std::set<double> seen;
    for (const DTmCaliberSine& candidate : list) {
        EXPECT_TRUE(seen.insert(candidate.records[3].frequency).second);
        EXPECT_EQ(candidate.records[3].amplitude, 128.0);
    }

    // Near the top of the range the upper side runs out: from then on the
    // base frequency stays in every candidate, the lower side not resumed.
    DTmCaliberSine high(1.4e8, 128, 128, 0.03);
    high.records[2].frequency = 1.49e8;
    list.clear();
    DTmCalibratorSine::AddCalibers(high, 1.3e8, 1.5e8, 40, list);
    const double expected[] = {149.0e6, 149.5e6, 148.5e6, 150.0e6, 148.0e6, 149.0e6, 149.0e6, 149.0e6};
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_NEAR(list[k].records[2].frequency, expected[k], 1e-3) << k;
    }
}

struct SineRig
{
    DDrCalProgress progress;
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DTmCalibratorSine calibrator{nullptr, progress, log};
};

UTlFittedSine Fit(double frequency, double amplitude)
{
    UTlFittedSine fit;
    fit.frequency = frequency;
    fit.amplitude = amplitude;
    fit.offset = 127;
    fit.damping = 0.02;
    return fit;
}

TEST(DTmSineCalibration, AveragesOfTheFits)
{
    SineRig rig;
    DTmCalibratorSine::FitLists fits;
    for (size_t t = 0; t < 13; ++t) {
        fits[t] = {Fit(1.39e8, 98), Fit(1.41e8, 102)};
    }
    fits[1] = {Fit(1.3e8, 100)};
    fits[2] = {Fit(1.5e8, 100)};
    fits[3] = {Fit(1.2999e8, 100)};
    fits[4].clear();
    DTmCaliberSine caliber(1.4e8, 128, 128, 0.03);
    const DTmCaliberSine before = caliber;
    EXPECT_EQ(rig.calibrator.GuessCaliber(fits, caliber).GetCode(), MORVANE_ERROR_CALIBRATION_FAILED);
    EXPECT_DOUBLE_EQ(caliber.records[0].frequency, 1.4e8);
    EXPECT_EQ(caliber.records[0].amplitude, 104.0);
    EXPECT_EQ(caliber.records[0].offset, 127.0);
    EXPECT_EQ(caliber.records[0].attenuation, 0.02);
    EXPECT_EQ(caliber.records[1].frequency, 1.3e8);
    EXPECT_EQ(caliber.records[2].frequency, 1.5e8);
    EXPECT_EQ(std::memcmp(&caliber.records[3], &before.records[3], sizeof before.records[3]), 0);
    EXPECT_EQ(std::memcmp(&caliber.records[4], &before.records[4], sizeof before.records[4]), 0);
    EXPECT_EQ(std::string(rig.log.Get()), "FAILED: T04: no fits\n");
    fits[4] = fits[0];
    EXPECT_EQ(rig.calibrator.GuessCaliber(fits, caliber).GetCode(), MORVANE_ERROR_CALIBRATION_FAILED);
    EXPECT_EQ(std::string(rig.log.Get()),
              "FAILED: T03: Frequency out of range: 1.2999e+08, should be between 1.3e+08 and 1.5e+08\n");
}

struct GapCase
{
    int32_t t;
    int32_t emptyFrom; // the emptiest window starts here (-1: all bins equal)
    double discriminant0;
    double expected;
};

TEST(DTmSineCalibration, PhaseGapWindows)
{
    const GapCase cases[] = {
        {3, -1, 0.0, BinWidth * 4.5},  {0, 30, 0.0, BinWidth * 2.5},
        {3, 30, 1.0, BinWidth / 2},    {3, 30, 4.0, 2 * std::numbers::pi + BinWidth / 2},
        {3, 25, 1.0, -BinWidth / 2},   {3, 25, 4.0, 29.5 * BinWidth},
        {3, 10, 4.0, BinWidth * 14.5},
    };
    for (const GapCase& run : cases) {
        SCOPED_TRACE(run.emptyFrom);
        DTmCalibratorSine::PhaseHistogram histogram{};
        for (int32_t bin = 1; bin <= 32; ++bin) {
            histogram[static_cast<size_t>(bin)] = 10;
        }
        // Bins outside the ring take no part.
        histogram[0] = 1000;
        histogram[33] = 1000;
        for (int32_t i = 1; run.emptyFrom >= 0 && i <= 9; ++i) {
            histogram[static_cast<size_t>((run.emptyFrom + i - 1) % 32 + 1)] = 0;
        }
        // 140 MHz: a gap of 9 bins.
        EXPECT_DOUBLE_EQ(DTmCalibratorSine::PhaseGapDiscriminant(histogram, 1.4e8, run.t, run.discriminant0),
                         run.expected);
    }
    EXPECT_EQ(DTmCalibratorSine::PhaseBin(-0.1), 0);
    EXPECT_EQ(DTmCalibratorSine::PhaseBin(0.0), 1);
    EXPECT_EQ(DTmCalibratorSine::PhaseBin(2 * std::numbers::pi), 33);
}

class DTmSineCalibrationTest : public DTmSimulatedBoardTest
{
protected:
    // Calibrates the JR598 made before through the measures given: the
    // calibration succeeds and every frequency of its caliber lies in the
    // accepted range.
    void Calibrate(DTmCalibratorMeasures& measures, DTmCaliberSine& caliber)
    {
        DTmCalibratorSine calibrator(&measures, progress, log);
        ASSERT_EQ(
            calibrator.Calibrate(DTmParametersTDC::MakeDefault(), DDrCalFlags(0, 0, 0), &caliber).GetCode(),
            0)
            << log.Get();
        for (const DTmCaliberSine::Record& record : caliber.records) {
            EXPECT_GE(record.frequency, 1.3e8);
            EXPECT_LE(record.frequency, 1.5e8);
        }
    }
};

// The simulated JR598 calibrates; its times, converted with the caliber,
// are all valid and lie within 10 ns of the stops' 500 ns.
TEST_F(DTmSineCalibrationTest, SimulatedJR598Calibrates)
{
    Make("JR598");
    DTmCalibratorMeasures measures(board);
    DTmCaliberSine caliber(1, 1, 1, 1);
    ASSERT_NO_FATAL_FAILURE(Calibrate(measures, caliber));

    DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    parameters.timingEnable = 0x1FFF;
    parameters.startCountFlag = 1;
    Acquire(parameters);
    std::vector<DTmSine> sines(64 * 13);
    auto count = static_cast<uint32_t>(sines.size());
    ASSERT_EQ(board->ReadSines(sines.data(), &count).GetCode(), 0);
    std::vector<uint8_t> bytes(count * DTmSine::Size);
    for (uint32_t k = 0; k < count; ++k) {
        sines[k].ToBytes(bytes.data() + k * DTmSine::Size);
    }
    MvT3DataDescriptor desc{};
    desc.dataPtr = bytes.data();
    desc.nbrValues = static_cast<int32_t>(16 * 13);
    parameters.corrections.fill(0);
    ASSERT_EQ(DTmConversion::SinesToReal64(desc, parameters, caliber).GetCode(), 0);
    for (int32_t k = 0; k < desc.nbrValues; ++k) {
        double value = 0;
        std::memcpy(&value, bytes.data() + 8 * k, 8);
        EXPECT_NEAR(value, 5e-7, 1e-8) << k;
    }
}

// The module signals no end of the scan's second acquisition in time: its
// wait answers the time-out and leaves the acquisition armed, as a test
// signal that stopped would.
class TimingOutMeasures : public DTmCalibratorMeasures
{
public:
    using DTmCalibratorMeasures::DTmCalibratorMeasures;

    DDrStatus AcqWaitEnd(uint32_t timeoutMs) override
    {
        return ++m_waits == 2 ? DDrStatus(MORVANE_ERROR_ACQ_TIMEOUT)
                              : DTmCalibratorMeasures::AcqWaitEnd(timeoutMs);
    }

    int Waits() const { return m_waits; }

private:
    int m_waits = 0;
};

// A time-out ends the scan's acquisition, and the records read before it
// are fitted as usual: the first acquisition's records give every timing
// channel its fits, so the calibration averages them, searches the phase
// gaps in the next acquisition and hands its caliber back.
TEST_F(DTmSineCalibrationTest, ATimeOutEndsTheScanWithTheRecordsReadBeforeIt)
{
    Make("JR598");
    TimingOutMeasures measures(board);
    DTmCaliberSine caliber(1, 1, 1, 1);
    Calibrate(measures, caliber);
    EXPECT_GT(measures.Waits(), 2) << "the phase-gap search acquired nothing";
}

// The acquisition whose wait times out is one whose step the module
// refused: its rearm, which left it unarmed so that no end came, or the
// disarm and stop after the time-out, which left it running.
class RefusingMeasures : public DTmCalibratorMeasures
{
public:
    enum class Step
    {
        Rearm,
        CleanUp
    };

    RefusingMeasures(DTmBoardTDC* board, int timedOutWait, Step refused)
        : DTmCalibratorMeasures(board), m_timedOutWait(timedOutWait), m_refused(refused)
    {}

    DDrStatus AcqStart() override
    {
        const DDrStatus status = DTmCalibratorMeasures::AcqStart();
        const bool refused = ++m_starts == m_timedOutWait && m_refused == Step::Rearm;
        return refused ? DDrStatus(MORVANE_ERROR_IO_DEVICE_OFF) : status;
    }

    DDrStatus AcqWaitEnd(uint32_t timeoutMs) override
    {
        if (++m_waits == m_timedOutWait) {
            m_timedOut = true;
            return MORVANE_ERROR_ACQ_TIMEOUT;
        }
        return DTmCalibratorMeasures::AcqWaitEnd(timeoutMs);
    }

    DDrStatus AcqCleanUp() override
    {
        const DDrStatus status = DTmCalibratorMeasures::AcqCleanUp();
        const bool refused = m_timedOut && m_refused == Step::CleanUp;
        m_timedOut = false;
        return refused ? DDrStatus(MORVANE_ERROR_IO_DEVICE_OFF) : status;
    }

private:
    int m_timedOutWait;
    Step m_refused;
    int m_starts = 0;
    int m_waits = 0;
    bool m_timedOut = false;
};

// A time-out only ends its acquisition (the scan's, at its second wait),
// but a step the module refused around it is the calibration's error: the
// calibration answers the device's error and hands no caliber back.
TEST_F(DTmSineCalibrationTest, AStepRefusedAroundATimeOutFailsTheCalibration)
{
    Make("JR598");
    struct Case
    {
        const char* name;
        int timedOutWait;
        RefusingMeasures::Step refused;
    };
    for (const Case& c : {Case{"scan, rearm", 2, RefusingMeasures::Step::Rearm},
                          Case{"scan, disarm and stop", 2, RefusingMeasures::Step::CleanUp}}) {
        SCOPED_TRACE(c.name);
        RefusingMeasures measures(board, c.timedOutWait, c.refused);
        DTmCalibratorSine calibrator(&measures, progress, log);
        DTmCaliberSine caliber(1, 1, 1, 1);
        EXPECT_EQ(
            calibrator.Calibrate(DTmParametersTDC::MakeDefault(), DDrCalFlags(0, 0, 0), &caliber).GetCode(),
            MORVANE_ERROR_IO_DEVICE_OFF);
        EXPECT_TRUE(caliber == DTmCaliberSine(1, 1, 1, 1));
    }
}

} // namespace
