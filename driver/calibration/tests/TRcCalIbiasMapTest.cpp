#include <gtest/gtest.h>

#include "DDrCalProgress.h"
#include "DDrPartList.h"
#include "FailingAllocationsScope.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalFlags.h"
#include "TRcCalIbiasMap.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorIBias.h"
#include "TRcCalibratorMeasuresChar.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TestCalDesc.h"
#include "TestKX823CalInstrument.h"
#include "TestCalPayload.h"
#include "UTlAttrList.h"
#include "UTlInterpolator.h"
#include "UTlLogFile.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cal_ibias_map_test {

constexpr double Rate = 1e9;
constexpr int32_t Target = 1500;

// The mean code of the channel: 0 in any calibration state but 2, where the
// bias current shows as the distance of the DAC code from the one that
// cancels it, in LSB of the channel's full scale (8-bit codes).
class LeakagePlant : public TRcCalibratorMeasuresChar
{
public:
    using TRcCalibratorMeasuresChar::TRcCalibratorMeasuresChar;

    TRcCalStatus ReadTraceAverage(const TRcChanConf&, double* mean, double* sdev, ADCAverageTraceType,
                                  const char*, const TRcCalFlags&, int32_t acqNbr, UTlLogFile*) override
    {
        acquisitions.push_back(acqNbr);
        const TRcChannelSetup& channel = *GetDigChanDesc(0)->GetDigSetupCalP();
        const TRcCalibratorIBias::CalConstantsValue& set = TRcCalibratorIBias::GetCalConstantsValue(3);
        const double voltsPerLsb =
            GetChannelFullScale(*GetDigChanDesc(0)) /
            GetDigChanDesc(0)->GetAttenuation(channel.GetFullScale(UTlVar::Status::Coherent)) / 256.0;
        *mean = channel.GetCalState() != 2
                    ? 0.0
                    : (Target - code()) * set.dacFullScale / set.dacCodes / voltsPerLsb;
        *sdev = 0.5;
        return TRcCalStatus::CalSucceed;
    }

    std::function<int32_t()> code;
    std::vector<int32_t> acquisitions;
};

// The test family's instrument with its channel 0 at 50 Ohm in the
// calibration setup and the plant bound to it.
class IbiasOnInstrument : public TestKX823CalInstrument
{
protected:
    void SetUp() override
    {
        TestKX823CalInstrument::SetUp();
        if (board == nullptr)
            return;
        conf->values.chanConf.adcSampleRate = Rate;
        conf->values.chanConf.nbrAdc = 1;
        plant = std::make_unique<LeakagePlant>(board, board->GetBoardDesc());
        plant->SetInstrP(instrument, 1.0);
        channel = board->GetDigChanDesc(0);
        ASSERT_EQ(0, TRcCalibratorMeasuresA::SetCalImpIndex(*channel, 0).GetCode());
        channel->GetDigSetupCalP()->Update();
        ASSERT_EQ(2, channel->GetDigSetupCalP()->GetImpedance());
        calDesc.values.ibias = 3;
        step.Add_s32(TRcCalSeqSetupItem::AttrPath, 0);
        step.Add_s32(TRcCalSeqSetupItem::AttrChannel, 0);
        step.Add_s32(TRcCalSeqSetupItem::AttrInput, 0);
        step.Add_s32(TRcCalSeqSetupItem::AttrImpIndex, 0);
        step.Add_s32(TRcCalSeqSetupItem::AttrFullScale, 20);
        step.Add_s32(TRcCalSeqSetupItem::AttrBwLimit, 1);
    }

    void TearDown() override
    {
        plant.reset();
        TestKX823CalInstrument::TearDown();
    }

    // Gives the table the points alone: a code at the rate and at the rates
    // around it.
    void FillAroundTheRate(UTlInterpolator& table) const
    {
        table.Clear();
        for (const auto& [rate, code] : points)
            table.Add(rate, code);
    }

    const std::map<double, double> points{{Rate / 2, 1000}, {Rate, 1234}, {Rate * 2, 3000}};
    TRcChanDesc* channel = nullptr;
    std::unique_ptr<LeakagePlant> plant;
    UTlAttrList list{1};
    TRcCalTimers timers{list};
    TestCalDesc calDesc;
    DDrPartList parts;
    TRcCalSeqSetup step;
    const TRcCalFlags flags{0, 0, 0, nullptr};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
};

TEST_F(IbiasOnInstrument, TheCodeConvergesWhereTheCalibrationStateLeavesTheMeanAlone)
{
    TRcCalIbiasMap map(parts, TRcCal::IdBoard_CalIbias, timers, calDesc, board->GetBoardDesc());
    const TRcCalAdcIndex index(step, 0);
    plant->code = [&] { return map.GetCalVal(index)->GetIBiasCorrDac(*channel, Rate); };
    channel->GetDigSetupCalP()->SetCalState(1);

    EXPECT_EQ(TRcCalStatus::CalSucceed, map.Calibrate(flags, step, *plant, log, 3, 25.0, progress).Get());
    const TRcCalibratorIBias& calibrator = *map.Get(index);
    EXPECT_EQ(Target, calibrator.GetIBiasCorrDac(*channel, Rate));
    // From the default code, one correction, then a pass within 0.5 LSB.
    EXPECT_EQ(1, calibrator.GetIterationsNbr());
    EXPECT_EQ((std::vector<int32_t>{30100, 30101, 30102}), plant->acquisitions);
    EXPECT_EQ(1, channel->GetDigSetupCalP()->GetCalState());
    // Only the step's channel has a code.
    EXPECT_EQ(TRcCalibratorIBias::DefaultCode, calibrator.GetIBiasCorrDac(*board->GetDigChanDesc(1), Rate));
}

TEST_F(IbiasOnInstrument, NothingRunsWithADisabledSetOrAfterAnInterruption)
{
    TRcCalibratorIBias calibrator(nullptr, 3, 256);
    plant->code = [&] { return calibrator.GetIBiasCorrDac(*channel, Rate); };
    TRcChanConf conf;
    conf.adcSampleRate = Rate;
    TRcCalStatus cancelled(TRcCalStatus::CalCancelled);
    EXPECT_EQ(TRcCalStatus::CalCancelled,
              calibrator.Calibrate(*plant, conf, log, flags, 25.0, 0, cancelled).Get());

    TRcCalibratorIBias disabled(nullptr, 0, 256);
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    EXPECT_EQ(TRcCalStatus::CalSucceed, disabled.Calibrate(*plant, conf, log, flags, 25.0, 0, status).Get());

    EXPECT_TRUE(plant->acquisitions.empty());
    EXPECT_TRUE(calibrator.IsCalInvalid());
    EXPECT_TRUE(disabled.IsCalInvalid());
    // No table was made for the channel, so nothing is saved.
    TRcCalBinFileBufferOut out;
    EXPECT_EQ(0, disabled.CalSaveTo(out).GetCode());
    EXPECT_EQ(0u, out.GetLength());
    EXPECT_EQ(TRcCalibratorIBias::DefaultCode, calibrator.GetIBiasCorrDac(*channel, Rate));
}

// The channel's table is the calibration values later setups load: a run
// that runs out of memory before it measures anything leaves it as it was,
// the rate's code made explicit in place of its point, never after taking
// the point away (the rate would read the codes of the rates around it).
TEST_F(IbiasOnInstrument, ARunThatRunsOutOfMemoryBeforeItMeasuresKeepsTheTable)
{
    TRcCalibratorIBias calibrator(nullptr, 3, 256);
    UTlInterpolator& table = *calibrator.GetCalValues(channel->GetIntChanNbr());
    const auto fill = [&] { FillAroundTheRate(table); };
    fill();
    bool measured = false;
    plant->code = [&] {
        measured = true;
        return calibrator.GetIBiasCorrDac(*channel, Rate);
    };
    TRcChanConf conf;
    conf.adcSampleRate = Rate;
    long before = 0;
    failing_allocations::EachAllocationFailing(
        [&] {
            measured = false;
            TRcCalStatus status(TRcCalStatus::CalSucceed);
            calibrator.Calibrate(*plant, conf, log, flags, 25.0, 0, status);
        },
        [&](long number) {
            if (!measured) {
                ++before;
                EXPECT_EQ(points, table.GetPoints()) << number;
            }
            fill();
        });
    EXPECT_LT(0, before);
}

// A correction that runs out of memory leaves the rate its own point, with
// the code of before or the corrected one: taking the point away before the
// new one was made would leave the rate reading the codes of the rates
// around it. The points of the other rates stay as they were.
TEST_F(IbiasOnInstrument, ACorrectionThatRunsOutOfMemoryKeepsThePointOfTheRate)
{
    TRcCalibratorIBias calibrator(nullptr, 3, 256);
    UTlInterpolator& table = *calibrator.GetCalValues(channel->GetIntChanNbr());
    const auto fill = [&] { FillAroundTheRate(table); };
    fill();
    calibrator.CorrectIBias(plant.get(), *channel, 4.0, Rate);
    const double corrected = table.GetPoints().at(Rate);
    ASSERT_NE(points.at(Rate), corrected);
    fill();
    const long failures = failing_allocations::EachAllocationFailing(
        [&] { calibrator.CorrectIBias(plant.get(), *channel, 4.0, Rate); },
        [&](long number) {
            SCOPED_TRACE(number);
            std::map<double, double> left = table.GetPoints();
            ASSERT_EQ(1u, left.count(Rate));
            EXPECT_TRUE(left.at(Rate) == points.at(Rate) || left.at(Rate) == corrected) << left.at(Rate);
            left[Rate] = points.at(Rate);
            EXPECT_EQ(points, left);
            fill();
        });
    EXPECT_LT(0, failures);
}

// The calibration setup outlives the calibration: a run that runs out of
// memory while the input is switched to its measuring state must switch it
// back, or every later calibration would measure in that state.
TEST_F(IbiasOnInstrument, ARunThatRunsOutOfMemoryPutsTheCalibrationStateBack)
{
    TRcCalIbiasMap map(parts, TRcCal::IdBoard_CalIbias, timers, calDesc, board->GetBoardDesc());
    const TRcCalAdcIndex index(step, 0);
    // The plant asks for the code only in the measuring state; the first
    // allocation after that fails.
    bool armed = false;
    plant->code = [&] {
        if (!armed) {
            armed = true;
            failing_allocations::allocationsUntilFailure = 1;
        }
        return map.GetCalVal(index)->GetIBiasCorrDac(*channel, Rate);
    };
    TRcChannelSetup& setup = *channel->GetDigSetupCalP();
    setup.SetCalState(1);
    {
        const failing_allocations::FailingAllocations disarmed(0, true);
        EXPECT_THROW(map.Calibrate(flags, step, *plant, log, 3, 25.0, progress), std::bad_alloc);
    }
    ASSERT_TRUE(armed);
    EXPECT_EQ(1, setup.GetCalState());
}

TEST_F(IbiasOnInstrument, StepsDifferingInBandwidthHaveTwoCalibratorsAndEqualStepsShareOne)
{
    TRcCalIbiasMap map(parts, TRcCal::IdBoard_CalIbias, timers, calDesc, board->GetBoardDesc());
    TRcCalSeqSetup other(step);
    other.Replace_s32(TRcCalSeqSetupItem::AttrBwLimit, 1, 2);
    for (const TRcCalSeqSetup* setup : {&step, &other, &step})
        map.CalClear(*plant, flags, *setup);
    EXPECT_NE(nullptr, map.Get(TRcCalAdcIndex(step, 0)));
    EXPECT_NE(nullptr, map.Get(TRcCalAdcIndex(other, 0)));
    EXPECT_EQ(nullptr, map.Get(TRcCalAdcIndex(step, 1)));
    TRcCalBinFileBufferOut out;
    EXPECT_EQ(0, map.CalSaveTo(out).GetCode());
    // Two entries of id, six key bytes, id: the calibrators have no tables.
    ASSERT_EQ(16u, out.GetLength());
    const std::vector<uint8_t> first(out.GetBuffer(), out.GetBuffer() + 8);
    EXPECT_EQ((std::vector<uint8_t>{4, 0, 0, 0, 1, 20, 0, 4}), first);
}

TEST_F(IbiasOnInstrument, ACalibratedMapReadsBackAndAKeyOutOfRangeIsCorrupted)
{
    TRcCalIbiasMap map(parts, TRcCal::IdBoard_CalIbias, timers, calDesc, board->GetBoardDesc());
    const TRcCalAdcIndex index(step, 0);
    plant->code = [&] { return map.GetCalVal(index)->GetIBiasCorrDac(*channel, Rate); };
    ASSERT_EQ(TRcCalStatus::CalSucceed, map.Calibrate(flags, step, *plant, log, 0, 25.0, progress).Get());
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(0, map.CalSaveTo(out).GetCode());
    std::vector<uint8_t> payload(out.GetBuffer(), out.GetBuffer() + out.GetLength());
    payload.push_back(0x0A);

    TestCalPayload file;
    ASSERT_EQ(0, file.Open(payload).GetCode());
    TRcCalIbiasMap loaded(parts, TRcCal::IdBoard_CalIbias, timers, calDesc, board->GetBoardDesc());
    EXPECT_EQ(0, loaded.CalLoadFrom(file.in).GetCode());
    ASSERT_NE(nullptr, loaded.Get(index));
    EXPECT_EQ(Target, loaded.Get(index)->GetIBiasCorrDac(*channel, Rate));

    // The board has one path: path byte 1 is out of range; so is full scale
    // 42.
    for (const auto& [offset, value] : {std::pair{3, 1}, {5, 42}}) {
        std::vector<uint8_t> corrupt = payload;
        corrupt[static_cast<size_t>(offset)] = static_cast<uint8_t>(value);
        TestCalPayload bad;
        ASSERT_EQ(0, bad.Open(corrupt).GetCode());
        TRcCalIbiasMap rejected(parts, TRcCal::IdBoard_CalIbias, timers, calDesc, board->GetBoardDesc());
        EXPECT_EQ(MORVANE_ERROR_CAL_FILE_CORRUPTED, rejected.CalLoadFrom(bad.in).GetCode()) << offset;
        EXPECT_TRUE(rejected.Get(index) == nullptr) << offset;
    }
}

} // namespace cal_ibias_map_test
