// A simulated KX823 on its real board calibrated as a client program does
// it, through the C functions under "CALSIM": the fast and full sequences
// run step by step, the calibration is saved, loaded back and listed; the
// calibration test reads answer on the combination they ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "DDrCalProgress.h"
#include "FailingAllocationsScope.h"
#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "HW_Control.h"
#include "HW_RegisterA.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Service.h"
#include "MvDrvD1Trigger.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvStatusCodes.h"
#include "TRcBoardKX823.h"
#include "TRcCalFlags.h"
#include "TRcCalSeqKX823Fast.h"
#include "TRcCalSeqKX823Full.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorLikeKX823A.h"
#include "TRcCalibratorMeasuresChar.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcDesc.h"
#include "TRcInstr.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "UTlAttrList.h"
#include "TestMorvnCalibration.h"
#include "UTlLogFile.h"

namespace kx823_calibration_test {

// "id@MHz" for every step, the frequency only where the step sets one.
std::vector<std::string> StepsOf(const TRcCalSeq& sequence)
{
    std::vector<std::string> steps;
    for (const TRcCalSeq::Step& step : sequence.GetSteps()) {
        std::string text = std::to_string(step.first);
        const double frequency = step.second.Get_f64(TRcCalSeqSetupItem::AttrIntClockFreq);
        if (frequency > 0.0) {
            text += "@" + std::to_string(static_cast<int64_t>(frequency / 1e6));
        }
        steps.push_back(text);
    }
    return steps;
}

// A simulated KX823 opened through the C functions.
class MorvnKX823Calibration : public TestMorvnCalibration<TRcBoardKX823>
{
protected:
    void SetUp() override
    {
        TestMorvnCalibration::SetUp();
        Open("PCI::KX823");
    }

    // A measurement service of the board on the instrument, for building
    // the sequences a calibration runs.
    std::unique_ptr<TRcCalibratorMeasuresChar> Measures() const
    {
        auto measures = std::make_unique<TRcCalibratorMeasuresChar>(m_board, m_board->GetBoardDesc());
        measures->SetInstrP(m_instrument, m_board->GetCalDesc().GetDefaultSettlingTime());
        return measures;
    }

    void CalibrateFullListSaveAndLoad(const char* resource);

    // The channel combination of the calibration setup.
    std::pair<int32_t, int32_t> CalibrationCombination() const
    {
        std::pair<int32_t, int32_t> combination;
        m_instrument->GetSetupP(TRcInstr::SetupCalibration)
            ->GetLUVSetup()
            .GetChannelCombination(&combination.first, &combination.second);
        return combination;
    }
};

// The fast calibration of channel 1 on the user's path 0 (list 0: 1 GHz,
// 500 and 400 MHz; list 1 empty, so neither sampling efficiency nor delay):
// the TDC's resync and TDC at 500 MHz, resync and gain/offset down list 0,
// gain/offset again at the trigger's bandwidth limit, which is not the
// user's, the channel's trigger (user channel 1 is the board's internal
// channel 3), then the external trigger.
TEST_F(MorvnKX823Calibration, AFastCalibrationRunsTheChannelsSteps)
{
    ASSERT_EQ(VI_SUCCESS, MorvnD1_calibrateEx(m_handle, FastCalibration, 1, LogFileEnabled));
    const std::string log = CalibrationLog();
    const auto measures = Measures();
    const TRcChanDesc* channel = m_instrument->GetChanDesc(1);
    ASSERT_NE(nullptr, channel);
    const TRcCalFlags flags(FastCalibration, 1, LogFileEnabled, channel);
    const TRcCalSeqKX823Fast sequence(m_board->GetSerial().c_str(), false, *measures, m_board->GetBoardDesc(),
                                      m_board->GetCalDesc(), m_board->GetCalPartList(), flags);
    const std::vector<std::string> steps = StepsOf(sequence);
    EXPECT_EQ((std::vector<std::string>{"1@500", "0@500", "1@1000", "1@500", "1@400", "3@1000", "3@500",
                                        "3@400", "3@1000", "3@500", "3@400", "15", "16"}),
              steps);
    EXPECT_EQ(static_cast<int32_t>(steps.size()), FoundSteps(log)) << log;
}

// The full calibration of a model runs the full sequence of the board's
// paths; its corrections are listed, saved and loaded back into a module
// opened afresh, which answered as uncalibrated before.
void MorvnKX823Calibration::CalibrateFullListSaveAndLoad(const char* resource)
{
    Morvn_closeAll();
    ASSERT_NO_FATAL_FAILURE(Open(resource));
    ASSERT_EQ(VI_SUCCESS,
              MorvnD1_calibrateEx(m_handle, FullCalibration, 0, LogFileEnabled | CorrLogFileEnabled));
    const std::string log = CalibrationLog();
    {
        const auto measures = Measures();
        UTlAttrList list{1};
        TRcCalTimers timers{list};
        UTlLogFile calLog{"m_calLog", "calLog", 0, 0};
        DDrCalProgress progress;
        const TRcCalibratorLikeKX823A calibrator(
            *measures, m_board->GetCalPartList(), timers, m_board->GetCalDesc(), false, m_board, list,
            m_board->GetTRcDesc(), calLog, m_board->GetIniFile(), progress);
        const TRcCalSeqKX823Full sequence(
            m_board->GetSerial().c_str(), calibrator.GetNbrInputs(), calibrator.GetNbrImpedances(), false,
            *measures, m_board->GetBoardDesc(), m_board->GetCalDesc(), m_board->GetCalPartList());
        EXPECT_EQ(static_cast<int32_t>(sequence.GetSteps().size()), FoundSteps(log)) << log;
    }
    const std::string csv = CorrectionTable();
    for (const char* lines : {",Delay,DAC,", ",TDC Resync,", ",TDC,"}) {
        EXPECT_NE(std::string::npos, csv.find(lines)) << lines;
    }
    ExpectSavedLoadedAndSavedAgainUnchanged(resource);
}

// The one-channel model of the family, which takes a few seconds under the
// sanitizers.
TEST_F(MorvnKX823Calibration, AFullCalibrationIsListedSavedAndLoadedBack)
{
    CalibrateFullListSaveAndLoad("PCI::KX833");
}

// The four channels of the KX823 on all their paths take about a minute
// under the sanitizers: the test runs under its own label, which sets the
// variable.
TEST_F(MorvnKX823Calibration, TheWholeKX823IsCalibratedListedSavedAndLoadedBack)
{
    if (std::getenv("MV_WHOLE_CALIBRATION") == nullptr) {
        GTEST_SKIP() << "run by the label calibration-whole";
    }
    CalibrateFullListSaveAndLoad("PCI::KX823");
}

TEST_F(MorvnKX823Calibration, TheStampAndTemperatureOfTheLastCalibrationDecideWhetherOneIsRequired)
{
    ExpectTheLastCalibrationDecidesWhetherOneIsRequired("PCI::KX823");
}

TEST_F(MorvnKX823Calibration, ACalibrationFrom2038OnAgesAsAnyOther)
{
    ExpectACalibrationFrom2038OnAgesAsAnyOther("PCI::KX823");
}

struct CalParamCase
{
    ViInt32 selector;
    ViInt32 converters;
    ViInt32 used;
    ViInt32 adc;
    ViStatus status;
    ViInt32 out;
    ViReal64 outValue;
};

// Uncalibrated, the amplitude readings are the middle codes and no offset
// correction; a channel outside the combination has no converter. At 1 ns
// the user's path 0 has no delay case, two converters per channel
// (path 1) sample at 500 MHz. The calibration setup is back on its own
// combination after each read.
TEST_F(MorvnKX823Calibration, CalibrationTestReadsOnTheRequestedCombination)
{
    ASSERT_LE(0, MorvnD1_configHorizontal(m_handle, 1e-9, 0.0));
    constexpr ViInt32 Untouched = -7;
    const CalParamCase cases[] = {
        {0, 1, 15, 0, VI_SUCCESS, 0, Untouched},
        {1, 1, 15, 0, VI_SUCCESS, 128, Untouched},
        {1, 4, 2, 0, MORVANE_ERROR_PARAMETER9, -1, Untouched},
        {2, 2, 5, 1, VI_SUCCESS, 128, Untouched},
        {3, 2, 5, 1, VI_SUCCESS, 128, Untouched},
        {4, 1, 15, 0, MORVANE_ERROR_SETUP_NOT_AVAILABLE, Untouched, Untouched},
        {4, 2, 5, 1, VI_SUCCESS, 128, Untouched},
        {5, 1, 15, 0, VI_SUCCESS, Untouched, 1e-9},
        {5, 2, 5, 0, VI_SUCCESS, Untouched, 2e-9},
        {10, 2, 5, 1, VI_SUCCESS, 0, Untouched},
        {2, 1, 15, 8, MORVANE_ERROR_PARAMETER10, Untouched, Untouched},
        {4, 2, 5, -1, MORVANE_ERROR_PARAMETER10, Untouched, Untouched},
    };
    const std::pair<int32_t, int32_t> kept = CalibrationCombination();
    for (const CalParamCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "selector " << c.selector << " combination " << c.converters << "/"
                                        << c.used << " adc " << c.adc);
        ViInt32 out = Untouched;
        ViReal64 outValue = Untouched;
        EXPECT_EQ(c.status, MorvnD1_readTestCalParam(m_handle, 1, c.selector, 22, 0.0, 0, 0, c.converters,
                                                     c.used, c.adc, 1e-9, 0, 0, &out, &outValue));
        EXPECT_EQ(c.out, out);
        EXPECT_DOUBLE_EQ(c.outValue, outValue);
        EXPECT_EQ(kept, CalibrationCombination());
    }
}

// Whichever allocation of a test read or a test curve fails, the
// calibration setup is back on its own combination: the copy of the user's
// settings before a calibration leaves the combination as it finds it.
TEST_F(MorvnKX823Calibration, ACalibrationTestReadThatRunsOutOfMemoryPutsTheCombinationBack)
{
    ASSERT_LE(0, MorvnD1_configHorizontal(m_handle, 1e-9, 0.0));
    std::vector<ViReal64> x(18, -1.0);
    std::vector<ViReal64> y(18, -1.0);
    const std::pair<const char*, std::function<void()>> reads[] = {
        {"parameter",
         [&] {
             ViInt32 out = 0;
             ViReal64 outValue = 0.0;
             MorvnD1_readTestCalParam(m_handle, 1, 2, 22, 0.0, 0, 0, 2, 5, 1, 1e-9, 0, 0, &out, &outValue);
         }},
        {"curve",
         [&] {
             MorvnD1_readTestCalCurve(m_handle, 1, 1, 0, 0.0, 0, 0, 2, 5, 1, 1e-9, 0, 0, 2, 3.0, 9.0,
                                      x.data(), y.data());
         }},
    };
    const std::pair<int32_t, int32_t> kept = CalibrationCombination();
    for (const auto& [what, read] : reads) {
        const long failures = failing_allocations::EachAllocationFailing(read, [&](long number) {
            // A put-back whose own update failed is made coherent by the
            // update that comes before any use of the setup.
            m_instrument->GetSetupP(TRcInstr::SetupCalibration)->GetLUVSetup().Update();
            EXPECT_EQ(kept, CalibrationCombination()) << what << ", allocation " << number;
        });
        EXPECT_GT(failures, 10) << what;
    }
}

// The readings run at the sampling interval the caller names, not at the
// user's: one the board cannot set exactly is refused, and the amplitude
// readings are refused at a rate the calibration does not cover.
TEST_F(MorvnKX823Calibration, CalibrationTestReadsRunAtTheRequestedInterval)
{
    ASSERT_LE(0, MorvnD1_configHorizontal(m_handle, 1e-9, 0.0));
    ViInt32 out = -7;
    ViReal64 outValue = -7.0;
    EXPECT_EQ(VI_SUCCESS,
              MorvnD1_readTestCalParam(m_handle, 1, 5, 22, 0.0, 0, 0, 1, 15, 0, 2e-9, 0, 0, &out, &outValue));
    EXPECT_DOUBLE_EQ(2e-9, outValue);
    outValue = -7.0;
    EXPECT_EQ(
        MORVANE_ERROR_SETUP_NOT_AVAILABLE,
        MorvnD1_readTestCalParam(m_handle, 1, 5, 22, 0.0, 0, 0, 1, 15, 0, 1.2345e-9, 0, 0, &out, &outValue));
    EXPECT_EQ(-7.0, outValue);
    EXPECT_EQ(
        MORVANE_ERROR_SETUP_NOT_AVAILABLE,
        MorvnD1_readTestCalParam(m_handle, 1, 0, 22, 0.0, 0, 0, 1, 15, 0, 1.2345e-9, 0, 0, &out, &outValue));
}

// The current delays of two interleaved converters: their number, the
// interval in ns times it, then their four positions; the delay curve
// steps the converter's code from the start up. A trigger input, a path
// without delay case and an unknown kind are refused.
TEST_F(MorvnKX823Calibration, CalibrationCurvesRunOnAChannelOfTheBoard)
{
    constexpr ViInt32 CurrentDelays = 1;
    constexpr ViInt32 DelayCurve = 0;
    const std::pair<int32_t, int32_t> kept = CalibrationCombination();
    std::vector<ViReal64> x(18, -1.0);
    std::vector<ViReal64> y(18, -1.0);
    EXPECT_EQ(VI_SUCCESS, MorvnD1_readTestCalCurve(m_handle, 1, CurrentDelays, 0, 0.0, 0, 0, 2, 5, 1, 1e-9, 0,
                                                   0, 18, 0.0, 255.0, x.data(), y.data()));
    EXPECT_EQ(2.0, y[0]);
    EXPECT_DOUBLE_EQ(2.0, y[1]);
    EXPECT_EQ(VI_SUCCESS, MorvnD1_readTestCalCurve(m_handle, 1, DelayCurve, 0, 0.0, 0, 0, 2, 5, 1, 1e-9, 0, 0,
                                                   4, 0.0, 255.0, x.data(), y.data()));
    EXPECT_EQ(0.0, x[0]);
    EXPECT_LT(x[0], x[1]);
    EXPECT_LT(x[2], x[3]);
    // The C function takes digitizer channels only; the board is asked
    // directly.
    EXPECT_EQ(MORVANE_ERROR_SETUP_NOT_AVAILABLE,
              m_board
                  ->TestCalCurve(*m_board->GetDigChanDesc(-1), DelayCurve, 0, 0.0, 0, 0, 2, 5, 1, 1e-9, 0, 0,
                                 4, 0.0, 255.0, x.data(), y.data())
                  .GetCode());
    EXPECT_EQ(MORVANE_ERROR_SETUP_NOT_AVAILABLE,
              MorvnD1_readTestCalCurve(m_handle, 1, DelayCurve, 0, 0.0, 0, 0, 1, 15, 1, 1e-9, 0, 0, 4, 0.0,
                                       255.0, x.data(), y.data()));
    EXPECT_EQ(VI_ERROR_PARAMETER3, MorvnD1_readTestCalCurve(m_handle, 1, 2, 0, 0.0, 0, 0, 2, 5, 1, 1e-9, 0, 0,
                                                            4, 0.0, 255.0, x.data(), y.data()));
    EXPECT_EQ(kept, CalibrationCombination());
}

// A trigger reading takes its comparator and coupling from the last two
// integers: the gain of the channel's trigger at a full
// scale the trigger calibrates is the default 1.75 codes per volt until a
// fast calibration of the channel measures it.
TEST_F(MorvnKX823Calibration, TheTriggerGainOfAChannelIsReadFromItsControl)
{
    constexpr ViInt32 TriggerGain = 6;
    constexpr ViInt32 TriggerFullScale = 20;
    const auto gainOf = [this](ViInt32 coupling) {
        ViInt32 out = 0;
        ViReal64 gain = 0.0;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_readTestCalParam(m_handle, 1, TriggerGain, TriggerFullScale, 0.0, 0, 0,
                                                       1, 15, 0, 1e-9, 0, coupling, &out, &gain));
        return gain;
    };
    EXPECT_DOUBLE_EQ(1.75, gainOf(0));
    EXPECT_DOUBLE_EQ(1.75, gainOf(1));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_calibrateEx(m_handle, FastCalibration, 1, 0));
    EXPECT_NE(1.75, gainOf(0));
    EXPECT_NE(1.75, gainOf(1));
    ViInt32 out = 0;
    ViReal64 gain = 0.0;
    EXPECT_EQ(
        MORVANE_ERROR_SETUP_NOT_AVAILABLE,
        MorvnD1_readTestCalParam(m_handle, 1, TriggerGain, 22, 0.0, 0, 0, 1, 15, 0, 1e-9, 0, 0, &out, &gain))
        << "a full scale the trigger does not calibrate";
}

// The trigger parameters of the calibration test read, and the full scale
// of the 50 Ohm inputs' one trigger class.
constexpr ViInt32 TriggerGain = 6;
constexpr ViInt32 TriggerOffsetPos = 7;
constexpr ViInt32 TriggerOffsetNeg = 8;
constexpr ViInt32 TriggerFullScale = 20;

// A simulated KX896, whose channels trigger through the board's standard
// trigger control on 50 Ohm inputs, opened through the C functions.
class MorvnStdTriggerCalibration : public TestMorvnCalibration<TRcBoardKX823>
{
protected:
    void SetUp() override
    {
        TestMorvnCalibration::SetUp();
        Open("PCI::KX896");
    }

    // The value of a trigger parameter of channel 1's comparator 0 that
    // the calibration test read gives for the coupling code.
    std::pair<ViInt32, ViReal64> Param(ViInt32 selector, ViInt32 coupling) const
    {
        ViInt32 out = 0;
        ViReal64 value = 0.0;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_readTestCalParam(m_handle, 1, selector, TriggerFullScale, 0.0, 0, 0, 1,
                                                       15, 0, 1e-9, 0, coupling, &out, &value));
        return {out, value};
    }

    // The 8-bit threshold code an acquisition triggered by channel 1 loaded.
    uint32_t LoadedThreshold(ViInt32 slope, ViReal64 level) const
    {
        EXPECT_EQ(VI_SUCCESS, MorvnD1_configTrigClass(m_handle, 0, 1, 0, 0, 0.0, 0.0));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_configTrigSource(m_handle, 1, 0, slope, level, 0.0));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_acquire(m_handle));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_stopAcquisition(m_handle));
        for (const HW_RegisterA* reg : m_board->GetHW_Control()->GetRegisters()) {
            if (reg->GetName() == "Trigger Threshold") {
                return reg->GetLoadedVal() >> 20 & 0xFF;
            }
        }
        ADD_FAILURE() << "no trigger threshold";
        return 0;
    }
};

// The calibration test read answers the gain and offsets the threshold is
// coded from: the 50 Ohm inputs are calibrated and coded in their one
// impedance class, whatever coupling code the read names, not the 1 MOhm
// class they do not have, whose entry holds the uncalibrated 1.75 and 128.
TEST_F(MorvnStdTriggerCalibration, TheTestReadAnswersTheCalibrationTheThresholdIsCodedFrom)
{
    ASSERT_EQ(VI_SUCCESS, MorvnD1_calibrateEx(m_handle, FullCalibration, 1, 0));
    struct Case
    {
        ViInt32 slope;
        ViInt32 offsetParam;
        ViReal64 level;
    };
    for (const ViInt32 coupling : {0, 3}) {
        const ViReal64 gain = Param(TriggerGain, coupling).second;
        EXPECT_NE(1.75, gain) << "calibrated, coupling " << coupling;
        for (const Case& c : {Case{0, TriggerOffsetPos, 0.0}, Case{0, TriggerOffsetPos, 20.0},
                              Case{1, TriggerOffsetNeg, -25.0}, Case{1, TriggerOffsetNeg, 10.0}}) {
            SCOPED_TRACE(testing::Message()
                         << "coupling " << coupling << ", slope " << c.slope << ", level " << c.level);
            const ViInt32 offset = Param(c.offsetParam, coupling).first;
            const double code = std::clamp(std::trunc(offset + gain * c.level), 0.0, 255.0);
            EXPECT_EQ(static_cast<uint32_t>(code), LoadedThreshold(c.slope, c.level));
        }
    }
}

// A simulated HQ860, whose one channel has two inputs on one Jib368 front
// end, opened through the C functions; its FPGAs load from bit files in the
// folder that also takes the calibration files.
class MorvnDualInputCalibration : public TestMorvnCalibration<TRcBoardKX823>
{
protected:
    static constexpr const char* Resource = "PCI::HQ860";
    static constexpr ViReal64 TriggerLevel = 20.0;

    void SetUp() override
    {
        TestMorvnCalibration::SetUp();
        const std::string folder = m_folder.Path();
        std::filesystem::create_directories(folder + "/fw");
        std::string bitStream(1000, '\x5A');
        std::fill_n(bitStream.begin(), 4, '\xFF');
        for (const char* suffix : {"", "_Averager", "_SSR", "_AdvTDC"}) {
            std::ofstream(folder + "/fw/HQ896_HQ810_HQ836_HQ860" + suffix + ".bit", std::ios::binary)
                << bitStream;
        }
        std::ofstream(folder + "/MvDrv4.ini") << "CALPATH=" << folder << "\nFPGAPATH=" << folder << "/fw\n";
        Open(Resource);
    }

    // Channel 1 on an input at 500 mV, 50 Ohm.
    void Select(ViInt32 input)
    {
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configMultiInput(m_handle, 1, input));
        ASSERT_LE(VI_SUCCESS, MorvnD1_configVertical(m_handle, 1, 0.5, 0.0, 3, 0));
    }

    // The trigger gain and positive-slope offset of comparator 0 in DC that
    // the calibration test read gives for the selected input.
    std::pair<double, ViInt32> Calibration()
    {
        ViInt32 out = 0;
        ViReal64 gain = 0.0;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_readTestCalParam(m_handle, 1, TriggerGain, TriggerFullScale, 0.0, 0, 0,
                                                       1, 15, 0, 1e-9, 0, 0, &out, &gain));
        ViInt32 offset = 0;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_readTestCalParam(m_handle, 1, TriggerOffsetPos, TriggerFullScale, 0.0,
                                                       0, 0, 1, 15, 0, 1e-9, 0, 0, &offset, &gain));
        return {gain, offset};
    }

    // Comparator 0's level code that an acquisition triggered by channel 1
    // at TriggerLevel loaded into the input's front end: input A's
    // registers are named by the channel alone, input B's with "Input B".
    uint32_t LoadedLevelCode(ViInt32 input)
    {
        EXPECT_LE(VI_SUCCESS, MorvnD1_configTrigClass(m_handle, 0, 1, 0, 0, 0.0, 0.0));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_configTrigSource(m_handle, 1, 0, 0, TriggerLevel, 0.0));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_acquire(m_handle));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_stopAcquisition(m_handle));
        const std::string name =
            input == 0 ? "Ch0 Trig Comparator Levels" : "Ch0 Input B Trig Comparator Levels";
        for (const HW_RegisterA* reg : m_board->GetHW_Control()->GetRegisters()) {
            if (reg->GetName() == name) {
                return reg->GetLoadedVal() >> 16 & 0xFF;
            }
        }
        ADD_FAILURE() << "no register " << name;
        return 0;
    }
};

// The calibration fills one trigger map of the channel for both inputs,
// under the channel's identity; each input's trigger is then read and
// coded from that map, in the module that calibrated and in one that
// loaded its file: the level code is the calibrated offset plus the
// calibrated gain times the level, not the uncalibrated 128 + 1.75 times
// the level.
TEST_F(MorvnDualInputCalibration, EachInputsTriggerIsCodedFromTheCalibrationSavedAndLoaded)
{
    for (const ViInt32 input : {0, 1}) {
        ASSERT_NO_FATAL_FAILURE(Select(input));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_calibrateEx(m_handle, FastCalibration, 1, 0));
    }
    std::vector<std::pair<double, ViInt32>> calibrated;
    for (const ViInt32 input : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "input " << input);
        ASSERT_NO_FATAL_FAILURE(Select(input));
        calibrated.push_back(Calibration());
        const auto [gain, offset] = calibrated.back();
        EXPECT_NE(1.75, gain) << "calibrated";
        EXPECT_EQ(static_cast<uint32_t>(offset + gain * TriggerLevel), LoadedLevelCode(input));
    }

    ASSERT_EQ(VI_SUCCESS, Morvn_calSave(m_handle, m_folder.Path().c_str(), 1));
    Morvn_closeAll();
    ASSERT_NO_FATAL_FAILURE(Open(Resource));
    ASSERT_EQ(VI_SUCCESS, Morvn_calLoad(m_handle, m_folder.Path().c_str(), 1));
    for (const ViInt32 input : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "loaded, input " << input);
        ASSERT_NO_FATAL_FAILURE(Select(input));
        const auto [gain, offset] = calibrated[static_cast<size_t>(input)];
        EXPECT_EQ(calibrated[static_cast<size_t>(input)], Calibration());
        EXPECT_EQ(static_cast<uint32_t>(offset + gain * TriggerLevel), LoadedLevelCode(input));
    }
}

} // namespace kx823_calibration_test
