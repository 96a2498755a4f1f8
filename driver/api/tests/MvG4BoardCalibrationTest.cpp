// The generator board's calibration step on a simulated ZNT8966 opened
// through the C interface, driven as the calibration sequence drives it:
// the calibration types that choose the start/stop clock, and a cancel in
// the middle of the DMY search.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "DDrCalProgress.h"
#include "GEnBoard.h"
#include "GEnCalSeq.h"
#include "GEnCaliber.h"
#include "GEnInstr.h"
#include "GEnTimebaseSetup.h"
#include "MvDrvG4Layer.h"
#include "MvG4Fixture.h"
#include "TRcCalFlags.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalibratorMeasuresChar.h"
#include "TRcInstrSetup.h"
#include "TRcTor866CaliberDMY.h"
#include "TestG4Module.h"
#include "UTlLogFile.h"

namespace mv_g4_board_calibration_test {

class MvG4BoardCalibrationTest : public MvG4Fixture
{
protected:
    // The board's step with a measurement service over the instrument.
    static TRcCalStatus Calibrate(const MvDrvG4Instrument& instrument, int32_t type, DDrCalProgress& progress)
    {
        GEnBoard& board = *instrument->GetGenBoard();
        TRcCalibratorMeasuresChar measures(&board, board.GetBoardDesc());
        measures.SetInstrP(instrument.Get(), 1.0);
        UTlLogFile log{"m_calLog", "calLog", 0, 0};
        return board.Calibrate(TRcCalFlags(type, 0, 0, nullptr), TRcCalSeqSetup(), measures, log, 0, 25.0,
                               progress);
    }
    // The board's calibration set with every DMY value of every channel made
    // the given one.
    static GEnCaliber EveryDmyValue(GEnBoard& board, int32_t value)
    {
        GEnCaliber caliber = *board.Caliber();
        for (auto& [channel, record] : caliber.GetDMYRecords()) {
            for (int32_t index = 0; index < TRcTor866CaliberDMY::NbrValues; ++index) {
                record.SetValue(index, value);
            }
        }
        return caliber;
    }
};

// Types 2 (external clock) and 9 calibrate on the start/stop clock, every
// other type on the internal reference.
TEST_F(MvG4BoardCalibrationTest, TheExternalClockTypesChooseTheStartStopClock)
{
    const ViSession vi = Open("ZNT8966");
    {
        const MvDrvG4Instrument instrument(static_cast<int32_t>(vi));
        ASSERT_TRUE(instrument);
        for (const int32_t type : {0, 1, 2, 3, 8, 9, 10}) {
            SCOPED_TRACE(type);
            // The search itself is left out: it is cancelled before its first bit.
            DDrCalProgress progress;
            progress.Start();
            progress.Cancel();
            EXPECT_EQ(Calibrate(instrument, type, progress).Get(), TRcCalStatus::CalSucceed);
            EXPECT_EQ(
                instrument->GetSetupP(TRcInstr::SetupCalibration)->GetGEnTimebaseSetup()->GetRefClockSource(),
                type == 2 || type == 9 ? GEnTimebaseSetup::RefClkStartStopClock
                                       : GEnTimebaseSetup::RefClkInternal);
        }
    }
    EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
}

// The calibration works on the calibration setup: the user's generator
// settings read the same after it, whether it is asked for or runs at the
// opening, and the calibration setup starts from the user's external clock.
TEST_F(MvG4BoardCalibrationTest, TheUsersSettingsOutlastACalibration)
{
    struct Setting
    {
        const char* channel;
        ViAttr id;
        ViInt32 value;
    };
    const Setting settings[] = {{"", MVG4_ATTR_OUTPUT_MODE, 0},
                                {"", MVG4_ATTR_REF_CLOCK_SOURCE, 501},
                                {"OUTPUT 1", MVG4_ATTR_OUTPUT_ENABLED, 0},
                                {"OUTPUT 2", MVG4_ATTR_OUTPUT_ENABLED, 0},
                                {"OUTPUT 1", MVG4_ATTR_OPERATION_MODE, 0},
                                {"OUTPUT 2", MVG4_ATTR_INTERPOLATED, 1}};
    for (const char* options : {Options, "simulate=1,CalSim=1,Cal=1,NoSleep=1"}) {
        SCOPED_TRACE(options);
        const ViSession vi = Open("ZNT8966", options);
        // The defaults, also after a calibration at the opening.
        for (const Setting& setting : settings) {
            ViInt32 value = -1;
            EXPECT_EQ(MvG4_GetAttributeViInt32(vi, setting.channel, setting.id, &value), VI_SUCCESS);
            EXPECT_EQ(value, 0) << setting.channel << " " << setting.id;
        }
        ASSERT_EQ(MvG4_SetAttributeViReal64(vi, "", MVG4_ATTR_EXT_CLOCK_FREQUENCY, 300e6), VI_SUCCESS);
        for (const Setting& setting : settings) {
            ASSERT_EQ(MvG4_SetAttributeViInt32(vi, setting.channel, setting.id, setting.value), VI_SUCCESS);
        }
        EXPECT_EQ(MvG4_calibrateEx(vi, 2, 0, 0), VI_SUCCESS);
        for (const Setting& setting : settings) {
            ViInt32 value = -1;
            EXPECT_EQ(MvG4_GetAttributeViInt32(vi, setting.channel, setting.id, &value), VI_SUCCESS);
            EXPECT_EQ(value, setting.value) << setting.channel << " " << setting.id;
        }
        ViInt32 size = 0;
        EXPECT_EQ(Morvn_getAttributeLong(vi, 0, "ArbWaveformSize", &size), VI_SUCCESS);
        EXPECT_EQ(size, 24);
        {
            const MvDrvG4Instrument instrument(static_cast<int32_t>(vi));
            ASSERT_TRUE(instrument);
            const GEnTimebaseSetup& calibration =
                *instrument->GetSetupP(TRcInstr::SetupCalibration)->GetGEnTimebaseSetup();
            EXPECT_EQ(calibration.GetOutputMode(), GEnTimebaseSetup::OutputArbitrary);
            EXPECT_EQ(calibration.GetRefClockSource(), GEnTimebaseSetup::RefClkStartStopClock);
            EXPECT_EQ(calibration.GetExtClockFrequency(), 300e6);
        }
        EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
    }
}

// A cancel reports nothing; the board keeps the bits the search finished
// (no trial passes on a simulated module: 0) and its former values for the
// others, not the records of the last trial.
TEST_F(MvG4BoardCalibrationTest, ACancelledSearchInstallsTheBitsItFinished)
{
    // After the fixture has entered the library's families.
    const TestG4Module::Registration registration;
    const ViSession vi = Open("ZNT8966");
    TestG4Module* module = TestG4Module::Registration::Last();
    ASSERT_NE(module, nullptr);
    {
        const MvDrvG4Instrument instrument(static_cast<int32_t>(vi));
        ASSERT_TRUE(instrument);
        GEnBoard& board = *instrument->GetGenBoard();
        GEnCaliber before = EveryDmyValue(board, 3);
        board.SetCaliber(before);
        DDrCalProgress progress;
        progress.Start();
        // The trial records carry their value at the index under trial.
        module->SetReadHook([&board, &progress](uint32_t) -> std::optional<uint32_t> {
            const TRcTor866CaliberDMY* record = board.Caliber()->GetDMY(0);
            for (int32_t index = 8; record != nullptr && index < TRcTor866CaliberDMY::NbrValues; ++index) {
                if (record->GetValue(index) != 0 && record->GetValue(6) == 0 && record->GetValue(7) == 0) {
                    progress.Cancel();
                }
            }
            return std::nullopt;
        });
        const TRcCalStatus status = Calibrate(instrument, 0, progress);
        module->SetReadHook(nullptr);
        EXPECT_EQ(status.Get(), TRcCalStatus::CalSucceed);
        for (uint32_t channel = 0; channel < 2; ++channel) {
            const TRcTor866CaliberDMY* record = board.Caliber()->GetDMY(channel);
            ASSERT_NE(record, nullptr);
            for (int32_t index = 0; index < TRcTor866CaliberDMY::NbrValues; ++index) {
                EXPECT_EQ(record->GetValue(index), index == 6 || index == 7 ? 0 : 3)
                    << channel << " " << index;
            }
        }
    }
    EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
}

// The generator's calibration run clears the board's calibration set before
// its steps; a cancel in the middle of the DMY search ends the run as
// cancelled and gives the board back the set it had before the run, not
// the cleared records with only the bits the search finished.
TEST_F(MvG4BoardCalibrationTest, ACancelledCalibrationRunPutsBackTheRecordsItCleared)
{
    const TestG4Module::Registration registration;
    const ViSession vi = Open("ZNT8966");
    TestG4Module* module = TestG4Module::Registration::Last();
    ASSERT_NE(module, nullptr);
    {
        const MvDrvG4Instrument instrument(static_cast<int32_t>(vi));
        ASSERT_TRUE(instrument);
        GEnBoard& board = *instrument->GetGenBoard();
        GEnCaliber before = EveryDmyValue(board, 3);
        for (auto& [channel, delay] : before.GetSampleDelays()) {
            delay.value = 7;
        }
        board.SetCaliber(before);
        DDrCalProgress progress;
        progress.Start();
        // The trial records of the search carry their value at the index
        // under trial, the cleared ones none.
        module->SetReadHook([&board, &progress](uint32_t) -> std::optional<uint32_t> {
            const TRcTor866CaliberDMY* record = board.Caliber()->GetDMY(0);
            for (int32_t index = 8; record != nullptr && index < TRcTor866CaliberDMY::NbrValues; ++index) {
                if (record->GetValue(index) != 0) {
                    progress.Cancel();
                }
            }
            return std::nullopt;
        });
        TRcCalibratorMeasuresChar measures(&board, board.GetBoardDesc());
        measures.SetInstrP(instrument.Get(), 1.0);
        UTlLogFile log{"m_calLog", "calLog", 0, 0};
        GEnCalSeq sequence("1", board.GetCalPartList());
        const TRcCalStatus status = sequence.Execute(TRcCalFlags(0, 0, 0, nullptr), measures, log,
                                                     board.GetCalDesc(), 25.0, progress);
        module->SetReadHook(nullptr);
        EXPECT_TRUE(progress.IsCalibrateCancel());
        EXPECT_EQ(status.Get(), TRcCalStatus::CalCancelled);
        for (uint32_t channel = 0; channel < 2; ++channel) {
            SCOPED_TRACE(channel);
            const TRcTor866CaliberDMY* record = board.Caliber()->GetDMY(channel);
            ASSERT_NE(record, nullptr);
            for (int32_t index = 0; index < TRcTor866CaliberDMY::NbrValues; ++index) {
                EXPECT_EQ(record->GetValue(index), 3) << index;
            }
            EXPECT_EQ(board.Caliber()->GetSampleDelays().at(channel).value, 7);
        }
    }
    EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
}

} // namespace mv_g4_board_calibration_test
