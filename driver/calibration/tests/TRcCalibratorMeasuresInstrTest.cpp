#include <gtest/gtest.h>

#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "MvStatusCodes.h"
#include "DDrCalProgress.h"
#include "TRcBoard.h"
#include "TRcCalFlags.h"
#include "TRcChanConf.h"
#include "TRcCalibratorMeasuresChar.h"
#include "TRcChanDesc.h"
#include "TRcInstr.h"
#include "TRcSimChanDig.h"
#include "TRcInstrSetup.h"
#include "TRcTbSetup.h"
#include "TestKX823CalInstrument.h"
#include "TestKX823Instr.h"
#include "TestScriptedAcq.h"
#include "UTlFunc.h"

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace cal_measures_instr_test {

int Quiet()
{
    return TRcSimChanDig::NoNoise;
}

// A simulated "KX823" of the test family whose reads all give the same
// samples.
class MeasuresOnInstrument : public TestKX823CalInstrument
{
protected:
    void SetUp() override
    {
        TRcSimChanDig::SetRandomSource(&Quiet);
        TestKX823CalInstrument::SetUp();
    }

    void TearDown() override
    {
        UTlFunc::SetHWAssertObserver(nullptr);
        TestKX823CalInstrument::TearDown();
        TRcSimChanDig::SetRandomSource(nullptr);
    }

    // The calibration's acquisitions, on a script; hardware reports counted.
    TestScriptedAcq& Script(const TestScriptedAcq::Script& script)
    {
        const TRcAcqSetup& acq = instrument->GetSetupP(TRcInstr::SetupCalibration)->GetAcqSetup();
        auto* const engine =
            dynamic_cast<TestScriptedAcq*>(instrument->GetInstrAcqP(acq, UTlVar::Status::Saved));
        EXPECT_NE(nullptr, engine);
        engine->SetScript(script);
        reports = 0;
        UTlFunc::SetHWAssertObserver([this](const char*, const char*, int, const char*) { ++reports; });
        return *engine;
    }

    int32_t reports = 0;
};

TEST_F(MeasuresOnInstrument, TheReadBackSamplesStandFromElement32)
{
    TRcCalibratorMeasuresChar service(board, board->GetBoardDesc());
    service.SetInstrP(instrument, 1.0);
    service.SetReadyForCal();
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    service.AcquireNormal_ForceTrig_WaitEnd(status);
    ASSERT_EQ(status.Get(), TRcCalStatus::CalSucceed);
    const int32_t nominal = service.GetNominalSamples();
    ASSERT_GT(nominal, TRcCalibratorMeasuresA::SkippedSamples);

    const TRcChanDesc* channel = board->GetDigChanDesc(0);
    ASSERT_NE(nullptr, channel);
    // The reference: the same acquisition read with its descriptor, which
    // tells where the board's transfer left the samples.
    std::vector<int8_t> reference(static_cast<size_t>(service.GetArraySize()));
    MvReadParameters request{};
    request.dataType = ReadInt8;
    request.readMode = ReadModeStdW;
    request.nbrSegments = 1;
    request.nbrSamplesPerSeg = nominal;
    request.dataArraySize = static_cast<int32_t>(reference.size());
    request.segDescArraySize = sizeof(MvSegmentDescriptor);
    MvDataDescriptor descriptor{};
    MvSegmentDescriptor segment{};
    ASSERT_LE(DDrStatus(instrument->ReadData(TRcInstr::SetupCalibration, *channel, &request, reference.data(),
                                             &descriptor, &segment))
                  .GetSeverity(),
              1);
    ASSERT_GE(descriptor.nbrReturnedSamples, nominal);

    const signed char* samples = nullptr;
    ASSERT_LE(service.ReadTraceAsChar(*channel, samples).GetSeverity(), 1);
    bool varies = false;
    for (int32_t k = 0; k < nominal; ++k) {
        ASSERT_EQ(reference[static_cast<size_t>(descriptor.indexFirstPoint + k)], samples[k]) << k;
        varies = varies || samples[k] != samples[0];
    }
    EXPECT_TRUE(varies);
    service.SetReadyForAqc(status);
}

TEST_F(MeasuresOnInstrument, ACancelledCalibrationAcquiresAndReadsNothing)
{
    TRcCalibratorMeasuresChar service(board, board->GetBoardDesc());
    service.SetInstrP(instrument, 1.0);
    service.SetReadyForCal();
    instrument->GetCalProgress().Start();
    EXPECT_FALSE(service.IsCalibrateCancel());
    ASSERT_EQ(0, instrument->MvDrv_calibrateCancel().GetCode());
    EXPECT_TRUE(service.IsCalibrateCancel());

    using Acquisition = TRcCalStatus& (TRcCalibratorMeasuresA::*)(TRcCalStatus&);
    for (const Acquisition acquire :
         {&TRcCalibratorMeasuresA::AcquireNormal_ForceTrig_WaitEnd,
          &TRcCalibratorMeasuresA::AcquireTDC_WaitEnd, &TRcCalibratorMeasuresA::AcquireTrig_ReturnImmediately,
          &TRcCalibratorMeasuresA::AcqWaitEnd, &TRcCalibratorMeasuresA::AcquireNothing_OnlyLoadRegisters}) {
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        (service.*acquire)(status);
        EXPECT_EQ(status.Get(), TRcCalStatus::CalCancelled);
        EXPECT_EQ(status.GetDriverStatus().GetCode(), 0);
    }

    const TRcChanDesc* channel = board->GetDigChanDesc(0);
    ASSERT_NE(nullptr, channel);
    const signed char* samples = nullptr;
    EXPECT_EQ(service.ReadTraceAsChar(*channel, samples).GetCode(), MORVANE_ERROR_OPERATION_CANCELLED);
    TRcChanConf conf;
    conf.intChan = channel->GetIntChanNbr();
    conf.nbrTor = 1;
    const TRcCalFlags flags(0, 0, 0, nullptr);
    double mean = 9.0;
    double sdev = 9.0;
    EXPECT_EQ(service.ReadTraceAverage(conf, &mean, &sdev, 0, "Offset", flags, 0, nullptr).Get(),
              TRcCalStatus::CalCancelled);
    instrument->GetCalProgress().End();
    EXPECT_FALSE(service.IsCalibrateCancel());
}

// The wait looks once, then polls at most 20 000 times without pause: an
// acquisition that stops at the last poll ended in time; one still running
// then timed out, reported once.
TEST_F(MeasuresOnInstrument, TheWaitEndsWhenAPollFindsTheAcquisitionStopped)
{
    struct Case
    {
        int32_t runningPolls;
        int32_t polls;
        TRcCalStatus::MvCalStatus verdict;
    };
    const Case cases[] = {
        {0, 1, TRcCalStatus::CalSucceed},
        {5, 6, TRcCalStatus::CalSucceed},
        {TRcCalibratorMeasuresA::MaxWaitPolls, TRcCalibratorMeasuresA::MaxWaitPolls + 1,
         TRcCalStatus::CalSucceed},
        {TRcCalibratorMeasuresA::MaxWaitPolls + 1, TRcCalibratorMeasuresA::MaxWaitPolls + 1,
         TRcCalStatus::CalAcquisitionTimeOut},
        {TestScriptedAcq::Script::Forever, TRcCalibratorMeasuresA::MaxWaitPolls + 1,
         TRcCalStatus::CalAcquisitionTimeOut},
    };
    for (const Case& c : cases) {
        TestScriptedAcq& engine = Script({c.runningPolls, 0, nullptr});
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        measures->AcqWaitEnd(status);
        EXPECT_EQ(c.polls, engine.nbrPolls) << c.runningPolls;
        EXPECT_EQ(c.verdict, status.Get()) << c.runningPolls;
        EXPECT_EQ(c.verdict == TRcCalStatus::CalSucceed ? 0 : 1, reports) << c.runningPolls;
    }
}

// A cancel from another thread while the acquisition never ends: the next
// poll's check ends the wait, cancelled, not timed out.
TEST_F(MeasuresOnInstrument, ACancelEndsAWaitThatWouldNeverEnd)
{
    instrument->GetCalProgress().Start();
    TestScriptedAcq& engine =
        Script({TestScriptedAcq::Script::Forever, 0, [this](int32_t poll) {
                    if (poll == 7) {
                        std::thread([this] { instrument->MvDrv_calibrateCancel(); }).join();
                    }
                }});
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    measures->AcqWaitEnd(status);
    EXPECT_EQ(7, engine.nbrPolls);
    EXPECT_EQ(TRcCalStatus::CalCancelled, status.Get());
    EXPECT_EQ(0, reports);
    instrument->GetCalProgress().End();
}

// While the pre-trigger count runs the trigger is forced again, 60 times at
// most; whatever the forcing answers, the calibration's status stays.
TEST_F(MeasuresOnInstrument, AForcedTriggerIsRetriedSixtyTimesAndNeverMerged)
{
    struct Case
    {
        int32_t refusals;
        int32_t triggers;
        int32_t reports;
    };
    const Case cases[] = {{0, 1, 0}, {3, 4, 0}, {60, 61, 1}, {1000, 61, 1}};
    for (const Case& c : cases) {
        TestScriptedAcq& engine = Script({0, c.refusals, nullptr});
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        measures->AcqForceTrig(status);
        EXPECT_EQ(c.triggers, engine.nbrForcedTriggers) << c.refusals;
        EXPECT_EQ(c.reports, reports) << c.refusals;
        EXPECT_EQ(TRcCalStatus::CalSucceed, status.Get()) << c.refusals;
        EXPECT_EQ(0, status.GetDriverStatus().GetCode()) << c.refusals;
    }
}

// The timing summary names the calibration setup's load, settling and
// TOR-adjust timers before the service's own three, and preparing for a
// calibration empties all six.
TEST_F(MeasuresOnInstrument, TheTimingSummaryNamesTheSetupsTimersThenTheServices)
{
    TRcCalibratorMeasuresChar service(board, board->GetBoardDesc());
    service.SetInstrP(instrument, 1.0);
    service.SetReadyForCal();
    const std::string empty = "AcqLoad: Empty\nAcqSettling: Empty\nAcqTorAdjust: Empty\nAcqWaitEnd: Empty\n"
                              "ReadTraceMultiAverage: Empty\nReadTraceAverage: Empty\n";
    EXPECT_EQ(empty, service.GetTimerMeasures());

    TRcCalStatus status(TRcCalStatus::CalSucceed);
    service.AcquireNormal_ForceTrig_WaitEnd(status);
    ASSERT_EQ(status.Get(), TRcCalStatus::CalSucceed);
    const std::string timed = service.GetTimerMeasures();
    const size_t load = timed.find("AcqLoad: ");
    const size_t settling = timed.find("AcqSettling: ");
    const size_t adjust = timed.find("AcqTorAdjust: ");
    const size_t waitEnd = timed.find("AcqWaitEnd: ");
    EXPECT_EQ(0u, load) << timed;
    EXPECT_LT(load, settling) << timed;
    EXPECT_LT(settling, adjust) << timed;
    EXPECT_LT(adjust, waitEnd) << timed;
    EXPECT_NE(0u, timed.compare(0, 15, "AcqLoad: Empty")) << timed;

    service.SetReadyForCal();
    EXPECT_EQ(empty, service.GetTimerMeasures());
    service.SetReadyForAqc(status);
}

// The delay list keeps the frequencies whose own configuration has a delay
// case: each frequency tried is judged by the board configuration made for
// it, not by the one the frequency tried before (or the run before) left.
TEST_F(MeasuresOnInstrument, TheDelayCaseFilterJudgesEachFrequencyByItsOwnConfiguration)
{
    // The test family's time base runs at these three.
    const std::set<double> frequencies = {400e6, 500e6, 1e9};
    struct Case
    {
        const char* what;
        double delayCaseFrom;
        double delayCaseUpTo;
        double preparedAt;
        std::set<double> kept;
    };
    const Case cases[] = {
        {"from 500 MHz up, prepared at 400 MHz", 450e6, 2e9, 400e6, {500e6, 1e9}},
        {"only at 400 MHz, prepared there", 300e6, 450e6, 400e6, {400e6}},
        {"only at 1 GHz, prepared at 500 MHz", 900e6, 2e9, 500e6, {1e9}},
        {"at none", 2e9, 3e9, 1e9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        conf->delayCaseRule = [from = c.delayCaseFrom, upTo = c.delayCaseUpTo](const TRcTbSetup& tb) {
            const double frequency = 1.0 / tb.GetSampInterval(UTlVar::Status::Coherent);
            return frequency > from && frequency < upTo ? 1 : 0;
        };
        ASSERT_TRUE(measures->SetTimeBaseConfigIntCk(c.preparedAt));
        measures->Update(false);
        EXPECT_EQ(c.kept,
                  measures->RemoveInvalidFreq(frequencies, TRcCalibratorMeasuresA::FreqFilterDelayCase));
        EXPECT_EQ(frequencies,
                  measures->RemoveInvalidFreq(frequencies, TRcCalibratorMeasuresA::FreqFilterNone));
        // The time base stays at the last frequency tried.
        EXPECT_DOUBLE_EQ(1e-9, measures->GetSampInterval());
    }
}

// The board's histogram of 16384 8-bit bins, with a few bins filled.
std::vector<uint8_t> Histogram(const std::vector<std::pair<size_t, uint8_t>>& filled)
{
    std::vector<uint8_t> bins(16384, 0);
    for (const auto& [bin, count] : filled) {
        bins[bin] = count;
    }
    return bins;
}

TEST_F(MeasuresOnInstrument, TheHardwareHistogramGivesTheMeanAndTheFilledEndsOfItsBins)
{
    auto* const test = dynamic_cast<TestKX823Instr*>(instrument);
    ASSERT_NE(nullptr, test);
    struct Case
    {
        const char* what;
        std::vector<std::pair<size_t, uint8_t>> filled;
        double mean;
        double sdev;
        int32_t minimum;
        int32_t maximum;
    };
    // Bins of one hit count towards no mean, bins of 20 towards no end; a
    // count of 200 is a count, not a negative byte.
    const double mean4 = 4087.0 / 336;
    const Case cases[] = {
        {"two bins", {{100, 3}, {102, 3}, {5, 1}}, 101.0, 1.0, 0, 0},
        {"one bin", {{7000, 50}}, 7000.0, 0.0, 7000, 7000},
        {"full bins at both ends", {{0, 200}, {16383, 200}, {9000, 1}}, 8191.5, 8191.5, 0, 16383},
        {"ends among lower bins",
         {{10, 21}, {11, 255}, {12, 21}, {3, 20}, {40, 19}},
         mean4,
         std::sqrt(66559.0 / 336 - mean4 * mean4),
         10,
         12},
        {"no bin of two, the outputs kept", {{1, 1}, {2, 1}}, 9.0, 9.0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bins = Histogram(c.filled);
        test->SetTdcHistogram(bins);
        double mean = 9.0;
        double sdev = 9.0;
        const std::string flags = measures->CalFlagString();
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        measures->ReadTDCAverageHardware(static_cast<int32_t>(bins.size()), &mean, &sdev, status);
        EXPECT_EQ(status.Get(), TRcCalStatus::CalSucceed);
        EXPECT_NEAR(c.mean, mean, 1e-9);
        EXPECT_NEAR(c.sdev, sdev, 1e-6);
        int32_t minimum = -1;
        int32_t maximum = -1;
        measures->ReadTDCMinAndMaxHardware(static_cast<int32_t>(bins.size()), &minimum, &maximum, status);
        EXPECT_EQ(status.Get(), TRcCalStatus::CalSucceed);
        EXPECT_EQ(c.minimum, minimum);
        EXPECT_EQ(c.maximum, maximum);
        EXPECT_EQ(flags, measures->CalFlagString());
    }
}

TEST_F(MeasuresOnInstrument, AFailedHistogramReadTimesTheCalibrationOutAndKeepsTheOutputs)
{
    auto* const test = dynamic_cast<TestKX823Instr*>(instrument);
    ASSERT_NE(nullptr, test);
    test->SetTdcHistogram({});
    double mean = 9.0;
    double sdev = 9.0;
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    measures->ReadTDCAverageHardware(16384, &mean, &sdev, status);
    EXPECT_EQ(status.Get(), TRcCalStatus::CalAcquisitionTimeOut);
    EXPECT_EQ(0, status.GetDriverStatus().GetCode());
    EXPECT_EQ(9.0, mean);
    EXPECT_EQ(9.0, sdev);
    int32_t minimum = -1;
    int32_t maximum = -1;
    status = TRcCalStatus(TRcCalStatus::CalSucceed);
    measures->ReadTDCMinAndMaxHardware(16384, &minimum, &maximum, status);
    EXPECT_EQ(status.Get(), TRcCalStatus::CalAcquisitionTimeOut);
    EXPECT_EQ(16384, minimum);
    EXPECT_EQ(0, maximum);
}

} // namespace cal_measures_instr_test
