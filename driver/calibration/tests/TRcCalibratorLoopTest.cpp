#include <gtest/gtest.h>

#include "CommaLocale.h"
#include "DDrCalFlags.h"
#include "FailingAllocationsScope.h"
#include "MvCalControls.h"
#include "MissingTool.h"
#include "TRcBoardConfA.h"
#include "TRcCalFlags.h"
#include "TRcCalibratorGain.h"
#include "TRcCalibratorOffset.h"
#include "TRcCalibratorOffsetRelative.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TestKX823CalInstrument.h"
#include "TestLevelPlant.h"
#include "TestLogLines.h"
#include "UTlLogFile.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cal_loop_test {

constexpr double Rate = 1e9;
constexpr int32_t AdcCodes = 256;
constexpr int32_t StepIndex = 2;
constexpr int32_t Base = StepIndex * 10000;

// The verbose flags, whose runs log their heading and every iteration.
const TRcCalFlags verboseFlags{0, 0, DDrCalFlags::Verbose, nullptr};

// The logged entries, one after the other, for a failure message.
std::string Joined(const TestLogLines& log)
{
    std::string text;
    for (const std::string& line : log.lines) {
        text += line;
    }
    return text;
}

// The number of logged entries that end with the given text.
int32_t EntriesEndingWith(const TestLogLines& log, const std::string& tail)
{
    int32_t found = 0;
    for (const std::string& line : log.lines) {
        found +=
            line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    }
    return found;
}

// The test family's channel 0 at 0.5 V full scale with the level plant bound
// to the instrument.
class LevelPlantChannel : public TestKX823CalInstrument
{
protected:
    void SetUp() override
    {
        TestKX823CalInstrument::SetUp();
        if (board == nullptr)
            return;
        conf->values.adcSampleRate = Rate;
        plant = std::make_unique<TestLevelPlant>(board, board->GetBoardDesc());
        plant->SetInstrP(instrument, 1.0);
        channel = board->GetDigChanDesc(0);
        ASSERT_TRUE(plant->SetChannelFullScale(20, *channel));
        chanConf.intChan = 0;
        chanConf.adcSampleRate = Rate;
    }

    void TearDown() override
    {
        plant.reset();
        TestKX823CalInstrument::TearDown();
    }

    // Offset DAC codes per LSB of mean with set 0: 65536 codes over 2.5 V,
    // an 8-bit converter over the channel's full scale.
    double OffsetCodesPerLsb() const
    {
        const double fullScale = plant->GetChannelFullScale(*channel);
        return 65536.0 * (fullScale / AdcCodes) / 2.5;
    }

    const TRcChanDesc* channel = nullptr;
    std::unique_ptr<TestLevelPlant> plant;
    TRcChanConf chanConf;
    const TRcCalFlags flags{0, 0, 0, nullptr};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
};

TEST_F(LevelPlantChannel, TheOffsetConvergesOnTheClosedFormCode)
{
    ASSERT_DOUBLE_EQ(0.5, plant->GetChannelFullScale(*channel));
    ASSERT_DOUBLE_EQ(51.2, OffsetCodesPerLsb());
    struct Case
    {
        double firstMeanLsb;
        int32_t code;
        int32_t iterations;
    };
    // +3 LSB moves the code by trunc(51.2 x 3) = 153 and the rest is within
    // 1 LSB; a mean within the tolerance keeps the code.
    for (const Case& c : {Case{3.0, 153, 1}, Case{-3.0, -153, 1}, Case{0.75, 0, 0}, Case{12.5, 640, 1}}) {
        TRcCalibratorOffset calibrator(nullptr, 0, AdcCodes);
        plant->reads.clear();
        plant->offsetCode = [&] { return calibrator.GetDeltaOffset(Rate); };
        plant->offsetLsbPerCode = 1.0 / OffsetCodesPerLsb();
        plant->offsetTarget = c.firstMeanLsb * OffsetCodesPerLsb();
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        calibrator.Calibrate(*plant, chanConf, log, flags, 25.0, StepIndex, status);
        EXPECT_EQ(TRcCalStatus::CalSucceed, status.Get()) << c.firstMeanLsb;
        EXPECT_EQ(c.code, calibrator.GetDeltaOffset(Rate)) << c.firstMeanLsb;
        EXPECT_EQ(c.iterations, calibrator.GetIterationsNbr()) << c.firstMeanLsb;
        std::vector<int32_t> expected;
        for (int32_t i = 0; i <= c.iterations; ++i)
            expected.push_back(Base + 100 * i);
        EXPECT_EQ(expected, plant->reads) << c.firstMeanLsb;
        // The point at the rate is explicit even when the code did not move.
        EXPECT_FALSE(calibrator.GetInterpolator().IsEmpty()) << c.firstMeanLsb;
    }
}

TEST_F(LevelPlantChannel, ADeadOffsetDacFailsAtIterationTen)
{
    TRcCalibratorOffset calibrator(nullptr, 0, AdcCodes);
    plant->offsetLsbPerCode = 1.0;
    plant->offsetTarget = 10.0;
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    calibrator.Calibrate(*plant, chanConf, log, flags, 25.0, 0, status);
    EXPECT_EQ(TRcCalStatus::CalFailed, calibrator.GetStatus().Get());
    EXPECT_EQ(TRcCalStatus::CalFailed, status.Get());
    EXPECT_EQ(10, calibrator.GetIterationsNbr());
    EXPECT_EQ(11u, plant->reads.size());
}

TEST_F(LevelPlantChannel, AnInterruptedStatusSkipsTheRun)
{
    TRcCalibratorOffset calibrator(nullptr, 0, AdcCodes);
    TRcCalStatus status(TRcCalStatus::CalCancelled);
    calibrator.Calibrate(*plant, chanConf, log, flags, 25.0, 0, status);
    EXPECT_TRUE(plant->reads.empty());
    EXPECT_TRUE(calibrator.IsCalInvalid());
    EXPECT_TRUE(calibrator.GetInterpolator().IsEmpty());
}

// The flag is the board's, which later calibrations and acquisitions start
// from: a run that runs out of memory anywhere takes it off as one that ends
// does.
TEST_F(LevelPlantChannel, AnOffsetRunThatRunsOutOfMemoryTakesItsFlagOff)
{
    TRcCalibratorOffset calibrator(nullptr, 0, AdcCodes);
    plant->offsetCode = [&] { return calibrator.GetDeltaOffset(Rate); };
    plant->offsetLsbPerCode = 1.0 / OffsetCodesPerLsb();
    plant->offsetTarget = 3.0 * OffsetCodesPerLsb();
    const TRcBoardConfA& boardConf = *plant->GetBoardConf();
    const long failures = failing_allocations::EachAllocationFailing(
        [&] {
            TRcCalStatus status(TRcCalStatus::CalSucceed);
            calibrator.Calibrate(*plant, chanConf, log, flags, 25.0, StepIndex, status);
        },
        [&](long number) {
            EXPECT_FALSE(boardConf.HasCalFlag(MvCalCalibrateOffsetOrGain)) << number;
            plant->RemoveCalFlag(MvCalCalibrateOffsetOrGain);
            calibrator.Clear();
        });
    EXPECT_GT(failures, 0);
}

// Set 2: 256 codes, tolerance 0.2 LSB. The plant's slave falls by 35 LSB
// over the DAC, so the measured range is +35 LSB.
class RelativeOffset : public LevelPlantChannel
{
protected:
    void SetUp() override
    {
        LevelPlantChannel::SetUp();
        if (plant == nullptr)
            return;
        plant->relativeCode = [&] { return calibrator.GetDeltaOffset(Rate); };
        plant->relativeLsbPerCode = -RangeLsb / 255.0;
    }

    TRcCalStatus Run()
    {
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        return calibrator.Calibrate(nullptr, *plant, 0, 1, *channel, log, flags, 25.0, 0, 2, status);
    }

    static constexpr double RangeLsb = 35.0;
    TRcCalibratorOffsetRelative calibrator;
};

TEST_F(RelativeOffset, TheSlaveConvergesOnTheMasterAfterTheRangeMeasure)
{
    struct Case
    {
        double deviation;
        int32_t code;
    };
    // 0.3 x 256 / (1.05 x 35) = 2.09: two codes down; 0.05 LSB is within
    // the tolerance; -1.5 LSB: 10.45, ten codes up, then 0.13 LSB left.
    for (const Case& c : {Case{0.3, 126}, Case{0.05, 128}, Case{-1.5, 138}}) {
        calibrator.Clear();
        plant->reads.clear();
        plant->slaveShift = -c.deviation;
        EXPECT_EQ(TRcCalStatus::CalSucceed, Run().Get()) << c.deviation;
        EXPECT_NEAR(RangeLsb, calibrator.GetDacRange(), 1e-9);
        EXPECT_NEAR(0.0, calibrator.GetSigma(), 1e-9);
        EXPECT_EQ(c.code, calibrator.GetDeltaOffset(Rate)) << c.deviation;
        // Three passes of two acquisitions, master and slave each.
        const std::vector<int32_t> firstPass{2000000, 2000000, 4000000, 4000000};
        ASSERT_LE(12u, plant->reads.size());
        EXPECT_EQ(firstPass, std::vector<int32_t>(plant->reads.begin(), plant->reads.begin() + 4));
        EXPECT_EQ(2000200, plant->reads[8]);
    }
}

TEST_F(RelativeOffset, ARangeMeasureCutShortLeavesTheRangeUnmeasured)
{
    plant->slaveShift = -0.3;
    plant->failAfterReads = 5;
    EXPECT_EQ(TRcCalStatus::CalCancelled, Run().Get());
    EXPECT_EQ(-1.0, calibrator.GetDacRange());
    EXPECT_EQ(-1.0, calibrator.GetSigma());

    // The next run measures it again.
    plant->failAfterReads = -1;
    plant->reads.clear();
    EXPECT_EQ(TRcCalStatus::CalSucceed, Run().Get());
    EXPECT_EQ(2000000, plant->reads.front());
    EXPECT_NEAR(RangeLsb, calibrator.GetDacRange(), 1e-9);
    EXPECT_EQ(126, calibrator.GetDeltaOffset(Rate));
}

TEST_F(RelativeOffset, AFlatDacTakesTenLsbAndIsMeasuredOnce)
{
    plant->relativeLsbPerCode = 0.0;
    plant->slaveShift = 0.0;
    EXPECT_EQ(TRcCalStatus::CalSucceed, Run().Get());
    EXPECT_EQ(10.0, calibrator.GetDacRange());
    plant->reads.clear();
    EXPECT_EQ(TRcCalStatus::CalSucceed, Run().Get());
    EXPECT_EQ((std::vector<int32_t>{0, 0}), plant->reads);
}

// A slave that the DAC cannot move fails at iteration ten; its failure line
// names the channel only, as the relative offset belongs to the pair and not
// to one converter.
TEST_F(RelativeOffset, AFailureLineNamesTheChannelAndNoConverter)
{
    plant->relativeLsbPerCode = 0.0;
    plant->slaveShift = 5.0;
    TestLogLines lines;
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    calibrator.Calibrate(nullptr, *plant, 0, 1, *channel, lines, flags, 25.0, 0, 2, status);
    EXPECT_EQ(TRcCalStatus::CalFailed, calibrator.GetStatus().Get());
    EXPECT_EQ(10, calibrator.GetIterationsNbr());
    int32_t failureLines = 0;
    for (const std::string& line : lines.lines) {
        if (line.find("Relative offset") == std::string::npos || line.rfind("FAILED", 0) != 0)
            continue;
        ++failureLines;
        EXPECT_EQ(0u, line.find("FAILED Channel ")) << line;
        EXPECT_EQ(std::string::npos, line.find("ADC")) << line;
        EXPECT_NE(std::string::npos, line.find(", Relative offset, ")) << line;
    }
    EXPECT_EQ(1, failureLines);
}

// The flag is the board's and the range measure parks the code at both ends
// of the DAC: a run that runs out of memory anywhere takes the flag off and
// leaves the code it had, as one that ends does.
TEST_F(RelativeOffset, ARunThatRunsOutOfMemoryTakesItsFlagOffAndLeavesNoDacEndCode)
{
    plant->slaveShift = -0.3;
    const TRcBoardConfA& boardConf = *plant->GetBoardConf();
    const long failures = failing_allocations::EachAllocationFailing(
        [&] { Run(); },
        [&](long number) {
            EXPECT_FALSE(boardConf.HasCalFlag(MvCalCalibrateOffsetOrGain)) << number;
            // Until its range is measured the run has corrected nothing.
            if (calibrator.GetDacRange() == -1.0) {
                EXPECT_EQ(128, calibrator.GetDeltaOffset(Rate)) << number;
            }
            plant->RemoveCalFlag(MvCalCalibrateOffsetOrGain);
            calibrator.Clear();
        });
    EXPECT_GT(failures, 0);
}

// The heading of a verbose run, read back from the calibration log, keeps a
// decimal point whatever locale the program around the library chose: a
// comma would split the line's comma-separated fields.
TEST_F(RelativeOffset, TheVerboseHeadingKeepsADecimalPointInACommaLocale)
{
    const CommaLocale comma;
    if (!comma.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    plant->slaveShift = -0.3;
    TestLogLines lines;
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    calibrator.Calibrate(nullptr, *plant, 0, 1, *channel, lines, verboseFlags, 25.0, 0, 2, status);
    EXPECT_EQ(TRcCalStatus::CalSucceed, calibrator.GetStatus().Get());
    EXPECT_EQ(1, EntriesEndingWith(lines, "        ,sigma [LSB]: 0.000, dac range [LSB]: 35.000\n"))
        << Joined(lines);
}

// Set 17: 256 codes, tolerance 0.5 LSB. The master's swing between the two
// levels of +-0.375 of the full scale grows 0.2 % per code above 140.
class MasterGain : public LevelPlantChannel
{
protected:
    void SetUp() override
    {
        LevelPlantChannel::SetUp();
        if (plant == nullptr)
            return;
        plant->gainCode = [&] { return calibrator.GetGain(0, Rate); };
        plant->gainTargetCode = 140.0;
        plant->gainPerCode = 0.002;
    }

    TRcCalStatus Run()
    {
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        return calibrator.Calibrate(*plant, 0, 0, *channel, Rate, 25.0, 256.0, log, flags, 0, status);
    }

    TRcCalibratorGain calibrator{nullptr, 17};
};

TEST_F(MasterGain, TheSwingConvergesOnTheIdealOneOnTwoLevels)
{
    EXPECT_EQ(TRcCalStatus::CalSucceed, Run().Get());
    // Range: (low - high) x 2 = -0.75 x 256 x 255 x 0.002 = -97.92 LSB.
    // From 128 the error is 0.75 x 256 x 12 x 0.002 = 4.608 LSB: the step is
    // round(4.608 x 256 / (1.05 x -97.92)) = -11, leaving 0.384 LSB.
    EXPECT_NEAR(-97.92, calibrator.GetDcRange(), 1e-9);
    EXPECT_EQ(139, calibrator.GetGain(0, Rate));
    EXPECT_EQ(1, calibrator.GetIterationsNbr());
    EXPECT_NEAR(0.384, calibrator.GetLastDeviation(), 1e-9);
    // Both levels of an iteration carry its number.
    const std::vector<int32_t> loop(plant->reads.end() - 4, plant->reads.end());
    EXPECT_EQ((std::vector<int32_t>{0, 0, 100, 100}), loop);
    EXPECT_DOUBLE_EQ(0.0, channel->GetDigSetupCalP()->GetOffset());
}

TEST_F(MasterGain, TheVerboseHeadingKeepsADecimalPointInACommaLocale)
{
    const CommaLocale comma;
    if (!comma.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    TestLogLines lines;
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    calibrator.Calibrate(*plant, 0, 0, *channel, Rate, 25.0, 256.0, lines, verboseFlags, 0, status);
    EXPECT_EQ(TRcCalStatus::CalSucceed, status.Get());
    EXPECT_EQ(1, EntriesEndingWith(lines, "        , sigma 0.000[LSB], dac range -97.920[LSB]\n"))
        << Joined(lines);
}

TEST_F(MasterGain, ARangeMeasureCutShortLeavesTheRangeUnmeasured)
{
    plant->failAfterReads = 3;
    EXPECT_EQ(TRcCalStatus::CalCancelled, Run().Get());
    EXPECT_EQ(-1.0, calibrator.GetDcRange());
    EXPECT_EQ(-1.0, calibrator.GetDcRangeSigma());
}

// The flags and the channel's offset are the board's, which later
// calibrations and acquisitions start from, and the range measure parks the
// code at both ends of the DAC: a run that runs out of memory anywhere puts
// them back as one that ends does.
TEST_F(MasterGain, ARunThatRunsOutOfMemoryPutsTheFlagsTheOffsetAndTheCodeBack)
{
    struct Case
    {
        const char* what;
        bool alternatingRange;
    };
    for (const Case& c : {Case{"two-level run", false}, Case{"alternating range measure", true}}) {
        SCOPED_TRACE(c.what);
        const TRcBoardConfA& boardConf = *plant->GetBoardConf();
        const long failures = failing_allocations::EachAllocationFailing(
            [&] {
                if (c.alternatingRange) {
                    TRcCalStatus status(TRcCalStatus::CalSucceed);
                    calibrator.MeasureSigmaAndDacRange_Alternative(flags, *channel, *plant, Rate, 0, status);
                } else {
                    Run();
                }
            },
            [&](long number) {
                EXPECT_FALSE(boardConf.HasCalFlag(MvCalCalibrateOffsetOrGain)) << number;
                EXPECT_FALSE(boardConf.HasCalFlag(MvCalGenOnDelay)) << number;
                EXPECT_DOUBLE_EQ(0.0, channel->GetDigSetupCalP()->GetOffset()) << number;
                // Until its range is measured the run has corrected nothing.
                if (calibrator.GetDcRange() == -1.0 && calibrator.GetAcRange() == -1.0) {
                    EXPECT_EQ(128, calibrator.GetGain(0, Rate)) << number;
                }
                plant->RemoveCalFlag(MvCalCalibrateOffsetOrGain);
                plant->RemoveCalFlag(MvCalGenOnDelay);
                plant->SetChannelOffset(0.0, *channel);
                calibrator.Clear();
            });
        EXPECT_GT(failures, 0);
    }
}

// The slave at position 1 against a master at the ideal gain.
class SlaveGain : public MasterGain
{
protected:
    void SetUp() override
    {
        MasterGain::SetUp();
        if (plant == nullptr)
            return;
        plant->gainPosition = 1;
        plant->referenceAtLevel = true;
    }

    TRcCalStatus RunSlave()
    {
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        return calibrator.Calibrate(*plant, 0, 1, *channel, Rate, 25.0, 256.0, log, flags, 0, status);
    }
};

TEST_F(SlaveGain, BelowOneVoltTheSlaveMatchesTheMastersLevelsAsTheMasterDoesTheIdeal)
{
    // The master's swing is the ideal one: the same closed form as the
    // master's own run.
    ASSERT_DOUBLE_EQ(0.5, plant->GetChannelFullScale(*channel));
    EXPECT_EQ(TRcCalStatus::CalSucceed, RunSlave().Get());
    EXPECT_NEAR(-97.92, calibrator.GetDcRange(), 1e-9);
    EXPECT_EQ(-1.0, calibrator.GetAcRange());
    EXPECT_EQ(139, calibrator.GetGain(0, Rate));
    EXPECT_EQ(1, calibrator.GetIterationsNbr());
}

TEST_F(SlaveGain, TheAlternatingSignalsRangeIsTheSpreadsChangeOverTheDac)
{
    // This measurement service calibrates in style 1, where no slave takes
    // the alternating method: its range measure is run on its own.
    ASSERT_NE(0, plant->GetCalibrationStyle());
    ASSERT_TRUE(plant->SetChannelFullScale(22, *channel));
    plant->sdev = 10.0;
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    calibrator.MeasureSigmaAndDacRange_Alternative(flags, *channel, *plant, Rate, 1, status);
    // The spread at code 0 less at 255: -255 x 10 x 0.002 = -5.1, the same
    // in all three passes; the code is back where it was.
    EXPECT_NEAR(-5.1, calibrator.GetAcRange(), 1e-9);
    EXPECT_EQ(0.0, calibrator.GetAcRangeSigma());
    EXPECT_EQ(-1.0, calibrator.GetDcRange());
    EXPECT_EQ(128, calibrator.GetGain(0, Rate));
    EXPECT_EQ(6u, plant->reads.size());
    EXPECT_EQ(std::string::npos, plant->CalFlagString().find("GenOnDelay"));

    plant->failAfterReads = 8;
    calibrator.Clear();
    calibrator.MeasureSigmaAndDacRange_Alternative(flags, *channel, *plant, Rate, 1, status);
    EXPECT_EQ(TRcCalStatus::CalCancelled, status.Get());
    EXPECT_EQ(-1.0, calibrator.GetAcRange());
}

} // namespace cal_loop_test
