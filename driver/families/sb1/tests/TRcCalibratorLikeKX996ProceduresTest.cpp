#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "DDrCalFlags.h"
#include "DDrModelList.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Service.h"
#include "MvCalControls.h"
#include "TRcBoardConfA.h"
#include "TRcCalAdcIndex.h"
#include "TRcCalDescKX996.h"
#include "TRcCalFlags.h"
#include "TRcCalStatus.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorLikeKX996.h"
#include "TRcCalibratorMeasuresShort.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcDescKX996.h"
#include "TRcInstrSetup.h"
#include "TRcKX996InstrumentRig.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetup.h"
#include "TRcTbSetupFine.h"
#include "UTlAttrList.h"
#include "TestTempFolder.h"
#include "UTlLogFile.h"

namespace {

using Calls = TRcCalTimers::Timer;

// The board's measurement service that also keeps every clock setting
// applied to it; its reads can be made to time out.
class Kx996StepMeasures : public TRcCalibratorMeasuresShort
{
public:
    Kx996StepMeasures(TRcBoard* board, const TRcDescBoardA& desc) : TRcCalibratorMeasuresShort(board, desc, 0)
    {}

    void SetTimeBaseWithCalibrationVCOSettings(const TRcVcoSetting& setting) const override
    {
        TRcCalibratorMeasuresShort::SetTimeBaseWithCalibrationVCOSettings(setting);
        settings.push_back(setting);
    }
    TRcCalStatus ReadTraceAverage(const TRcChanConf& conf, double* mean, double* sdev,
                                  ADCAverageTraceType position, const char* name, const TRcCalFlags& flags,
                                  int32_t acqNbr, UTlLogFile* log) override
    {
        if (timeOut) {
            return TRcCalStatus::CalAcquisitionTimeOut;
        }
        if (outOfMemory) {
            throw std::bad_alloc();
        }
        return TRcCalibratorMeasuresShort::ReadTraceAverage(conf, mean, sdev, position, name, flags, acqNbr,
                                                            log);
    }

    mutable std::vector<TRcVcoSetting> settings;
    bool timeOut = false;
    bool outOfMemory = false;
};

bool SameSetting(const TRcVcoSetting& a, const TRcVcoSetting& b)
{
    return a.scale.minFreq == b.scale.minFreq && a.scale.maxFreq == b.scale.maxFreq &&
           a.scale.pllFreq == b.scale.pllFreq && a.scale.stepFreq == b.scale.stepFreq &&
           a.scale.adcClockMode == b.scale.adcClockMode && a.scale.vcoDivider == b.scale.vcoDivider &&
           a.scale.interleave == b.scale.interleave && a.vcoSteps == b.vcoSteps && a.vcoStep == b.vcoStep;
}

// A calibrator of the simulated KX996 board on that service, with timers,
// attributes and a calibration log of its own; the log's lines are kept.
class Kx996Procedures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.open.GetCode() == 0 || rig.open.GetCode() == MORVANE_ERROR_NO_ACCESS)
            << rig.open.GetString();
        ASSERT_NE(nullptr, rig.board);
        measures = std::make_unique<Kx996StepMeasures>(rig.board, rig.board->GetTRcDesc());
        measures->SetInstrP(rig.instrument, rig.board->GetCalDesc().GetDefaultSettlingTime());
        Build(rig.board->GetTRcDesc());
        calLog.SetCallBackString(&Kx996Procedures::KeepLine, &lines);
        conf = dynamic_cast<Kx996CalModeConf*>(rig.instrument->GetBoardConf());
        ASSERT_NE(nullptr, conf);
    }
    void TearDown() override
    {
        calibrator.reset();
        measures.reset();
    }
    void Build(const TRcDesc& desc)
    {
        calibrator.reset();
        calibrator = std::make_unique<TRcCalibratorLikeKX996>(
            measures.get(), rig.board, rig.board->GetCalDesc(), timers, list, desc, calLog, nullptr);
    }
    // A calibrator of a KX996 whose internal clock stops at that many MHz.
    void BuildWithFastestClock(int32_t megahertz)
    {
        calibrator.reset();
        const DDrModel row = DDrModelList::GetModelFromName("KX996");
        slowerDesc = std::make_unique<TRcDescKX996>(row.iface, row.devType);
        slowerDesc->BuildConfiguration("CH", 1, 0, row, nullptr, nullptr);
        slowerDesc->SetNamed("maxFrqm", megahertz);
        slowerDesc->SetNamed("maxFrqe", 6);
        Build(*slowerDesc);
    }
    static ViInt32 KeepLine(const MvAttrDescStruct*, void* user, ViConstString line)
    {
        static_cast<std::vector<std::string>*>(user)->push_back(line);
        return 0;
    }
    DDrStatus Calibrate(int32_t type, int32_t channel, int32_t flagBits)
    {
        measures->settings.clear();
        lines.clear();
        conf->calibrationModes.clear();
        bool calibrated = false;
        const DDrStatus status = calibrator->Calibrate(
            TRcCalFlags(type, channel, flagBits | DDrCalFlags::DoTimeMeasures, nullptr), &calibrated);
        EXPECT_TRUE(calibrated);
        return status;
    }
    const TRcChanDesc& Channel(int32_t channel) const { return *rig.board->GetDigChanDesc(channel); }
    double CallsOf(Calls timer) const { return timers.Get(timer)->GetTotCalls(); }
    int32_t NbrFullScales() const
    {
        std::array<MvFixedFS, 42> fullScales{};
        return measures->ListFScalesForCalibration(fullScales.data());
    }
    TRcVcoSetting UserSetting() const
    {
        const auto* fine =
            dynamic_cast<const TRcTbSetupFine*>(rig.instrument->GetSetupP(TRcInstr::SetupUser)->GetTbSetup());
        return fine != nullptr ? fine->GetVCOSettings() : TRcVcoSetting{};
    }
    int32_t CountLines(const std::string& text) const
    {
        int32_t count = 0;
        for (const std::string& line : lines) {
            count += line == text ? 1 : 0;
        }
        return count;
    }
    // The run enters calibration mode with every converter interleaved
    // first and leaves it with one converter `exits` times at the end.
    void ExpectInAndOutOfCalibrationMode(size_t exits) const
    {
        const auto& modes = conf->calibrationModes;
        ASSERT_GE(modes.size(), 1 + exits);
        EXPECT_EQ(std::make_pair(true, TRcBoardConfA::InterleaveAllAdcs), modes.front());
        for (size_t i = modes.size() - exits; i < modes.size(); ++i) {
            EXPECT_EQ(std::make_pair(false, TRcBoardConfA::InterleaveOneAdc), modes[i]);
        }
        EXPECT_TRUE(modes[modes.size() - exits - 1].first);
    }

    Kx996InstrumentRig rig;
    UTlAttrList list{1};
    TRcCalTimers timers{list};
    UTlLogFile calLog{"m_calLogTest", "calLogTest", 0, 0};
    std::unique_ptr<Kx996StepMeasures> measures;
    std::unique_ptr<TRcDescKX996> slowerDesc;
    std::unique_ptr<TRcCalibratorLikeKX996> calibrator;
    std::vector<std::string> lines;
    Kx996CalModeConf* conf = nullptr;
};

TEST(TRcCalibratorLikeKX996Tables, TheCalibrationClockSettingsOfBothRevisions)
{
    struct Row
    {
        double freq;
        double step;
        int32_t divider;
        int32_t steps;
    };
    // Both tables: synthesizer at 200 MHz, converter clock mode 1, two
    // converters interleaved, a VCO step of 250 kHz, no sparser.
    const std::array<Row, 5> tableA = {{{400e6, 500e3, 0, 0},
                                        {350e6, 500e3, 0, 100},
                                        {300e6, 500e3, 0, 200},
                                        {200e6, 250e3, 1, 0},
                                        {100e6, 250e3, 1, 400}}};
    const std::array<Row, 5> tableB = {{{400e6, 500e3, 0, 0},
                                        {350e6, 500e3, 0, 100},
                                        {300e6, 500e3, 0, 200},
                                        {250e6, 500e3, 0, 300},
                                        {200e6, 500e3, 0, 400}}};
    for (const bool notRevA : {false, true}) {
        const auto& table = TRcCalibratorLikeKX996::GetCalVcoTable(notRevA);
        const auto& rows = notRevA ? tableB : tableA;
        for (size_t i = 0; i < rows.size(); ++i) {
            const TRcVcoSetting expected{
                {rows[i].freq, rows[i].freq, 200e6, rows[i].step, 1, rows[i].divider, 0, 0, 0, 2, 0, 0},
                rows[i].steps,
                250e3};
            EXPECT_TRUE(SameSetting(expected, table[i])) << notRevA << " " << i;
            EXPECT_EQ(0, table[i].scale.sparserBin + table[i].scale.sparserFive + table[i].scale.sparserDec +
                             table[i].scale.reserved1 + table[i].scale.reserved2);
        }
    }
}

TEST(TRcCalibratorLikeKX996Tables, TheRampCheckFindsInvertedConvertersAndStrayValues)
{
    struct Case
    {
        const char* what;
        size_t index;
        short value;
        bool order;
        bool continuity;
    };
    // Converter 0 (even samples) ramps up through the negative codes,
    // converter 1 (odd samples) through the positive ones.
    const Case cases[] = {
        {"sound ramps", 0, -3000, true, true},
        {"a positive even sample", 0, 5, false, true},
        {"a negative odd sample", 1, -1, false, true},
        {"an even sample falling", 200, -30000, true, false},
        {"an odd sample falling", 301, 1, true, false},
        {"an even sample back to the floor", 200, -32768, true, true},
        {"an odd sample back to 0", 301, 0, true, true},
        {"the second pair is not compared", 2, -30000, true, true},
        {"past the checked samples", 9000, 5, true, true},
    };
    for (const Case& c : cases) {
        std::vector<short> samples(9002);
        for (size_t k = 0; k < samples.size() / 2; ++k) {
            samples[2 * k] = static_cast<short>(-4600 + static_cast<int32_t>(k));
            samples[2 * k + 1] = static_cast<short>(10 + static_cast<int32_t>(k));
        }
        samples[c.index] = c.value;
        const auto result = TRcCalibratorLikeKX996::CheckFpgaRamps(samples.data());
        EXPECT_EQ(c.order, result.orderPassed) << c.what;
        EXPECT_EQ(c.continuity, result.continuityPassed) << c.what;
    }
}

TEST_F(Kx996Procedures, AFullCalibrationRunsEachChannelAndFullScaleOnTheTableAndTheUsersSetting)
{
    Calibrate(0, 0, DDrCalFlags::LogFileEnabled | DDrCalFlags::Verbose);
    const auto& table = TRcCalibratorLikeKX996::GetCalVcoTable(rig.board->GetTRcDesc().GetIsNotRevA());
    const int32_t channels = rig.board->GetTRcDesc().GetNbrOfDigChannels();
    ASSERT_EQ(2, channels);
    // The automatic check of each channel, then the steps.
    const size_t checks = static_cast<size_t>(channels) * 6;
    ASSERT_EQ(checks + static_cast<size_t>(channels * NbrFullScales() * 6), measures->settings.size());
    for (size_t i = 0; i < measures->settings.size(); ++i) {
        const size_t row = (i < checks ? i : i - checks) % 6;
        EXPECT_TRUE(SameSetting(row < 5 ? table[row] : UserSetting(), measures->settings[i])) << i;
    }
    // The offsets calibrate at 0.5 V and 1 V only: two passes of each of
    // the 2 x 2 x 6 steps.
    EXPECT_EQ(2 * 2 * 6, CountLines("------- Loop Nb: 1 -------\n"));
    EXPECT_EQ(2 * 2 * 6, CountLines("------- Loop Nb: 2 -------\n"));
    EXPECT_GT(CallsOf(TRcCalTimers::TimerOffset), 0.0);
    EXPECT_GT(CallsOf(TRcCalTimers::TimerTDC), 0.0);
    EXPECT_FALSE(conf->HasCalFlag(MvCalUseOwnVCOSettings));
    ExpectInAndOutOfCalibrationMode(1);
}

TEST_F(Kx996Procedures, TheAutomaticCheckLogsOneLinePerClockSetting)
{
    Calibrate(0, 0, DDrCalFlags::LogFileEnabled | DDrCalFlags::Verbose);
    ASSERT_GE(lines.size(), 16u);
    const TRcChanConf chanConf = measures->GetChanConfCal(Channel(0));
    EXPECT_EQ("Auto check Channel " + std::to_string(chanConf.userChan) + " started\n", lines[0]);
    const auto& table = TRcCalibratorLikeKX996::GetCalVcoTable(rig.board->GetTRcDesc().GetIsNotRevA());
    // The table's rates, then the user's.
    for (size_t i = 0; i < 6; ++i) {
        char lead[32] = "\tSR ";
        if (i < 5) {
            std::snprintf(lead, sizeof lead, "\tSR %.0f MS/s: ", table[i].scale.maxFreq / 1e6);
        }
        const std::string& line = lines[1 + i];
        EXPECT_EQ(0u, line.rfind(lead, 0)) << line;
        bool known = false;
        for (const char* order : {"Passed", "FAILED (ADC Order inverted ?)"}) {
            for (const char* continuity : {"Passed", "FAILED (Non ADC's flyers ?)"}) {
                const std::string tail = std::string("MS/s: FPGA Positive->ADC1 Negative->ADC0 ") + order +
                                         ", ADC0-ADC1 contigous values " + continuity + "\n";
                known = known || (line.size() > tail.size() &&
                                  line.compare(line.size() - tail.size(), tail.size(), tail) == 0);
            }
        }
        EXPECT_TRUE(known) << line;
    }
    EXPECT_EQ("Auto check ended\n\n", lines[7]);
    EXPECT_EQ(2, CountLines("Auto check ended\n\n"));
}

TEST_F(Kx996Procedures, TheAutomaticCheckNeedsAVerboseLog)
{
    for (const int32_t flags :
         {0, static_cast<int32_t>(DDrCalFlags::LogFileEnabled), static_cast<int32_t>(DDrCalFlags::Verbose)}) {
        Calibrate(0, 0, flags);
        EXPECT_EQ(static_cast<size_t>(2 * NbrFullScales() * 6), measures->settings.size()) << flags;
        EXPECT_EQ(0, CountLines("Auto check ended\n\n")) << flags;
    }
}

TEST_F(Kx996Procedures, TheTdcIsCalibratedForAllChannelsOrInAPartialStep)
{
    struct Case
    {
        int32_t type;
        int32_t channel;
        bool tdc;
    };
    // A full calibration of one channel leaves the TDC alone; a
    // calibration at the user's clock calibrates it for its channel.
    for (const Case& c : {Case{0, 1, false}, Case{3, 1, true}, Case{3, 0, true}}) {
        Calibrate(c.type, c.channel, 0);
        EXPECT_EQ(c.tdc, CallsOf(TRcCalTimers::TimerTDC) > 0.0) << c.type << " " << c.channel;
        EXPECT_GT(CallsOf(TRcCalTimers::TimerOffset), 0.0) << c.type << " " << c.channel;
    }
}

TEST_F(Kx996Procedures, ACalibrationAtTheUsersClockRunsOneStepPerFullScaleOnTheUsersSetting)
{
    Calibrate(3, 1, 0);
    ASSERT_EQ(static_cast<size_t>(NbrFullScales()), measures->settings.size());
    for (const TRcVcoSetting& setting : measures->settings) {
        EXPECT_TRUE(SameSetting(UserSetting(), setting));
    }
    Calibrate(3, 0, 0);
    EXPECT_EQ(static_cast<size_t>(2 * NbrFullScales()), measures->settings.size());
}

TEST_F(Kx996Procedures, AStepAboveTheFastestInternalClockCalibratesOnlyWhenPartial)
{
    const auto& table = TRcCalibratorLikeKX996::GetCalVcoTable(rig.board->GetTRcDesc().GetIsNotRevA());
    // The memory controllers run at 400 MHz on the first row: a board whose
    // internal clock stops below that.
    BuildWithFastestClock(300);
    for (const bool partial : {false, true}) {
        timers.Reset();
        TRcCalStatus status(TRcCalStatus::CalSucceed);
        calibrator->CalibrateAtFullScaleAndVCOSettings(
            *measures, 22, Channel(0), TRcCalFlags(0, 0, DDrCalFlags::DoTimeMeasures, nullptr), table[0],
            partial, 25.0, status);
        EXPECT_EQ(400e6, conf->GetTORSampleRate());
        EXPECT_EQ(partial, CallsOf(TRcCalTimers::TimerOffset) > 0.0) << partial;
        EXPECT_EQ(partial, CallsOf(TRcCalTimers::TimerDelay) > 0.0) << partial;
        EXPECT_FALSE(conf->HasCalFlag(MvCalUseOwnVCOSettings));
    }
}

TEST_F(Kx996Procedures, TheTriggerIsCalibratedAt400MHzOrAtTheFastestInternalClock)
{
    struct Case
    {
        int32_t maxFrqm;
        std::array<bool, 5> triggerByRow;
    };
    // The memory controllers run at the rows' rates, 400 to 200 MHz: at
    // the fastest clock of 350 MHz the row above it calibrates nothing.
    const auto& table = TRcCalibratorLikeKX996::GetCalVcoTable(rig.board->GetTRcDesc().GetIsNotRevA());
    for (const Case& c :
         {Case{420, {true, false, false, false, false}}, Case{350, {false, true, false, false, false}}}) {
        BuildWithFastestClock(c.maxFrqm);
        for (size_t i = 0; i < table.size(); ++i) {
            timers.Reset();
            TRcCalStatus status(TRcCalStatus::CalSucceed);
            calibrator->CalibrateAtFullScaleAndVCOSettings(
                *measures, 22, Channel(0), TRcCalFlags(0, 0, DDrCalFlags::DoTimeMeasures, nullptr), table[i],
                false, 25.0, status);
            EXPECT_EQ(table[i].scale.maxFreq, conf->GetTORSampleRate()) << i;
            EXPECT_EQ(c.triggerByRow[i], CallsOf(TRcCalTimers::TimerTrigger) > 0.0) << c.maxFrqm << " " << i;
        }
    }
    // A step at the user's clock calibrates the trigger whatever its rate.
    Calibrate(3, 1, 0);
    EXPECT_GT(CallsOf(TRcCalTimers::TimerTrigger), 0.0);
}

TEST_F(Kx996Procedures, TheExternalClockIsCalibratedWithItsOwnDelayAndRecordLength)
{
    TRcTbSetup& user = *rig.instrument->GetSetupP(TRcInstr::SetupUser)->GetTbSetup();
    ASSERT_EQ(0, user.SetClockState(MvCkExtContinuous, true).GetCode());
    user.Update(false);
    ASSERT_EQ(MvCkExtContinuous, user.GetClockState(UTlVar::Status::Coherent));
    TRcTbSetup& calibration = *measures->GetTimeBaseSetup();
    calibrator->SetClockStateExternal(*measures);
    EXPECT_EQ(10, calibration.GetExtClkDelay(UTlVar::Status::Coherent));
    EXPECT_EQ(40000, calibration.GetMemSamples(UTlVar::Status::Coherent));
    // Both external-clock types and the user's clock calibrate on it.
    for (const int32_t type : {2, 3}) {
        calibration.SetClockState(MvCkInternal, true);
        calibration.Update(false);
        Calibrate(type, 1, 0);
        EXPECT_EQ(MvCkExtContinuous, calibration.GetClockState(UTlVar::Status::Coherent)) << type;
        EXPECT_EQ(static_cast<size_t>(NbrFullScales()), measures->settings.size()) << type;
    }
}

TEST_F(Kx996Procedures, TheInternalClockKeepsTheUsersReferenceClock)
{
    struct Case
    {
        MvCkState user;
        MvCkState calibration;
    };
    TRcTbSetup& user = *rig.instrument->GetSetupP(TRcInstr::SetupUser)->GetTbSetup();
    TRcTbSetup& calibration = *measures->GetTimeBaseSetup();
    for (const Case& c : {Case{MvCkInternal, MvCkInternal}, Case{MvCkExtRef10MHz, MvCkExtRef10MHz},
                          Case{MvCkExtContinuous, MvCkInternal}}) {
        user.SetClockState(c.user, true);
        user.Update(false);
        if (user.GetClockState(UTlVar::Status::Coherent) != c.user) {
            continue;
        }
        calibration.SetClockState(MvCkExtContinuous, true);
        calibrator->SetClockStateInternal(*measures);
        calibration.Update(false);
        EXPECT_EQ(c.calibration, calibration.GetClockState(UTlVar::Status::Coherent)) << c.user;
    }
}

TEST_F(Kx996Procedures, AChannelTheInstrumentDoesNotHaveCalibratesNothing)
{
    for (const int32_t channel : {3, 9, -5}) {
        EXPECT_EQ(MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL, Calibrate(3, channel, 0).GetCode()) << channel;
        EXPECT_TRUE(measures->settings.empty());
        EXPECT_EQ(0.0, CallsOf(TRcCalTimers::TimerOffset));
    }
}

TEST_F(Kx996Procedures, OtherTypesAreRefusedButTheRunIsStillWrittenUpAndEnded)
{
    TestTempFolder folder;
    ASSERT_EQ(
        0, rig.instrument->GetAttrList().SetAttrString(0, "CALPATH", folder.Path().c_str(), false).GetCode());
    for (const int32_t type : {-1, 1, 4, 5, 6, 7}) {
        std::remove(folder.PathOf("sn" + rig.board->GetSerial() + "_calCorrections.csv").c_str());
        EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
                  Calibrate(type, 0, DDrCalFlags::CorrLogFileEnabled | DDrCalFlags::LogFileEnabled).GetCode())
            << type;
        EXPECT_TRUE(measures->settings.empty());
        EXPECT_TRUE(
            std::ifstream(folder.PathOf("sn" + rig.board->GetSerial() + "_calCorrections.csv")).good())
            << type;
        ExpectInAndOutOfCalibrationMode(1);
    }
}

TEST_F(Kx996Procedures, ATimeOutEndsTheRunAndConfiguresTheBoardForAcquisitionAgain)
{
    measures->timeOut = true;
    EXPECT_EQ(MORVANE_ERROR_ACQ_TIMEOUT, Calibrate(0, 0, 0).GetCode());
    // The first channel's steps run out without measuring; the second
    // channel never starts.
    EXPECT_EQ(static_cast<size_t>(NbrFullScales() * 6), measures->settings.size());
    ExpectInAndOutOfCalibrationMode(2);
}

// A calibration of every channel at the user's clock that times out on
// the first channel stops there: the second channel keeps the gains and
// offsets of its last calibration instead of having them cleared for
// steps that measure nothing.
TEST_F(Kx996Procedures, AnInterruptedRunOfAllChannelsLeavesTheLaterChannelsCalibrated)
{
    const TRcChanDesc& later = Channel(1);
    const TRcCalAdcIndex oneVolt(0, 0, 0, 0, 22, 0);
    const auto corrections = [&] {
        const TRcChanConf chanConf = measures->GetChanConfCal(later);
        return std::array<int32_t, 2>{
            calibrator->GetCorrADCGain(chanConf.adcPosOnBoard[1], oneVolt, chanConf.adcSampleRate),
            calibrator->GetCorrOffsetDelta(later, oneVolt, chanConf.adcSampleRate, 0.0)};
    };
    const std::array<int32_t, 2> uncalibrated = corrections();
    Calibrate(3, 0, 0);
    const std::array<int32_t, 2> calibrated = corrections();
    ASSERT_NE(uncalibrated, calibrated);

    measures->timeOut = true;
    EXPECT_EQ(MORVANE_ERROR_ACQ_TIMEOUT, Calibrate(3, 0, 0).GetCode());
    EXPECT_EQ(static_cast<size_t>(NbrFullScales()), measures->settings.size());
    EXPECT_EQ(calibrated, corrections());
}

// A run that times out before it measured anything leaves every channel
// with the gains and offsets of its last calibration: neither the channel
// it stopped on nor those it never reached are left cleared. A full run
// clears every channel before the first; the others clear a channel at
// its turn.
TEST_F(Kx996Procedures, AnInterruptedRunPutsBackTheChannelsItClearedWithoutMeasuring)
{
    const TRcChanDesc& userChannel1 = *rig.instrument->GetDigChanDesc(1);
    const TRcCalAdcIndex oneVolt(0, 0, 0, 0, 22, 0);
    const auto corrections = [&](const TRcChanDesc& chanDesc) {
        const TRcChanConf chanConf = measures->GetChanConfCal(chanDesc);
        return std::array<int32_t, 3>{
            calibrator->GetCorrADCGain(chanConf.adcPosOnBoard[0], oneVolt, chanConf.adcSampleRate),
            calibrator->GetCorrADCGain(chanConf.adcPosOnBoard[1], oneVolt, chanConf.adcSampleRate),
            calibrator->GetCorrOffsetDelta(chanDesc, oneVolt, chanConf.adcSampleRate, 0.0)};
    };
    struct Run
    {
        int32_t type;
        int32_t channel;
        size_t steps;
    };
    const size_t fullScales = static_cast<size_t>(NbrFullScales());
    for (const Run run : {Run{0, 0, fullScales * 6}, Run{3, 0, fullScales}, Run{3, 1, fullScales}}) {
        SCOPED_TRACE(testing::Message() << "type " << run.type << ", channel " << run.channel);
        Build(rig.board->GetTRcDesc());
        measures->timeOut = false;
        const std::array<int32_t, 3> uncalibrated = corrections(userChannel1);
        Calibrate(3, 0, 0);
        const std::array<int32_t, 3> first = corrections(Channel(0));
        const std::array<int32_t, 3> second = corrections(Channel(1));
        ASSERT_NE(uncalibrated, corrections(userChannel1));

        measures->timeOut = true;
        EXPECT_EQ(MORVANE_ERROR_ACQ_TIMEOUT, Calibrate(run.type, run.channel, 0).GetCode());
        EXPECT_EQ(run.steps, measures->settings.size());
        EXPECT_EQ(first, corrections(Channel(0)));
        EXPECT_EQ(second, corrections(Channel(1)));
    }
}

// A run that an exception (out of memory) ends at its first measure leaves
// every channel with the gains and offsets of its last calibration, as a
// time-out does, and the exception goes on to the caller.
TEST_F(Kx996Procedures, AnExceptionPutsBackTheChannelsItClearedWithoutMeasuring)
{
    // Read on the configurations as they are before the run: the exception
    // leaves the calibration setup as the run had made it.
    const TRcCalAdcIndex oneVolt(0, 0, 0, 0, 22, 0);
    const auto corrections = [&](const TRcChanDesc& chanDesc, const TRcChanConf& chanConf) {
        return std::array<int32_t, 3>{
            calibrator->GetCorrADCGain(chanConf.adcPosOnBoard[0], oneVolt, chanConf.adcSampleRate),
            calibrator->GetCorrADCGain(chanConf.adcPosOnBoard[1], oneVolt, chanConf.adcSampleRate),
            calibrator->GetCorrOffsetDelta(chanDesc, oneVolt, chanConf.adcSampleRate, 0.0)};
    };
    struct Run
    {
        int32_t type;
        int32_t channel;
    };
    for (const Run run : {Run{0, 0}, Run{3, 0}, Run{3, 1}}) {
        SCOPED_TRACE(testing::Message() << "type " << run.type << ", channel " << run.channel);
        Build(rig.board->GetTRcDesc());
        measures->outOfMemory = false;
        const TRcChanConf conf0 = measures->GetChanConfCal(Channel(0));
        const TRcChanConf conf1 = measures->GetChanConfCal(Channel(1));
        const std::array<int32_t, 3> uncalibrated = corrections(Channel(0), conf0);
        Calibrate(3, 0, 0);
        const std::array<int32_t, 3> first = corrections(Channel(0), conf0);
        const std::array<int32_t, 3> second = corrections(Channel(1), conf1);
        ASSERT_NE(uncalibrated, first);

        measures->outOfMemory = true;
        EXPECT_THROW(Calibrate(run.type, run.channel, 0), std::bad_alloc);
        measures->outOfMemory = false;
        EXPECT_EQ(first, corrections(Channel(0), conf0));
        EXPECT_EQ(second, corrections(Channel(1), conf1));
    }
}

// The calibration's own clock settings and the ramps the automatic check
// reads are switched on for those steps alone: a run that runs out of
// memory in either takes them off as one that ends does, or every later
// acquisition of the board would carry them.
TEST_F(Kx996Procedures, ARunThatRunsOutOfMemoryTakesItsFlagsOff)
{
    struct Run
    {
        const char* what;
        int32_t type;
        int32_t flagBits;
    };
    const Run runs[] = {{"full", 0, 0},
                        {"automatic check", 0, DDrCalFlags::LogFileEnabled | DDrCalFlags::Verbose},
                        {"at the user's clock", 3, 0}};
    const auto allOff = [&] {
        for (uint32_t bit = 0; bit < 32; ++bit) {
            conf->RemoveCalFlag(static_cast<MvCalControls>(1u << bit));
        }
    };
    allOff();
    const std::string none = measures->CalFlagString();
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        measures->outOfMemory = true;
        EXPECT_THROW(Calibrate(run.type, 0, run.flagBits), std::bad_alloc);
        measures->outOfMemory = false;
        EXPECT_EQ(none, measures->CalFlagString());
        allOff();
    }
}

// The delay codes of a channel's converters, which a full run calibrates on
// its interleaved clock settings, are cleared with the channel's gains and
// offsets; a run that times out before it measured anything puts them back
// as well, in each kind of run: the interleaved converters keep the timing
// of their last calibration instead of the DAC's default code.
TEST_F(Kx996Procedures, AnInterruptedRunPutsBackTheDelaysItClearedWithoutMeasuring)
{
    // Every converter of the board at the rate of the user's clock.
    const auto delays = [&] {
        const double rate = measures->GetChanConfCal(Channel(0)).adcSampleRate;
        const TRcDesc& desc = rig.board->GetTRcDesc();
        std::vector<int32_t> codes;
        for (int32_t adc = 0; adc < desc.GetNbrOfDigChannels() * desc.GetNbrOfADCsPerChannel(); ++adc) {
            codes.push_back(calibrator->GetCorrADCDelay(adc, 0, rate, 0));
        }
        return codes;
    };
    struct Run
    {
        int32_t type;
        int32_t channel;
    };
    for (const Run run : {Run{0, 0}, Run{3, 0}, Run{3, 1}, Run{3, 2}}) {
        SCOPED_TRACE(testing::Message() << "type " << run.type << ", channel " << run.channel);
        Build(rig.board->GetTRcDesc());
        measures->timeOut = false;
        const std::vector<int32_t> uncalibrated = delays();
        Calibrate(0, 0, 0);
        const std::vector<int32_t> calibrated = delays();
        ASSERT_NE(uncalibrated, calibrated);

        measures->timeOut = true;
        EXPECT_EQ(MORVANE_ERROR_ACQ_TIMEOUT, Calibrate(run.type, run.channel, 0).GetCode());
        EXPECT_EQ(calibrated, delays());
    }
}

TEST_F(Kx996Procedures, ClearingForgetsTheChannelsCorrectionsUnlessTheyAreKept)
{
    // User channel 1 and the board's other channel.
    const TRcChanDesc& calibrated1 = *rig.instrument->GetDigChanDesc(1);
    const TRcChanDesc& other = Channel(calibrated1.GetIntChanNbr() == 0 ? 1 : 0);
    Calibrate(3, 1, 0);
    const TRcChanConf chanConf = measures->GetChanConfCal(calibrated1);
    const int32_t slave = chanConf.adcPosOnBoard[1];
    const TRcCalAdcIndex oneVolt(0, 0, 0, 0, 22, 0);
    const auto corrections = [&] {
        return std::array<int32_t, 3>{
            calibrator->GetCorrADCDelay(slave, 0, chanConf.adcSampleRate, 0),
            calibrator->GetCorrADCGain(slave, oneVolt, chanConf.adcSampleRate),
            calibrator->GetCorrOffsetDelta(calibrated1, oneVolt, chanConf.adcSampleRate, 0.0)};
    };
    const std::array<int32_t, 3> calibrated = corrections();
    Build(rig.board->GetTRcDesc());
    const std::array<int32_t, 3> uncalibrated = corrections();
    Calibrate(3, 1, 0);
    ASSERT_EQ(calibrated, corrections());
    ASSERT_NE(uncalibrated, corrections());

    calibrator->ClearAllPreviousValues(*measures, calibrated1,
                                       TRcCalFlags(0, 0, DDrCalFlags::KeepPreviousValues, nullptr), false);
    EXPECT_EQ(calibrated, corrections());
    // The other channel's clearing leaves this one's gains and offsets.
    calibrator->ClearAllPreviousValues(*measures, other, TRcCalFlags(0, 0, 0, nullptr), true);
    EXPECT_EQ(calibrated[1], corrections()[1]);
    EXPECT_EQ(calibrated[2], corrections()[2]);
    calibrator->ClearAllPreviousValues(*measures, calibrated1, TRcCalFlags(0, 0, 0, nullptr), true);
    EXPECT_EQ(uncalibrated, corrections());
}

} // namespace
namespace {

std::vector<std::string> SplitCsv(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// One calibrator's lines of the correction table: the columns that tell
// whose they are.
struct Kx996TableGroup
{
    std::string fullScale;
    std::string channel;
    std::string nbr;
    std::string category;

    bool operator==(const Kx996TableGroup&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Kx996TableGroup& group)
{
    return out << "[" << group.fullScale << " " << group.channel << " " << group.nbr << " " << group.category
               << "]";
}

TEST_F(Kx996Procedures, TheCorrectionTableOfAFullCalibrationListsEachCalibratorInTurn)
{
    TestTempFolder folder;
    ASSERT_EQ(
        0, rig.instrument->GetAttrList().SetAttrString(0, "CALPATH", folder.Path().c_str(), false).GetCode());
    Calibrate(0, 0, DDrCalFlags::CorrLogFileEnabled);
    std::ifstream file(folder.PathOf("sn" + rig.board->GetSerial() + "_calCorrections.csv"));
    ASSERT_TRUE(file.good());
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(std::string(TRcCalibratorLikeKX996::CsvHeader), line + "\n");
    // Consecutive lines of one calibrator make one group.
    std::vector<Kx996TableGroup> groups;
    while (std::getline(file, line)) {
        const std::vector<std::string> fields = SplitCsv(line);
        ASSERT_GE(fields.size(), 9u) << line;
        // Behind the lead of the board, of a full scale or of the trigger.
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ("", fields[i]) << line;
        }
        if (fields[4].empty()) {
            EXPECT_EQ("", fields[5]) << line;
        }
        const Kx996TableGroup group{fields[4], fields[6], fields[7], fields[8]};
        if (groups.empty() || !(groups.back() == group)) {
            groups.push_back(group);
        }
    }
    ASSERT_GE(groups.size(), 2u);
    // The board's TDC and delay lines; the delay's name the converter.
    EXPECT_EQ("TDC", groups[0].category);
    size_t next = 1;
    while (next < groups.size() && groups[next].fullScale.empty() && groups[next].category == "Delay") {
        ++next;
    }
    EXPECT_GT(next, 1u);
    // Per channel, per calibrated full scale in the service's order: the
    // channel's offset, then per converter its relative offset (the
    // channel's first holds the second's) and its gain; then the channel's
    // trigger.
    std::vector<Kx996TableGroup> expected;
    for (const std::string channel : {"0", "1"}) {
        for (const std::string fullScale : {"1.000", "0.500"}) {
            const std::string first = channel == "0" ? "ADC 0" : "ADC 2";
            const std::string second = channel == "0" ? "ADC 1" : "ADC 3";
            expected.push_back({fullScale, channel, "", "Chan Offset"});
            expected.push_back({fullScale, channel, second, "ADC Offset"});
            expected.push_back({fullScale, channel, first, "ADC Gain"});
            expected.push_back({fullScale, channel, second, "ADC Gain"});
        }
        expected.push_back({"", channel, "Comp 0", "Trigger"});
    }
    EXPECT_EQ(expected,
              std::vector<Kx996TableGroup>(groups.begin() + static_cast<std::ptrdiff_t>(next), groups.end()));
}

// The TDC's lines of the correction table of the calibrator's present
// values, and what the TDC answers at each rate of the calibration clock
// settings; the table is written in the calibration folder.
std::vector<std::string> TdcValues(TRcCalibratorLikeKX996& calibrator, const TRcBoardKX996& board)
{
    calibrator.ClearCalCorrCSVFile();
    EXPECT_EQ(0, calibrator.OutputCalCorrCSVFile(board.GetSerial().c_str()).GetCode());
    std::vector<std::string> values;
    const std::string table = calibrator.GetCorrectionLog().Get();
    size_t start = 0;
    for (size_t end = table.find('\n'); end != std::string::npos; end = table.find('\n', start)) {
        const std::string line = table.substr(start, end - start);
        start = end + 1;
        const std::vector<std::string> fields = SplitCsv(line);
        if (fields.size() > 8 && fields[8] == "TDC") {
            values.push_back(line);
        }
    }
    for (const TRcVcoSetting& setting :
         TRcCalibratorLikeKX996::GetCalVcoTable(board.GetTRcDesc().GetIsNotRevA())) {
        const double rate = setting.scale.maxFreq / setting.scale.interleave;
        std::ostringstream answers;
        answers << std::setprecision(17) << calibrator.GetTDCRangeToUse(rate) << " "
                << calibrator.GetTDCTimePerBin(rate) << " " << calibrator.GetTDCRangeDelay(rate);
        values.push_back(answers.str());
    }
    return values;
}

// The board's TDC is cleared with the first channel's corrections; a run
// that times out or runs out of memory before it measured anything puts
// back its ranges and times per code, each with the record of the
// calibration that found it, in each kind of run: the correction table
// still lists the TDC of the last calibration instead of none.
TEST_F(Kx996Procedures, AnInterruptedRunPutsBackTheTdcItClearedWithoutMeasuring)
{
    TestTempFolder folder;
    ASSERT_EQ(
        0, rig.instrument->GetAttrList().SetAttrString(0, "CALPATH", folder.Path().c_str(), false).GetCode());
    const auto tdc = [&] { return TdcValues(*calibrator, *rig.board); };
    struct Run
    {
        int32_t type;
        int32_t channel;
        bool outOfMemory;
    };
    for (const Run run : {Run{0, 0, false}, Run{3, 0, false}, Run{3, 1, false}, Run{3, 2, false},
                          Run{0, 0, true}, Run{3, 1, true}}) {
        SCOPED_TRACE(testing::Message() << "type " << run.type << ", channel " << run.channel
                                        << (run.outOfMemory ? ", out of memory" : ", time-out"));
        Build(rig.board->GetTRcDesc());
        measures->timeOut = false;
        measures->outOfMemory = false;
        Calibrate(0, 0, 0);
        const std::vector<std::string> calibrated = tdc();
        ASSERT_GT(calibrated.size(), 5u);

        if (run.outOfMemory) {
            measures->outOfMemory = true;
            EXPECT_THROW(Calibrate(run.type, run.channel, 0), std::bad_alloc);
            measures->outOfMemory = false;
        } else {
            measures->timeOut = true;
            EXPECT_EQ(MORVANE_ERROR_ACQ_TIMEOUT, Calibrate(run.type, run.channel, 0).GetCode());
        }
        EXPECT_EQ(calibrated, tdc());
    }
}

// A full calibration that names a channel calibrates every channel but
// measures the TDC in none of its steps: the TDC keeps its ranges and
// times per code, and their records, instead of being cleared for good.
TEST_F(Kx996Procedures, AFullCalibrationNamingAChannelKeepsTheTdc)
{
    TestTempFolder folder;
    ASSERT_EQ(
        0, rig.instrument->GetAttrList().SetAttrString(0, "CALPATH", folder.Path().c_str(), false).GetCode());
    Calibrate(0, 0, 0);
    const std::vector<std::string> calibrated = TdcValues(*calibrator, *rig.board);
    ASSERT_GT(calibrated.size(), 5u);
    for (const int32_t channel : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "channel " << channel);
        Calibrate(0, channel, 0);
        EXPECT_EQ(0.0, CallsOf(TRcCalTimers::TimerTDC));
        EXPECT_GT(CallsOf(TRcCalTimers::TimerOffset), 0.0);
        EXPECT_EQ(calibrated, TdcValues(*calibrator, *rig.board));
    }
}

} // namespace

namespace {

TEST(TRcCalibratorLikeKX996Instrument, TheBoardsOwnCalibratorCalibratesThroughTheCInterface)
{
    // The simulation has no gain, so only the waves tell the converters'
    // gains apart, and about half the starts of rand() give a wave whose
    // second converter's spread lies within the gain's tolerance of the
    // first's: this one gives one beyond it.
    Kx996InstrumentRig rig(2);
    ASSERT_NE(nullptr, rig.board);
    const auto handle = static_cast<ViSession>(rig.handle);
    // The FPGAs take their bit file with the calibration's setup: one whose
    // file is missing would fail every configuration.
    const TestTempFolder firmware;
    firmware.Write("KX996_KX915_KX914_RevD.bit",
                   std::string("MORVANE_HDR_BEGIN\nMORVANE_HDR_END\n") + std::string(2000, '\xff'));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_setAttributeString(handle, 0, "fpgaPath", firmware.Path().c_str()));
    const TRcCalibratorLikeKX996& calibrator = *rig.board->GetCalibrator();
    const TRcChanDesc& channel1 = *rig.instrument->GetDigChanDesc(1);
    const int32_t slave = calibrator.GetRefADCNbr(channel1.GetIntChanNbr()) + 1;
    const TRcCalAdcIndex oneVolt(0, 0, 0, 0, 22, 0);
    const double rate = rig.board->GetCalMeasures()->GetChanConfCal(channel1).adcSampleRate;
    const int32_t uncalibrated = calibrator.GetCorrADCGain(slave, oneVolt, rate);

    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, MorvnD1_calibrateEx(handle, 1, 0, 0));
    // User channel 1 at the user's clock: its second converter's gain.
    ASSERT_EQ(VI_SUCCESS, MorvnD1_calibrateEx(handle, 3, 1, 0));
    EXPECT_NE(uncalibrated, calibrator.GetCorrADCGain(slave, oneVolt, rate));
    // The service read of that gain reaches the calibrator with the
    // combination, converter and interval it names.
    TRcCalibratorMeasuresShort& measures = *rig.board->GetCalMeasures();
    int32_t converters = 0;
    int32_t mask = 0;
    measures.GetLUVSetup()->GetChannelCombination(&converters, &mask);
    const double interval = measures.GetTimeBaseSetup()->GetSampInterval(UTlVar::Status::Coherent);
    ViInt32 gain = -7;
    ViReal64 dacCodes = -7.0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_readTestCalParam(handle, 1, 3, 22, 0.0, 0, 0, converters, mask, slave,
                                                   interval, 0, 0, &gain, &dacCodes));
    EXPECT_EQ(calibrator.GetCorrADCGain(slave, oneVolt, rate), gain);
    // The instrument acquires again afterwards.
    EXPECT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
}

} // namespace
