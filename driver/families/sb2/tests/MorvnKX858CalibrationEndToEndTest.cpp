// Simulated KX858-family modules on the family's own classes calibrated as
// a client program does it, through the C functions under "CALSIM": the
// fast calibration of one channel runs the steps its sequence gives, and a
// full calibration is saved, loaded into a module opened afresh and saved
// again unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "MvDrvD1Service.h"
#include "MvDrvD1Trigger.h"
#include "MvDrvGeneric.h"
#include "TRcBoardKX858.h"
#include "TRcCalDescKX858.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "TestCalStepRecorder.h"
#include "TestMorvnCalibration.h"

namespace kx858_calibration_test {

using MorvnKX858Calibration = TestMorvnCalibration<TRcBoardKX858>;

// The fast calibration of channel 1 of a KX858, worked out from the
// family's sequence rules and the module's values:
// - no memory steps (the KX858 acquires without its DDR banks) and no
//   generator step;
// - a master, not a clock slave: one TDC step per TDC frequency of
//   calibration type 1, {1 GHz};
// - the channel (internal channel 3) on the user's path 0, whose list 0 is
//   {2 GHz, 1 GHz} (of table C, what one converter per channel samples) and
//   whose list 1 is empty (no delay case on the path): neither delay pass
//   adds a step, and the sampling-efficiency frequency, 2 GHz times one
//   TOR866, is not in list 1;
// - gain/offset down list 0 at the user's bandwidth, and again at the
//   narrowest one, which the trigger calibration takes;
// - trigger type 4: the channel's trigger, id 12 + 3, then the external
//   trigger.
TEST_F(MorvnKX858Calibration, AFastCalibrationOfChannel1RunsTheStepsOfItsSequence)
{
    ASSERT_NO_FATAL_FAILURE(Open("PCI::KX858"));
    const TRcDesc& desc = m_board->GetTRcDesc();
    const TRcCalDescKX858& calDesc = m_board->GetCalDesc();
    const TRcChanDesc* channel = m_instrument->GetChanDesc(1);
    ASSERT_NE(nullptr, channel);
    const TRcChanConf user = m_instrument->GetChanConfUser(*channel);
    // The values the list was worked out from.
    ASSERT_EQ(1, desc.GetCalValuesToUse());
    ASSERT_EQ(3, channel->GetIntChanNbr());
    ASSERT_EQ(0, user.path);
    ASSERT_EQ(1, user.nbrTor);
    ASSERT_EQ(4, desc.GetTriggerType());
    ASSERT_FALSE(m_board->GetMeasures()->IsAnZKBUSSlave());
    ASSERT_EQ((std::set<double>{1e9, 2e9}),
              calDesc.GetCalibrationFrequencies(0, TRcCalDescA::FreqGainOffsetResync));
    ASSERT_EQ(std::set<double>{}, calDesc.GetCalibrationFrequencies(0, TRcCalDescA::FreqDelaySampEff));

    std::vector<std::string> ran;
    {
        const TestCalStepRecorder recorder(m_board->GetCalPartList());
        ASSERT_EQ(VI_SUCCESS, MorvnD1_calibrateEx(m_handle, FastCalibration, 1, LogFileEnabled));
        ran = recorder.Steps();
    }
    const std::vector<std::string> expected = {"0@1e+09", "3@2e+09", "3@1e+09", "3@2e+09",
                                               "3@1e+09", "15",      "16"};
    EXPECT_EQ(expected, ran);
    EXPECT_EQ(static_cast<int32_t>(expected.size()), FoundSteps(CalibrationLog())) << CalibrationLog();
}

// The board's calibration accessors give the time and temperature of a
// channel's last calibration to the calibration-age rule and carry them
// through the calibration file.
TEST_F(MorvnKX858Calibration, TheStampAndTemperatureOfTheLastCalibrationDecideWhetherOneIsRequired)
{
    ASSERT_NO_FATAL_FAILURE(Open("PCI::KX858"));
    ExpectTheLastCalibrationDecidesWhetherOneIsRequired("PCI::KX858");
}

TEST_F(MorvnKX858Calibration, ACalibrationFrom2038OnAgesAsAnyOther)
{
    ASSERT_NO_FATAL_FAILURE(Open("PCI::KX858"));
    ExpectACalibrationFrom2038OnAgesAsAnyOther("PCI::KX858");
}

// The one-channel model of the family is calibrated in full; its
// corrections are listed and saved, a module opened afresh answers as
// uncalibrated until it loads the file, and then saves it byte for byte.
TEST_F(MorvnKX858Calibration, AFullCalibrationIsSavedLoadedIntoAFreshModuleAndSavedAgainUnchanged)
{
    constexpr const char* Resource = "PCI::KX888";
    ASSERT_NO_FATAL_FAILURE(Open(Resource));
    ViInt32 channels = 0;
    ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(m_handle, &channels));
    ASSERT_EQ(1, channels);
    std::vector<std::string> ran;
    {
        const TestCalStepRecorder recorder(m_board->GetCalPartList());
        ASSERT_EQ(VI_SUCCESS,
                  MorvnD1_calibrateEx(m_handle, FullCalibration, 0, LogFileEnabled | CorrLogFileEnabled));
        ran = recorder.Steps();
    }
    EXPECT_EQ(static_cast<int32_t>(ran.size()), FoundSteps(CalibrationLog())) << CalibrationLog();
    const std::string csv = CorrectionTable();
    for (const char* lines : {",TDC,", ",ADC Gain,", ",Chan Offset,", ",Trigger,"}) {
        EXPECT_NE(std::string::npos, csv.find(lines)) << lines;
    }
    ExpectSavedLoadedAndSavedAgainUnchanged(Resource);
}

// A module with a memory option carries its DDR memories' record in its
// file, and a simulated one loads the file it saved.
TEST_F(MorvnKX858Calibration, ASimulatedModuleWithItsDDRMemoryLoadsTheFileItSaved)
{
    for (const char* option : {"M256M", "M32M_"}) {
        SCOPED_TRACE(option);
        Close();
        ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions(option));
        ASSERT_NO_FATAL_FAILURE(Open("PCI::KX858"));
        ASSERT_EQ(VI_SUCCESS, Morvn_calSave(m_handle, m_folder.Path().c_str(), 1));
        EXPECT_EQ(VI_SUCCESS, Morvn_calLoad(m_handle, m_folder.Path().c_str(), 1));
    }
}

// The calibration frequency lists that the module builds when its
// instrument is made try each rate on the board configuration. The user's
// default 10 MS/s on one TOR866 per signal has no channel-exclusive delay
// case, so a logical trigger class takes several channels at once right
// after the open and after a reset, as it does once a channel's
// calibration age has been read.
TEST_F(MorvnKX858Calibration, ALogicalTriggerTakesSeveralChannelsAfterOpenAndReset)
{
    ASSERT_NO_FATAL_FAILURE(Open("PCI::KX858"));
    constexpr ViInt32 OrClass = 3;
    constexpr ViInt32 Channels1And2 = 0x3;
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "after a reset" : "after the open");
        if (reset) {
            ASSERT_EQ(VI_SUCCESS, Morvn_reset(m_handle));
        }
        EXPECT_EQ(VI_SUCCESS, MorvnD1_configTrigClass(m_handle, OrClass, Channels1And2, 0, 0, 0.0, 0.0));
        ViInt32 trigClass = -1;
        ViInt32 pattern = 0;
        ViInt32 pattern2 = 0;
        ViInt32 holdOffType = 0;
        ViReal64 holdOffTime = 0.0;
        ViReal64 holdOffEvents = 0.0;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getTrigClass(m_handle, &trigClass, &pattern, &pattern2, &holdOffType,
                                                   &holdOffTime, &holdOffEvents));
        EXPECT_EQ(OrClass, trigClass);
        EXPECT_EQ(Channels1And2, pattern);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configTrigClass(m_handle, 0, 0x1, 0, 0, 0.0, 0.0));
    }
}

} // namespace kx858_calibration_test
