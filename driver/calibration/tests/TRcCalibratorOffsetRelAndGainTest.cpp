#include <gtest/gtest.h>

#include "FailingAllocationsScope.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCal.h"
#include "TRcCalFlags.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TestCalPayload.h"
#include "TestKX823CalInstrument.h"
#include "TestLevelPlant.h"
#include "TestPartsDesc.h"
#include "UTlLogFile.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace joint_calibrator_test {

constexpr double Rate = 1e9;
constexpr int32_t AdcCodes = 256;
constexpr int32_t StepIndex = 3;
constexpr int32_t Base = StepIndex * 10000;
// Offset set 0; gain sets 5 (master) and 6 (slaves): 256 codes over -80
// LSB; relative-offset sets 0 (80 LSB, master calibrated) and 9 (-35 LSB,
// master not calibrated).
constexpr TRcCalibratorOffset::CalConstants OffsetSet = 0;
constexpr TRcCalibratorGain::CalConstants MasterSet = 5;
constexpr TRcCalibratorGain::CalConstants SlaveSet = 6;
constexpr TRcCalibratorOffsetRelative::CalConstants RelMasterSet = 0;
constexpr TRcCalibratorOffsetRelative::CalConstants RelSlavesOnlySet = 9;

void PutDouble(std::vector<uint8_t>& bytes, double value)
{
    const auto bits = std::bit_cast<uint64_t>(value);
    for (int32_t shift = 0; shift < 64; shift += 8)
        bytes.push_back(static_cast<uint8_t>(bits >> shift));
}

// One table of a single point without record: count, flag, rate, code.
void PutTable(std::vector<uint8_t>& bytes, double rate, double code)
{
    bytes.push_back(1);
    bytes.push_back(0);
    PutDouble(bytes, rate);
    PutDouble(bytes, code);
}

TRcCalibratorOffsetRelAndGain MakeJoint(const TRcCalibratorOffsetRelative::CalConstants& relSet,
                                        int32_t adcCount = 8, int32_t channelCount = 8)
{
    return TRcCalibratorOffsetRelAndGain(nullptr, OffsetSet, MasterSet, SlaveSet, relSet, AdcCodes, 100,
                                         false, 1, adcCount, channelCount);
}

TEST(TRcCalibratorOffsetRelAndGain, ConvertersAndChannelsWithoutCalibratorReadWhatANewOneWould)
{
    const TRcCalibratorOffsetRelAndGain joint = MakeJoint(RelMasterSet);
    TestPartsDesc desc;
    const TRcChanDesc channel{desc, desc, nullptr, 2, 1, -1};
    const TRcChanDesc outside{desc, desc, nullptr, 9, 1, -1};
    TRcChanConf conf;
    conf.intChan = 2;
    conf.adcSampleRate = Rate;
    // Converters inside, next to and far outside the eight slots.
    for (const int32_t adc : {0, 7, -1, 8, 1000}) {
        EXPECT_EQ(128, joint.GetADCGain(adc, Rate)) << adc;
        EXPECT_EQ(128, joint.GetADCRelativeOffset(adc, Rate)) << adc;
    }
    for (const TRcChanDesc* chanDesc : {&channel, &outside}) {
        EXPECT_EQ(0, joint.GetDeltaOffset(*chanDesc, Rate));
        // Set 0's DAC: 65536 codes over 2.5 V, mid-scale at 0 V.
        EXPECT_EQ(32768, joint.GetDeltaOffset(*chanDesc, 0.0, Rate));
    }
    std::string text;
    joint.GetLastTimestampString(conf, text);
    EXPECT_EQ("Not calibrated", text);
    int32_t time = -1;
    double temperature = -1.0;
    joint.GetLastTimestamp(conf, time);
    joint.GetLastTemperature(conf, temperature);
    EXPECT_EQ(0, time);
    EXPECT_EQ(0.0, temperature);
    EXPECT_TRUE(joint.CalibrateMe(20, 0));
    EXPECT_FALSE(joint.CalibrateMe(21, 0));
    // Reading made nothing: nothing is saved.
    TRcCalBinFileBufferOut out;
    EXPECT_EQ(0, joint.CalSaveTo(out).GetCode());
    EXPECT_EQ(0u, out.GetLength());
}

TEST(TRcCalibratorOffsetRelAndGain, CountsAreBoundedToTheEightSlotsAndNumbersOutsideHaveNoCalibrator)
{
    TRcCalibratorOffsetRelAndGain joint = MakeJoint(RelMasterSet, 20, -3);
    EXPECT_EQ(8, joint.GetAdcCount());
    EXPECT_EQ(0, joint.GetChannelCount());
    for (const int32_t number : {-1, 8, 255}) {
        EXPECT_EQ(nullptr, joint.GetGain(number)) << number;
        EXPECT_EQ(nullptr, joint.GetOffsetRel(number)) << number;
        EXPECT_EQ(nullptr, joint.GetOffset(number)) << number;
    }
    joint.RestoreADCGain(8, Rate, 3);
    EXPECT_EQ(128, joint.GetADCGain(8, Rate));
    EXPECT_NE(nullptr, joint.GetGain(7));
}

TEST(TRcCalibratorOffsetRelAndGain, TheBlockIsTheTaggedTablesInTheirOrder)
{
    TRcCalibratorOffsetRelAndGain joint = MakeJoint(RelMasterSet, 4, 2);
    TestPartsDesc desc;
    const TRcChanDesc channel{desc, desc, nullptr, 1, 1, -1};
    // Made in another order than the block's.
    joint.RestoreDeltaOffset(channel, Rate, -7);
    joint.RestoreADCGain(3, Rate, 140);
    joint.GetOffsetRel(1)->SetDeltaOffset(Rate, 130);
    joint.GetOffsetRel(0)->SetDeltaOffset(Rate, 126);
    std::vector<uint8_t> image;
    for (const auto& [tag, slot, code] :
         {std::tuple{8, 0, 126.0}, {8, 1, 130.0}, {9, 3, 140.0}, {10, 1, -7.0}}) {
        image.push_back(static_cast<uint8_t>(tag));
        image.push_back(static_cast<uint8_t>(slot));
        PutTable(image, Rate, code);
    }
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(0, joint.CalSaveTo(out).GetCode());
    EXPECT_EQ(image, std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetLength()));

    // In a file the map's entry-end byte follows the block.
    image.push_back(TRcCal::IdBoard_CalAdcGainOffset);
    TestCalPayload file;
    ASSERT_EQ(0, file.Open(image).GetCode());
    TRcCalibratorOffsetRelAndGain loaded = MakeJoint(RelMasterSet, 4, 2);
    EXPECT_EQ(0, loaded.CalLoadFrom(file.in).GetCode());
    EXPECT_EQ(126, loaded.GetADCRelativeOffset(0, Rate));
    EXPECT_EQ(130, loaded.GetADCRelativeOffset(1, Rate));
    EXPECT_EQ(140, loaded.GetADCGain(3, Rate));
    EXPECT_EQ(-7, loaded.GetDeltaOffset(channel, Rate));
    EXPECT_EQ(nullptr, loaded.FindGain(0));
}

TEST(TRcCalibratorOffsetRelAndGain, ASlotAtOrAboveItsCountIsCorruptedAndEndsTheLoad)
{
    struct Case
    {
        uint8_t tag;
        uint8_t slot;
        int32_t code;
    };
    // Four converters, two channels; a block starting with another tag
    // loads nothing and succeeds.
    for (const Case& c : std::vector<Case>{{9, 3, VI_SUCCESS},
                                           {9, 4, MORVANE_ERROR_CAL_FILE_CORRUPTED},
                                           {8, 8, MORVANE_ERROR_CAL_FILE_CORRUPTED},
                                           {10, 2, MORVANE_ERROR_CAL_FILE_CORRUPTED},
                                           {11, 0, VI_SUCCESS}}) {
        std::vector<uint8_t> image{c.tag, c.slot};
        PutTable(image, Rate, 99.0);
        // A later record that a stopped load never reaches.
        image.push_back(10);
        image.push_back(0);
        PutTable(image, Rate, 5.0);
        image.push_back(TRcCal::IdBoard_CalAdcGainOffset);
        TestCalPayload file;
        ASSERT_EQ(0, file.Open(image).GetCode());
        TRcCalibratorOffsetRelAndGain joint = MakeJoint(RelMasterSet, 4, 2);
        EXPECT_EQ(c.code, joint.CalLoadFrom(file.in).GetCode()) << int(c.tag) << " " << int(c.slot);
        const bool loads = c.code == VI_SUCCESS && c.tag != 11;
        EXPECT_EQ(loads, joint.FindOffset(0) != nullptr) << int(c.tag) << " " << int(c.slot);
    }
}

// The test family's channel 0 at 0.5 V full scale with the level plant
// bound to it and a configuration of n interleaved converters.
class JointOnLevelPlant : public TestKX823CalInstrument
{
protected:
    void SetUp() override
    {
        TestKX823CalInstrument::SetUp();
        if (board == nullptr)
            return;
        plant = std::make_unique<TestLevelPlant>(board, board->GetBoardDesc());
        plant->SetInstrP(instrument, 1.0);
        channel = board->GetDigChanDesc(0);
        ASSERT_TRUE(plant->SetChannelFullScale(20, *channel));
        ASSERT_DOUBLE_EQ(0.5, plant->GetChannelFullScale(*channel));
        ASSERT_EQ(1.0, channel->GetAttenuation(20));
        ASSERT_EQ(65536, channel->GetOffDACCodes());
        ASSERT_EQ(5.0, channel->GetOffDACScale());
        plant->offsetLsbPerCode = 1.0 / OffsetCodesPerLsb;
        plant->adcFullScaleLsb = AdcCodes;
    }

    void TearDown() override
    {
        plant.reset();
        TestKX823CalInstrument::TearDown();
    }

    // Converters 0 .. n - 1, converter j on stream j.
    TRcChanConf Converters(int32_t n)
    {
        TestLevelPlant::Interleave(conf->values.chanConf, Rate, n);
        return conf->values.chanConf;
    }

    // The plant reads the joint calibrator's codes.
    void Bind(TRcCalibratorOffsetRelAndGain& joint, double relativeLsbPerCode)
    {
        plant->offsetCode = [&joint, this] { return joint.GetDeltaOffset(*channel, Rate); };
        plant->adcGainCode = [&joint](int32_t adc) { return joint.GetADCGain(adc, Rate); };
        plant->adcRelativeCode = [&joint](int32_t adc) { return joint.GetADCRelativeOffset(adc, Rate); };
        plant->relativeLsbPerCode = relativeLsbPerCode;
        // A gain code moves the swing by the set's range over its codes.
        plant->gainPerCode = 80.0 / AdcCodes / (0.75 * AdcCodes);
    }

    // The channel's offset DAC, 65536 codes over 5 V, per LSB of an 8-bit
    // converter over 0.5 V.
    static constexpr double OffsetCodesPerLsb = 65536.0 * (0.5 / AdcCodes) / 5.0;

    const TRcChanDesc* channel = nullptr;
    std::unique_ptr<TestLevelPlant> plant;
    const TRcCalFlags flags{0, 0, 0, nullptr};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
};

TEST_F(JointOnLevelPlant, OneTwoAndFourConvertersConvergeOnTheClosedFormCodes)
{
    ASSERT_DOUBLE_EQ(25.6, OffsetCodesPerLsb);
    struct Case
    {
        int32_t n;
        TRcCalibratorOffsetRelative::CalConstants relSet;
        std::vector<double> gainTargets;
        // Mid levels in relative-offset codes.
        std::vector<int32_t> midCodes;
        std::vector<int32_t> relCodes;
        int32_t offsetCode;
        TRcCalStatus::MvCalStatus masterRel;
    };
    // The relative codes meet where the centre of the mid levels' spread
    // lies, or where the master's is when the master is not calibrated; the
    // offset then brings that common level to mid-scale: 8 offset codes per
    // relative code of set 0 (25.6 x 80 / 256). The levels' mean is that
    // common level, so the first offset step lands on it.
    const std::vector<Case> cases{
        {1, RelMasterSet, {131}, {6}, {128}, 400 + 8 * 6, TRcCalStatus::CalSkipped},
        {2, RelMasterSet, {131, 120}, {6, -4}, {123, 133}, 400 + 8 * 1, TRcCalStatus::CalSucceed},
        {4,
         RelMasterSet,
         {131, 120, 128, 140},
         {0, 4, -6, 10},
         {130, 126, 136, 120},
         400 + 8 * 2,
         TRcCalStatus::CalSucceed},
        {4,
         RelSlavesOnlySet,
         {131, 120, 128, 140},
         {0, 4, -6, 2},
         {128, 124, 134, 126},
         400,
         TRcCalStatus::CalSkipped},
    };
    for (const Case& c : cases) {
        const TRcChanConf chanConf = Converters(c.n);
        TRcCalibratorOffsetRelAndGain joint = MakeJoint(c.relSet);
        const double relLsbPerCode =
            TRcCalibratorOffsetRelative::GetCalConstantsValue(c.relSet).dacRangeLsb / AdcCodes;
        Bind(joint, relLsbPerCode);
        // Half an offset code past 400 keeps every truncated step whole.
        plant->offsetTarget = 400.5;
        for (int32_t adc = 0; adc < c.n; ++adc) {
            plant->adcGainTarget[adc] = c.gainTargets[adc];
            plant->adcMidShift[adc] = c.midCodes[adc] * relLsbPerCode;
        }
        plant->reads.clear();
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        joint.Calibrate(plant.get(), chanConf, log, flags, StepIndex, 25.0, status);
        const std::string label = std::to_string(c.n) + " converters, set " + std::to_string(c.relSet);
        EXPECT_EQ(TRcCalStatus::CalSucceed, status.Get()) << label;
        for (int32_t adc = 0; adc < c.n; ++adc) {
            EXPECT_EQ(c.gainTargets[adc], joint.GetADCGain(adc, Rate)) << label << " ADC " << adc;
            EXPECT_EQ(c.relCodes[adc], joint.GetADCRelativeOffset(adc, Rate)) << label << " ADC " << adc;
        }
        EXPECT_EQ(c.offsetCode, joint.GetDeltaOffset(*channel, Rate)) << label;
        EXPECT_EQ(c.masterRel, joint.FindOffsetRel(0)->GetStatus().Get()) << label;
        // Two acquisitions a pass, a hundred numbers apart.
        ASSERT_EQ(0u, plant->reads.size() % 2) << label;
        for (size_t read = 0; read < plant->reads.size(); ++read)
            EXPECT_EQ(Base + 100 * static_cast<int32_t>(read / 2), plant->reads[read]) << label;
        // The channel offset is back at 0 V after the run.
        EXPECT_EQ(0.0, channel->GetDigSetupCalP()->GetOffset()) << label;
        std::string stamp;
        joint.GetLastTimestampString(chanConf, stamp);
        EXPECT_NE("Not calibrated", stamp) << label;
        double temperature = 0.0;
        joint.GetLastTemperature(chanConf, temperature);
        EXPECT_EQ(25.0, temperature) << label;
    }
}

// Every relative-offset set but 9 calibrates the master's relative offset
// with the slaves': the master then leaves mid-scale for the centre of the
// spread, while with set 9 it is skipped and stays where it was.
TEST_F(JointOnLevelPlant, EveryRelativeOffsetSetButNineCalibratesTheMaster)
{
    const TRcChanConf chanConf = Converters(2);
    for (int32_t set = 0; set < TRcCalibratorOffsetRelative::NbrConstantSets; ++set) {
        SCOPED_TRACE(testing::Message() << "relative-offset set " << set);
        TRcCalibratorOffsetRelAndGain joint = MakeJoint(set);
        const double relLsbPerCode =
            TRcCalibratorOffsetRelative::GetCalConstantsValue(set).dacRangeLsb / AdcCodes;
        Bind(joint, relLsbPerCode);
        plant->offsetTarget = 400.5;
        plant->adcGainTarget = {131, 120};
        plant->adcMidShift = {6 * relLsbPerCode, -4 * relLsbPerCode};
        plant->reads.clear();
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        joint.Calibrate(plant.get(), chanConf, log, flags, StepIndex, 25.0, status);
        EXPECT_EQ(TRcCalStatus::CalSucceed, status.Get());
        const bool takesPart = set != RelSlavesOnlySet;
        EXPECT_EQ(takesPart ? TRcCalStatus::CalSucceed : TRcCalStatus::CalSkipped,
                  joint.FindOffsetRel(0)->GetStatus().Get());
        EXPECT_EQ(takesPart, joint.GetADCRelativeOffset(0, Rate) != 128)
            << joint.GetADCRelativeOffset(0, Rate);
    }
}

TEST_F(JointOnLevelPlant, FirstPassMovesTheMasterToTheCentreOfTheSpread)
{
    // Mid levels 100, 101 and 103 LSB: R = 101.5, the master is 1.5 below it.
    // Set 0 moves a relative code per 80 / 256 LSB, rounded: +5, +2, -5.
    const TRcChanConf chanConf = Converters(3);
    TRcCalibratorOffsetRelAndGain joint = MakeJoint(RelMasterSet);
    Bind(joint, 80.0 / AdcCodes);
    plant->offsetLsbPerCode = 0.0;
    plant->adcGainTarget = {128, 128, 128};
    plant->adcMidShift = {100.0, 101.0, 103.0};
    plant->failAfterReads = 2;
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    joint.Calibrate(plant.get(), chanConf, log, flags, StepIndex, 25.0, status);
    EXPECT_EQ(TRcCalStatus::CalCancelled, status.Get());
    EXPECT_EQ(133, joint.GetADCRelativeOffset(0, Rate));
    EXPECT_EQ(130, joint.GetADCRelativeOffset(1, Rate));
    EXPECT_EQ(123, joint.GetADCRelativeOffset(2, Rate));
    EXPECT_EQ((std::vector<int32_t>{Base, Base}), plant->reads);
}

// Codes already right at the first pass are this rate's codes too: a later
// calibration at another rate, which moves them there, leaves them here, and
// the table keeps their point with its record for the listing and the file.
TEST_F(JointOnLevelPlant, CodesRightAtTheFirstPassKeepTheirRateWhenAnotherRateIsCalibrated)
{
    constexpr double FirstRate = 2e9;
    struct Case
    {
        int32_t n;
        std::vector<double> gainTargets;
        std::vector<int32_t> midCodes;
        std::vector<int32_t> relCodes;
    };
    // At the second rate the codes converge as in the closed-form cases.
    const Case cases[] = {
        {1, {131}, {6}, {128}},
        {2, {131, 120}, {6, -4}, {123, 133}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        TRcCalibratorOffsetRelAndGain joint = MakeJoint(RelMasterSet);
        const double relLsbPerCode = 80.0 / AdcCodes;
        Bind(joint, relLsbPerCode);
        double rate = FirstRate;
        plant->offsetCode = [&] { return joint.GetDeltaOffset(*channel, rate); };
        plant->adcGainCode = [&](int32_t adc) { return joint.GetADCGain(adc, rate); };
        plant->adcRelativeCode = [&](int32_t adc) { return joint.GetADCRelativeOffset(adc, rate); };
        // First every code is right as it stands.
        plant->offsetTarget = 0.5;
        plant->adcGainTarget = {128, 128};
        plant->adcMidShift = {0.0, 0.0};
        TestLevelPlant::Interleave(conf->values.chanConf, rate, c.n);
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        joint.Calibrate(plant.get(), conf->values.chanConf, log, flags, StepIndex, 25.0, status);
        ASSERT_EQ(TRcCalStatus::CalSucceed, status.Get());
        ASSERT_EQ(0, joint.FindGain(0)->GetIterationsNbr());

        rate = Rate;
        plant->offsetTarget = 400.5;
        for (int32_t adc = 0; adc < c.n; ++adc) {
            plant->adcGainTarget[adc] = c.gainTargets[adc];
            plant->adcMidShift[adc] = c.midCodes[adc] * relLsbPerCode;
        }
        TestLevelPlant::Interleave(conf->values.chanConf, rate, c.n);
        joint.Calibrate(plant.get(), conf->values.chanConf, log, flags, StepIndex, 25.0, status);
        ASSERT_EQ(TRcCalStatus::CalSucceed, status.Get());

        for (int32_t adc = 0; adc < c.n; ++adc) {
            SCOPED_TRACE(adc);
            EXPECT_EQ(c.gainTargets[adc], joint.GetADCGain(adc, Rate));
            EXPECT_EQ(c.relCodes[adc], joint.GetADCRelativeOffset(adc, Rate));
            EXPECT_EQ(128, joint.GetADCGain(adc, FirstRate));
            EXPECT_EQ(128, joint.GetADCRelativeOffset(adc, FirstRate));
            EXPECT_EQ(1u, joint.FindGain(adc)->GetInterpolator().GetPoints().count(FirstRate));
            EXPECT_EQ(25.0f, joint.FindGain(adc)->GetInterpolator().GetCalInfo(FirstRate).boardTemp);
        }
        EXPECT_EQ(0, joint.GetDeltaOffset(*channel, FirstRate));
    }
}

TEST_F(JointOnLevelPlant, ACancelAfterKAcquisitionsKeepsTheCodesOfTheWholePasses)
{
    // The pass cut short corrects nothing: the codes are those of the
    // passes read whole, and the values stay unfinished.
    for (const int32_t k : {1, 2, 3}) {
        const TRcChanConf chanConf = Converters(2);
        TRcCalibratorOffsetRelAndGain joint = MakeJoint(RelMasterSet);
        Bind(joint, 80.0 / AdcCodes);
        plant->offsetTarget = 400.5;
        plant->adcGainTarget = {131, 120};
        plant->adcMidShift = {0.0, 0.0};
        plant->reads.clear();
        plant->failAfterReads = k;
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        joint.Calibrate(plant.get(), chanConf, log, flags, StepIndex, 25.0, status);
        EXPECT_EQ(TRcCalStatus::CalCancelled, status.Get()) << k;
        const bool onePass = k >= 2;
        EXPECT_EQ(onePass ? 131 : 128, joint.GetADCGain(0, Rate)) << k;
        EXPECT_EQ(onePass ? 120 : 128, joint.GetADCGain(1, Rate)) << k;
        EXPECT_EQ(onePass ? 400 : 0, joint.GetDeltaOffset(*channel, Rate)) << k;
        EXPECT_TRUE(joint.ContinueCal(chanConf)) << k;
        EXPECT_EQ(static_cast<size_t>(k), plant->reads.size()) << k;
        // A skipped run starts nothing.
        plant->reads.clear();
        joint.Calibrate(plant.get(), chanConf, log, flags, StepIndex, 25.0, status);
        EXPECT_TRUE(plant->reads.empty()) << k;
    }
}

// The nominal samples and the channel's offset are the service's and the
// board's, which later calibrations and acquisitions start from: a run
// that runs out of memory anywhere puts them back as one that ends does.
TEST_F(JointOnLevelPlant, ARunThatRunsOutOfMemoryPutsTheSamplesAndTheOffsetBack)
{
    const TRcChanConf chanConf = Converters(2);
    TRcCalibratorOffsetRelAndGain joint = MakeJoint(RelMasterSet);
    Bind(joint, 80.0 / AdcCodes);
    plant->offsetTarget = 400.5;
    plant->adcGainTarget = {131, 120};
    const int32_t samples = plant->GetNominalSamples();
    ASSERT_NE(100, samples);
    const long failures = failing_allocations::EachAllocationFailing(
        [&] {
            TRcCalStatus status(TRcCalStatus::CalSucceed);
            joint.Calibrate(plant.get(), chanConf, log, flags, StepIndex, 25.0, status);
        },
        [&](long number) {
            EXPECT_EQ(samples, plant->GetNominalSamples()) << number;
            EXPECT_DOUBLE_EQ(0.0, channel->GetDigSetupCalP()->GetOffset()) << number;
            plant->SetNominalSamples(samples);
            plant->SetChannelOffset(0.0, *channel);
            joint.Clear();
        });
    EXPECT_GT(failures, 0);
}

TEST_F(JointOnLevelPlant, ADeadMasterGainDacFailsAtIterationTen)
{
    const TRcChanConf chanConf = Converters(2);
    TRcCalibratorOffsetRelAndGain joint = MakeJoint(RelMasterSet);
    Bind(joint, 80.0 / AdcCodes);
    plant->gainPerCode = 0.0;
    plant->adcGainTarget = {0, 0};
    plant->adcFullScaleLsb = 240.0;
    plant->offsetTarget = 0.5;
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    joint.Calibrate(plant.get(), chanConf, log, flags, StepIndex, 25.0, status);
    EXPECT_EQ(TRcCalStatus::CalFailed, status.Get());
    EXPECT_EQ(TRcCalStatus::CalFailed, joint.FindGain(0)->GetStatus().Get());
    EXPECT_EQ(10, joint.FindGain(0)->GetIterationsNbr());
    EXPECT_EQ(22u, plant->reads.size());
}

TEST_F(JointOnLevelPlant, AConfigurationOutsideTheSlotsIsNotCalibrated)
{
    TRcChanConf chanConf = Converters(2);
    TRcCalibratorOffsetRelAndGain joint = MakeJoint(RelMasterSet);
    for (const auto& [adc, stream, converters] : {std::tuple{8, 1, 2}, {-1, 1, 2}, {1, 2, 2}, {1, 1, 0}}) {
        TRcChanConf bad = chanConf;
        bad.adcPosOnBoard[1] = adc;
        bad.adcPosInTrace[1] = stream;
        bad.nbrAdc = converters;
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        joint.Calibrate(plant.get(), bad, log, flags, StepIndex, 25.0, status);
        EXPECT_EQ(TRcCalStatus::CalCouldNotCalibrate, status.Get()) << adc << " " << stream;
    }
    EXPECT_TRUE(plant->reads.empty());
    TRcCalBinFileBufferOut out;
    EXPECT_EQ(0, joint.CalSaveTo(out).GetCode());
    EXPECT_EQ(0u, out.GetLength());
}

} // namespace joint_calibrator_test
