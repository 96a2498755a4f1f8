#include <gtest/gtest.h>

#include "FailingAllocationsScope.h"
#include "MvCalControls.h"
#include "MvStatusCodes.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "TRcChannelSetup.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetup.h"
#include "TRcTriggerSource.h"
#include "TestCalDesc.h"
#include "TestCalMeasures.h"
#include "TestKX823CalInstrument.h"
#include "TestKX823Instr.h"
#include "TRcDesc.h"
#include "TestPartsDesc.h"
#include "TestRcBoard.h"
#include "TestRcSetups.h"
#include "TestTempFolder.h"
#include "UTlLogFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <fstream>
#include <functional>
#include <sstream>
#include <cstdint>
#include <string>
#include <vector>

namespace cal_measures_test {

using Measures = TRcCalibratorMeasuresA;

TEST(TRcCalibratorMeasuresA, StreamStatisticsOfLeftAlignedCodesAgainstTheirClosedForms)
{
    // 12-bit codes left-aligned in 16 bits; 1000 usable samples in 2 streams
    // and 32 trailing ones the reads never use.
    std::vector<short> trace(1032, static_cast<short>(0x7FF0));
    for (int32_t k = 0; k < 500; ++k) {
        trace[2 * k] = static_cast<short>((k % 4) << 4);
        trace[2 * k + 1] = static_cast<short>(-5 << 4);
    }
    double means[2] = {};
    double sdevs[2] = {};
    EXPECT_TRUE(Measures::MultiSigmaOfTrace(trace.data(), 1032, 2, 4, means, sdevs));
    EXPECT_DOUBLE_EQ(means[0], 1.5);
    EXPECT_DOUBLE_EQ(sdevs[0], std::sqrt(1.25));
    EXPECT_DOUBLE_EQ(means[1], -5.0);
    EXPECT_EQ(sdevs[1], 0.0);

    double averages[2] = {};
    EXPECT_TRUE(Measures::MultiAverageOfTrace(trace.data(), 1032, 2, 4, averages));
    EXPECT_DOUBLE_EQ(averages[0], 1.5);
    EXPECT_DOUBLE_EQ(averages[1], -5.0);

    const struct
    {
        int32_t position;
        double mean;
        double sdev;
    } cases[] = {
        {0, 1.5, std::sqrt(1.25)},
        {1, -5.0, 0.0},
        // Both streams together: half of them at -5, half at 0..3.
        {Measures::AllPositions, -1.75, std::sqrt((14.0 / 4.0 + 25.0) / 2.0 - 1.75 * 1.75)},
    };
    for (const auto& c : cases) {
        const Measures::TraceAverage average = Measures::AverageOfTrace(trace.data(), 1032, 2, c.position, 4);
        EXPECT_FALSE(average.empty);
        EXPECT_DOUBLE_EQ(average.mean, c.mean) << c.position;
        EXPECT_NEAR(average.sdev, c.sdev, 1e-12) << c.position;
    }
}

TEST(TRcCalibratorMeasuresA, EightBitAveragesKeepTheirSubCodeMeans)
{
    std::vector<signed char> trace(132, 0);
    for (int32_t k = 0; k < 100; ++k)
        trace[k] = static_cast<signed char>(k % 2 == 0 ? -128 : 127);
    const Measures::TraceAverage average = Measures::AverageOfTrace(trace.data(), 132, 1, 2, 0);
    EXPECT_DOUBLE_EQ(average.mean, -0.5);
    EXPECT_DOUBLE_EQ(average.sdev, 127.5);
}

TEST(TRcCalibratorMeasuresA, FullBuffersSumPastThirtyTwoBits)
{
    const int32_t nominal = 1048576;
    std::vector<short> trace(nominal, 32767);
    const Measures::TraceAverage flat = Measures::AverageOfTrace(trace.data(), nominal, 1, 0, 0);
    EXPECT_EQ(flat.mean, 32767.0);
    EXPECT_EQ(flat.sdev, 0.0);

    for (size_t k = 1; k < trace.size(); k += 2)
        trace[k] = -32767;
    double means[4] = {};
    double sdevs[4] = {};
    ASSERT_TRUE(Measures::MultiSigmaOfTrace(trace.data(), nominal, 4, 0, means, sdevs));
    EXPECT_EQ(means[0], 32767.0);
    EXPECT_EQ(means[1], -32767.0);
    const Measures::TraceAverage both = Measures::AverageOfTrace(trace.data(), nominal, 1, 0, 0);
    EXPECT_EQ(both.mean, 0.0);
    EXPECT_DOUBLE_EQ(both.sdev, 32767.0);
}

TEST(TRcCalibratorMeasuresA, AReadWithNoUsableSampleAnswersZero)
{
    std::vector<short> trace(64, 100);
    double means[2] = {9.0, 9.0};
    double sdevs[2] = {9.0, 9.0};
    const struct
    {
        int32_t nominal;
        int32_t streams;
        int32_t position;
    } cases[] = {{32, 1, 0}, {33, 2, 0}, {0, 1, 0}, {64, 0, 0}, {64, -1, 0}, {64, 2, 2}, {64, 2, -1}};
    for (const auto& c : cases) {
        const Measures::TraceAverage average =
            Measures::AverageOfTrace(trace.data(), c.nominal, c.streams, c.position, 0);
        EXPECT_TRUE(average.empty) << c.nominal << " " << c.streams << " " << c.position;
        EXPECT_EQ(average.mean, 0.0);
        EXPECT_EQ(average.sdev, 0.0);
    }
    EXPECT_FALSE(Measures::MultiSigmaOfTrace(trace.data(), 33, 2, 0, means, sdevs));
    EXPECT_EQ(means[1], 0.0);
    EXPECT_EQ(sdevs[1], 0.0);
    EXPECT_FALSE(Measures::MultiAverageOfTrace(trace.data(), 64, 0, 0, means));
    EXPECT_FALSE(Measures::PhaseDelayOfTrace(trace.data(), 64, 0, 0, 0, means));
}

TEST(TRcCalibratorMeasuresA, PhaseDelaysOfRampsAreTheStreamsOffsetInStreamPeriods)
{
    // An ideal interleave of one ramp: stream i lags stream 0 by i samples.
    std::vector<short> ramp(4 * 100 + 32);
    for (size_t j = 0; j < ramp.size(); ++j)
        ramp[j] = static_cast<short>(10 * static_cast<int32_t>(j) - 2000);
    double delays[4] = {-7.0, -7.0, -7.0, -7.0};
    EXPECT_TRUE(Measures::PhaseDelayOfTrace(ramp.data(), static_cast<int32_t>(ramp.size()), 4, 0, 0, delays));
    EXPECT_DOUBLE_EQ(delays[0], 0.0);
    EXPECT_DOUBLE_EQ(delays[1], 0.25);
    EXPECT_DOUBLE_EQ(delays[2], 0.5);
    EXPECT_DOUBLE_EQ(delays[3], 0.75);

    // Stream 1 sampling one sample late sits on stream 0's next instant; the
    // 8-bit reading leaves stream 0 to its caller.
    std::vector<signed char> late(2 * 50 + 32);
    for (size_t j = 0; j < late.size(); ++j)
        late[j] = static_cast<signed char>(j % 2 == 0 ? j - 60 : j - 61);
    double pair[2] = {-7.0, -7.0};
    EXPECT_TRUE(Measures::PhaseDelayOfTrace(late.data(), static_cast<int32_t>(late.size()), 2, 1, 0, pair));
    EXPECT_EQ(pair[0], -7.0);
    EXPECT_DOUBLE_EQ(pair[1], 0.0);

    // A flat stream has no slope to fit; a single sample per stream no pair.
    std::vector<short> flat(2 * 10 + 32, 5);
    EXPECT_TRUE(Measures::PhaseDelayOfTrace(flat.data(), static_cast<int32_t>(flat.size()), 2, 0, 0, pair));
    EXPECT_EQ(pair[1], 0.0);
    pair[1] = -7.0;
    EXPECT_TRUE(Measures::PhaseDelayOfTrace(ramp.data(), 34, 2, 1, 0, pair));
    EXPECT_EQ(pair[1], 0.0);
}

TEST(TRcCalibratorMeasuresA, AcquisitionNumbersNameTheirDumps)
{
    const struct
    {
        int32_t acqNbr;
        const char* label;
    } cases[] = {
        {0, "LoopNbr1_IterNbr00"},
        {300, "LoopNbr1_IterNbr03"},
        {150, "LoopNbr1_IterNbr01"},
        {1000, "LoopNbr1_IterNbr10"},
        {1001, "AcqNbr1001"},
        {50, "AcqNbr50"},
        {10250, "LoopNbr2_IterNbr02"},
        {2000300, "RangeMeasureLow_IterNbr03"},
        {4000500, "RangeMeasureHigh_IterNbr05"},
        {-1, "LoopNbr1_Reference"},
        {-2, "AcqNbr-2"},
        {8000000, "AcqNbr8000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Measures::GetAcquisitionLabel(c.acqNbr), c.label) << c.acqNbr;
}

TEST(TRcCalibratorMeasuresA, UsedChannelsCountFromTheHighestMaskBit)
{
    EXPECT_EQ(Measures::GetChannelOfIndex(0b0101, 4, 0), 1);
    EXPECT_EQ(Measures::GetChannelOfIndex(0b0101, 4, 1), 3);
    EXPECT_EQ(Measures::GetChannelOfIndex(0b0101, 4, 2), -1);
    EXPECT_EQ(Measures::GetChannelOfIndex(0b1000, 4, 0), 0);
    EXPECT_EQ(Measures::GetChannelOfIndex(0b110000, 4, 0), -1);
}

TEST(TRcCalibratorMeasuresA, PathComponentsLoseTheirSeparatorsAndRefuseDotNames)
{
    EXPECT_EQ(Measures::GetPathComponent("SN/12\\34"), "SN_12_34");
    EXPECT_EQ(Measures::GetPathComponent("."), "");
    EXPECT_EQ(Measures::GetPathComponent(".."), "");
    EXPECT_EQ(Measures::GetPathComponent("..."), "...");
    EXPECT_EQ(Measures::GetPathComponent("Offset 1.5V"), "Offset 1.5V");
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string WorkingDirectory()
{
    return std::filesystem::current_path().string();
}

// A board on a simulated module with the setups of a one-module instrument,
// its time base holding a few samples.
class DumpRig : public testing::Test
{
protected:
    DumpRig()
    {
        // Records take whole groups of the acquisition memory, with no
        // overhead.
        setup.conf.realNbrSamplesRule = [](const TestRcBoardConf::RealNbrSamplesCall& call) {
            const uint64_t group = static_cast<uint64_t>(std::max(call.acqGroup, 1));
            const uint64_t real = (call.nominalSamples + group - 1) / group * group;
            return std::array<uint64_t, 5>{real / group, real, 0, 0, real};
        };
        list.SetAttrLong(0, "samples", 100, false);
        setup.Update();
        setup.tb->SaveSetup();
        conf.nbrAdc = 2;
        conf.adcPosInTrace[0] = 1;
        conf.adcPosInTrace[1] = 0;
        conf.sampleRate = 2e9;
        for (size_t k = 0; k < trace.size(); ++k)
            trace[k] = static_cast<short>((static_cast<int32_t>(k) - 50) * 16);
    }

    // The lines a dump of the rig's trace holds after its header.
    std::string SampleLines(int32_t skip, int32_t shift) const
    {
        std::string lines;
        const int32_t samples = setup.tb->GetMemSamples(UTlVar::Status::Saved);
        for (int32_t j = 0; j < samples - 2 * skip; ++j)
            lines += std::to_string(trace[static_cast<size_t>(skip + j)] >> shift) + "\n";
        return lines;
    }

    std::string Header(int32_t bits) const
    {
        std::ostringstream header;
        header << "$#ADCS 2\n$ADCORDER 1,0\n$SINEFREQ 0\n$SIGNED 1\n$FORMATTING DECIMAL\n$FULLSCALE "
               << (1 << bits) << "\n$MODEL -1\n$SERIALNO " << board.GetSerialNbr() << "\n$SAMPIVAL "
               << setup.tb->GetSampInterval(UTlVar::Status::Saved) << "\n$CHANNELFSR -1\n$HORPOS 0\n";
        return header.str();
    }

    TestRcBoard board{0};
    UTlAttrList list{1};
    TestPartsDesc desc;
    TestRcInstrSetup setup{list, desc};
    TRcChanConf conf;
    std::vector<short> trace = std::vector<short>(200);
    TestTempFolder folder;
};

TEST_F(DumpRig, ADumpIsATextTraceInItsOwnFolderAndTheWorkingDirectoryStays)
{
    const std::string before = WorkingDirectory();
    ASSERT_GT(setup.tb->GetMemSamples(UTlVar::Status::Saved), 64);
    const std::string serial = Measures::GetPathComponent(board.GetSerial());
    EXPECT_EQ(Measures::OutputAcquisition(board, setup, conf, trace.data(), 200, 32, 12, 4, folder.Path(),
                                          "Offset/A", 300, nullptr)
                  .GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(WorkingDirectory(), before);
    const std::string dumps = folder.PathOf("CalAcquistions/Offset_A");
    EXPECT_EQ(FileText(dumps + "/sn" + serial + " Offset_A  @2000MSs_LoopNbr1_IterNbr03.trc"),
              Header(12) + SampleLines(32, 4));

    // With the value's log, both land beside each other under the failure
    // names; a trace shorter than the time base says is read no further.
    UTlLogFile log("m_failLog", "failLog", 0, 0);
    log.Append("failed\n");
    std::vector<signed char> bytes(50, -3);
    EXPECT_EQ(Measures::OutputAcquisition(board, setup, conf, bytes.data(), 50, 32, 8, 0, folder.Path(),
                                          "Gain", -1, &log)
                  .GetCode(),
              VI_SUCCESS);
    const std::string stem =
        folder.PathOf("CalAcquistions/Gain/sn" + serial + " Gain  @2000MSs LoopNbr1_Reference");
    EXPECT_EQ(FileText(stem + " FailedCal.log"), "failed\n");
    std::string expected = Header(8);
    for (int32_t j = 32; j < 50; ++j)
        expected += "-3\n";
    EXPECT_EQ(FileText(stem + " FailedCalLastAcq.trc"), expected);
    EXPECT_EQ(WorkingDirectory(), before);
}

// Two programs calibrating instruments of one serial in one calibration
// folder dump the same acquisition at once: the other program's longer
// trace is half written when this one's dump comes. Each trace file ends as
// one program's whole trace, never this one's cut into by the rest of the
// other's.
TEST_F(DumpRig, ADumpWrittenWhileAnotherProgramWritesTheSameTraceStaysWhole)
{
    const std::string serial = Measures::GetPathComponent(board.GetSerial());
    const std::string dumps = folder.PathOf("CalAcquistions/Offset");
    ASSERT_TRUE(std::filesystem::create_directories(dumps));
    const std::string path = dumps + "/sn" + serial + " Offset  @2000MSs_LoopNbr1_IterNbr03.trc";
    std::FILE* other = std::fopen(path.c_str(), "w");
    ASSERT_NE(other, nullptr);
    const std::string half(6000, '7');
    ASSERT_EQ(std::fwrite(half.data(), 1, half.size(), other), half.size());
    ASSERT_EQ(std::fflush(other), 0);
    EXPECT_EQ(Measures::OutputAcquisition(board, setup, conf, trace.data(), 200, 32, 12, 4, folder.Path(),
                                          "Offset", 300, nullptr)
                  .GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(std::fwrite(half.data(), 1, half.size(), other), half.size());
    EXPECT_EQ(std::fclose(other), 0);
    EXPECT_EQ(FileText(path), Header(12) + SampleLines(32, 4));
}

TEST_F(DumpRig, DotNamesAreRefusedAndAnUnwritableFolderReportsTheFilesError)
{
    for (const char* name : {".", "..", ""}) {
        EXPECT_EQ(Measures::OutputAcquisition(board, setup, conf, trace.data(), 200, 32, 12, 4, folder.Path(),
                                              name, 0, nullptr)
                      .GetCode(),
                  MORVANE_ERROR_INVALID_CHARS_IN_PATH)
            << name;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.PathOf("CalAcquistions")));
    EXPECT_GE(Measures::OutputAcquisition(board, setup, conf, trace.data(), 200, 32, 12, 4,
                                          folder.PathOf("missing/deeper"), "Offset", 0, nullptr)
                  .GetSeverity(),
              2);
}

TEST(TRcCalibratorMeasuresA, CalibrationFrequencyListsTakeOneHertzOfSlack)
{
    const std::set<double> list{1e9, 2e9};
    const struct
    {
        double frequency;
        bool valid;
    } cases[] = {
        {999999999.0, true}, {2000000001.0, true}, {2000000002.0, false}, {999999998.0, false}, {1.5e9, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Measures::IsFreqInCalList(c.frequency, list), c.valid) << c.frequency;
    EXPECT_FALSE(Measures::IsFreqInCalList(1e9, {}));
    // A list of frequencies below 1 Hz still reaches up to 2 Hz.
    EXPECT_TRUE(Measures::IsFreqInCalList(2.0, {0.5}));
}

// Four channels of one converter each that a selector combines.
class CombiningDesc : public TestPartsDesc
{
public:
    CombiningDesc()
    {
        values.chanCombination = 1;
        values.maxChannelCombination = 4;
        values.hasLUV361 = true;
    }
};

// A measurement service bound to the setups of a one-module instrument, a
// channel with its user and calibration setups.
class BoundRig : public testing::Test
{
protected:
    BoundRig()
    {
        setup.conf.realNbrSamplesRule = [](const TestRcBoardConf::RealNbrSamplesCall& call) {
            return std::array<uint64_t, 5>{call.nominalSamples, call.nominalSamples, 0, 0,
                                           call.nominalSamples};
        };
        setup.AddChannel(firstDesc);
        chanDesc.SetDigSetupP(&setup.AddChannel(chanDesc), UTlSetupBase::Visibility::Publish);
        chanDesc.SetDigSetupP(&calChannel, UTlSetupBase::Visibility::Calibration);
        setup.Update();
        measures.applySettings = true;
        measures.maxNominalSamples = 4000;
        measures.BindCalibrationSetup(setup);
    }

    TestRcBoard board{0};
    CombiningDesc desc;
    UTlAttrList list{1};
    TestRcInstrSetup setup{list, desc};
    TRcChanDesc firstDesc{desc, desc, nullptr, 0, 1, -1};
    TRcChanDesc chanDesc{desc, desc, nullptr, 1, 1, -1};
    UTlAttrList calList{1};
    TRcChannelSetup calChannel{calList, chanDesc, UTlSetupBase::Visibility::Calibration};
    std::vector<std::string> journal;
    TestCalMeasures measures{desc, journal, &board};
};

TEST_F(BoundRig, RecordLengthsAreClippedToTheServicesBuffer)
{
    measures.SetNominalSamples(-5);
    EXPECT_EQ(setup.tb->GetMemSamples(UTlVar::Status::Requested), 0);
    measures.SetNominalSamples(5000);
    EXPECT_EQ(setup.tb->GetMemSamples(UTlVar::Status::Requested), 4000);
    measures.SetNominalSamples(1032);
    EXPECT_EQ(measures.GetNominalSamples(), setup.tb->GetMemSamples(UTlVar::Status::Coherent));

    EXPECT_EQ(measures.SetSettlingTime(300.0), 0);
    EXPECT_DOUBLE_EQ(setup.tb->GetDelay(UTlVar::Status::Requested), 300e-6);
}

TEST_F(BoundRig, TheInternalClockRunsOnlyAtAFrequencyTheTimeBaseOffers)
{
    ASSERT_TRUE(measures.SetTimeBaseConfigIntCk(1e9));
    EXPECT_DOUBLE_EQ(measures.GetSampInterval(), 1e-9);
    EXPECT_EQ(setup.tb->GetClockState(UTlVar::Status::Coherent), MvCkInternal);

    TestCalDesc calDesc;
    TRcChanConf conf;
    EXPECT_FALSE(measures.IsCalFreqValid(conf, calDesc, 1e-9));
    calDesc.calibrationFrequencies = {1e9};
    EXPECT_TRUE(measures.IsCalFreqValid(conf, calDesc, 1e-9));
    EXPECT_FALSE(measures.IsCalFreqValid(conf, calDesc, 2e-9));

    EXPECT_FALSE(measures.SetTimeBaseConfigIntCk(7.3e8));
    EXPECT_FALSE(measures.SetTimeBaseConfigIntCk(0.0));
}

TEST_F(BoundRig, APathSetsTheChannelCombinationItStandsFor)
{
    const TRcLUVSetup& luv = setup.luv;
    for (MvPath path = 0; path < static_cast<MvPath>(std::size(TRcLUVSetup::s_chanCombFor4)); ++path) {
        ASSERT_TRUE(measures.SetPath(path));
        EXPECT_EQ(luv.GetPath(), path);
        int32_t converters = 0;
        int32_t usedMask = 0;
        luv.GetChannelCombination(&converters, &usedMask);
        int32_t used = 0;
        for (int32_t bit = 0; bit < desc.values.nbrDigChannels; ++bit)
            used += (usedMask >> bit) & 1;
        EXPECT_EQ(measures.GetNbrChannels(), used) << path;
        EXPECT_EQ(measures.GetPathString(), luv.GetString());
    }
}

TEST_F(BoundRig, ChannelSettingsReachOnlyTheCalibrationSetup)
{
    MvFixedFS fullScales[DDrChanSetupA::NbrFullScales] = {};
    const int32_t count = calChannel.ListFScalesForCalibration(fullScales);
    ASSERT_GT(count, 1);
    const MvFixedFS userFullScale = chanDesc.GetDigSetupUserP()->GetFullScale(UTlVar::Status::Coherent);
    const MvFixedFS fullScale =
        fullScales[count - 1] == userFullScale ? fullScales[0] : fullScales[count - 1];

    EXPECT_TRUE(measures.SetChannelFullScaleAndImp(chanDesc, 0, fullScale, 0));
    EXPECT_EQ(calChannel.GetFullScale(UTlVar::Status::Coherent), fullScale);
    EXPECT_EQ(calChannel.GetImpedance(), 2);
    EXPECT_EQ(calChannel.GetMultiInput(), 0);
    EXPECT_DOUBLE_EQ(measures.GetChannelFullScale(chanDesc),
                     DDrChanSetupA::ConvertFullScaleToVolts(fullScale));
    EXPECT_EQ(chanDesc.GetDigSetupUserP()->GetFullScale(UTlVar::Status::Coherent), userFullScale);

    EXPECT_TRUE(measures.SetChannelOffset(0.0, chanDesc));
    EXPECT_EQ(calChannel.GetOffset(), 0.0);
    ASSERT_GT(measures.GetNbrBandwidths(chanDesc), 0);
    const MvBandWidthLimit limit = measures.GetBandwidth(chanDesc, measures.GetNbrBandwidths(chanDesc) - 1);
    EXPECT_TRUE(measures.SetChannelBwLimit(chanDesc, limit));
    calChannel.Update();
    EXPECT_EQ(calChannel.GetBandWidthLimit(), limit);
    EXPECT_EQ(measures.GetBandwidth(chanDesc, 99), 0);

    // The board's channel 0 lists the full scales to calibrate.
    MvFixedFS listed[DDrChanSetupA::NbrFullScales] = {};
    EXPECT_EQ(measures.GetNbrFullScales(),
              setup.GetSetupOfChannel_IntNb(board.GetBoardId(), 0)->ListFScalesForCalibration(listed));
    EXPECT_EQ(measures.GetFullScale(0), listed[0]);

    // The channel's trigger input takes the impedance of the class, also
    // when the channel itself coerces its settings.
    const TRcTriggerSource& source = setup.trigger.AddInternal(0, chanDesc);
    measures.SetChannelFullScaleAndImp(chanDesc, 0, fullScale, 1);
    EXPECT_EQ(source.GetImpedance(), 1);
    EXPECT_TRUE(measures.SetChannelFullScaleAndImp(chanDesc, 0, fullScale, 0));
    EXPECT_EQ(source.GetImpedance(), 2);

    // A channel without a calibration setup takes nothing.
    EXPECT_FALSE(measures.SetChannelFullScaleAndImp(firstDesc, 0, fullScale, 0));
    EXPECT_FALSE(measures.SetChannelBwLimit(firstDesc, limit));
    EXPECT_EQ(measures.GetChannelFullScale(firstDesc), 0.0);
}

// A calibration step's bandwidth limit is in force once the step is applied,
// as its full scale is: the heading line of the values calibrated next
// names it, not the limit of the step before.
TEST_F(BoundRig, ABandwidthLimitIsInForceOnceSet)
{
    const int32_t count = measures.GetNbrBandwidths(chanDesc);
    ASSERT_GT(count, 1);
    std::set<std::string> texts;
    for (int32_t i = 0; i < count; ++i) {
        const MvBandWidthLimit limit = measures.GetBandwidth(chanDesc, i);
        ASSERT_TRUE(measures.SetChannelBwLimit(chanDesc, limit));
        EXPECT_EQ(calChannel.GetBandWidthLimit(), limit) << i;
        const std::string text = calChannel.GetSettingsInfo();
        calChannel.Update();
        EXPECT_EQ(text, calChannel.GetSettingsInfo()) << i;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), static_cast<size_t>(count));
}

// The delayed signal is switched on for the histogram read alone: a read
// that runs out of memory takes it off as one that ends does, or every later
// acquisition of the board would carry it.
using HistogramOnInstrument = TestKX823CalInstrument;

TEST_F(HistogramOnInstrument, AHistogramReadThatRunsOutOfMemoryTakesTheSignalOff)
{
    auto* const test = dynamic_cast<TestKX823Instr*>(instrument);
    ASSERT_NE(nullptr, test);
    std::vector<uint8_t> bins(64);
    bins[10] = 3;
    bins[12] = 30;
    test->SetTdcHistogram(bins);
    const auto size = static_cast<int32_t>(bins.size());
    struct Case
    {
        const char* what;
        std::function<void(TRcCalStatus&)> read;
    };
    const Case cases[] = {
        {"average",
         [&](TRcCalStatus& status) {
             double mean = 0.0;
             double sdev = 0.0;
             measures->ReadTDCAverageHardware(size, &mean, &sdev, status);
         }},
        {"minimum and maximum",
         [&](TRcCalStatus& status) {
             int32_t minimum = 0;
             int32_t maximum = 0;
             measures->ReadTDCMinAndMaxHardware(size, &minimum, &maximum, status);
         }},
    };
    const std::string flags = measures->CalFlagString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long failures = failing_allocations::EachAllocationFailing(
            [&] {
                TRcCalStatus status(TRcCalStatus::CalSucceed);
                c.read(status);
            },
            [&](long number) {
                EXPECT_EQ(flags, measures->CalFlagString()) << number;
                measures->RemoveCalFlag(MvCalGenOnDelay);
            });
        EXPECT_GT(failures, 0);
    }
}

} // namespace cal_measures_test
