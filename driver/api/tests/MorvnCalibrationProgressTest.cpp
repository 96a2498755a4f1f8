#include <gtest/gtest.h>

#include <vector>

#include "MvDrvD1Config.h"

#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"

// The calibration progress as a client sees it: every value that the
// attribute "calProgress" takes during a calibration through the C
// interface, on simulated modules of several families.
namespace morvn_calibration_progress_test {

ViInt32 Record(const MvAttrDescStruct*, void* user, ViReal64 value)
{
    static_cast<std::vector<double>*>(user)->push_back(value);
    return 0;
}

class MorvnCalibrationProgress : public testing::Test
{
protected:
    void TearDown() override
    {
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
    }
};

// The bar only grows while the modules calibrate, ends full and is hidden
// at the end; a board that counts its steps as completed after its
// sequence stepped through them must not take the bar back.
TEST_F(MorvnCalibrationProgress, OnlyGrowsUntilFullAndThenHides)
{
    struct Case
    {
        const char* model;
        ViInt32 type;
    };
    for (const Case& c : {Case{"PCI::NF866", 4}, Case{"PCI::KX826", 4}, Case{"PCI::ZNT8966", 0}}) {
        SCOPED_TRACE(testing::Message() << c.model << " type " << c.type);
        ViSession handle = 0;
        const ViStatus open =
            Morvn_InitWithOptions(c.model, 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << open;
        std::vector<double> seen;
        ASSERT_EQ(Morvn_setAttrCallBackDouble(handle, 0, "calProgress", Record, &seen), VI_SUCCESS);
        Morvn_calibrateEx(handle, c.type, 0, 0);
        ASSERT_GE(seen.size(), 3u);
        EXPECT_EQ(seen.front(), 0.0);
        EXPECT_EQ(seen.back(), -1.0);
        EXPECT_EQ(seen.at(seen.size() - 2), 100.0);
        for (size_t index = 1; index + 1 < seen.size(); ++index) {
            EXPECT_LE(seen.at(index - 1), seen.at(index)) << "value " << index << " of " << seen.size();
        }
        EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS);
    }
}

// A client's progress callback that suspends the calibrating instrument
// once, half-way, and keeps what the suspension answered.
struct SuspendHalfWay
{
    ViSession handle = 0;
    bool done = false;
    ViStatus answer = VI_SUCCESS;
};

ViInt32 Suspend(const MvAttrDescStruct*, void* user, ViReal64 value)
{
    auto* const state = static_cast<SuspendHalfWay*>(user);
    if (!state->done && value >= 50.0) {
        state->done = true;
        state->answer = Morvn_suspendControl(state->handle);
    }
    return 0;
}

// The calibration goes on with the modules' devices after the callback
// returns: a suspension there closed them under it, and the calibration
// that ran on closed devices answered success. The instrument is in use
// until the calibration ends, as it is for a reset.
TEST_F(MorvnCalibrationProgress, ASuspensionFromTheProgressCallbackIsRefusedAndTheCalibrationEnds)
{
    SuspendHalfWay state;
    const ViStatus open =
        Morvn_InitWithOptions("PCI::KX858", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &state.handle);
    ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << open;
    ASSERT_EQ(Morvn_setAttrCallBackDouble(state.handle, 0, "calProgress", Suspend, &state), VI_SUCCESS);
    EXPECT_EQ(Morvn_calibrate(state.handle), VI_SUCCESS);
    Morvn_setAttrCallBackDouble(state.handle, 0, "calProgress", nullptr, nullptr);
    EXPECT_TRUE(state.done);
    EXPECT_EQ(state.answer, MORVANE_ERROR_INSTRUMENT_IN_USE);
    EXPECT_EQ(MorvnD1_configHorizontal(state.handle, 1e-9, 0.0), VI_SUCCESS);
    // Outside a call the suspension is taken.
    EXPECT_EQ(Morvn_suspendControl(state.handle), VI_SUCCESS);
    EXPECT_EQ(MorvnD1_configHorizontal(state.handle, 1e-9, 0.0), MORVANE_ERROR_INVALID_HANDLE);
}

// A client's progress callback that records the values and calibrates the
// instrument again once, half-way, keeping what that calibration answered.
struct CalibrateHalfWay
{
    ViSession handle = 0;
    bool done = false;
    ViStatus answer = VI_SUCCESS;
    std::vector<double> seen;
};

ViInt32 CalibrateAgain(const MvAttrDescStruct*, void* user, ViReal64 value)
{
    auto* const state = static_cast<CalibrateHalfWay*>(user);
    state->seen.push_back(value);
    if (!state->done && value > 0.0 && value < 100.0) {
        state->done = true;
        state->answer = Morvn_calibrate(state->handle);
    }
    return 0;
}

// A calibration inside the calibration (a client's progress callback) ran
// through and ended the outer one's progress: the bar was hidden half-way,
// went back, and a cancel of the rest was lost. It is refused as in use on
// every family.
TEST_F(MorvnCalibrationProgress, ACalibrationFromTheProgressCallbackIsRefused)
{
    for (const char* model : {"PCI::JR596", "PCI::KX858"}) {
        SCOPED_TRACE(model);
        CalibrateHalfWay state;
        const ViStatus open =
            Morvn_InitWithOptions(model, 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &state.handle);
        ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << open;
        ASSERT_EQ(Morvn_setAttrCallBackDouble(state.handle, 0, "calProgress", CalibrateAgain, &state),
                  VI_SUCCESS);
        EXPECT_EQ(Morvn_calibrate(state.handle), VI_SUCCESS);
        Morvn_setAttrCallBackDouble(state.handle, 0, "calProgress", nullptr, nullptr);
        EXPECT_TRUE(state.done);
        EXPECT_EQ(state.answer, MORVANE_ERROR_INSTRUMENT_IN_USE);
        ASSERT_GE(state.seen.size(), 3u);
        EXPECT_EQ(state.seen.back(), -1.0);
        for (size_t index = 1; index + 1 < state.seen.size(); ++index) {
            EXPECT_LE(state.seen.at(index - 1), state.seen.at(index)) << "value " << index;
        }
        EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS);
    }
}

} // namespace morvn_calibration_progress_test
