#include <gtest/gtest.h>

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcCalFlags.h"
#include "TRcCalStatus.h"
#include "TRcCalibratorA.h"
#include "TRcChanDesc.h"
#include "TestCalibrator.h"

namespace calibrator_base_test {

TEST(TRcCalibratorA, ACalibratorOfThePureSlotsOnlySupportsNoCalibration)
{
    // A calibrator that gives only what every family must.
    TestCalibrator calibrator;
    TRcCalibratorA& base = calibrator;
    const TRcCalFlags flags(0, 1, DDrCalFlags::Verbose, nullptr);
    TRcCalStatus status(TRcCalStatus::CalSucceed);
    bool restart = false;
    EXPECT_EQ(base.Calibrate(flags, &restart).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(base.CalibrateFull(flags, 25.0, status).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(base.CalibrateLUV(flags, 25.0, status).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(base.CalibrateFast(flags, 25.0, status, true).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(base.CalibrateAutocalib(flags, 25.0, status, false).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(status.Get(), TRcCalStatus::CalSucceed);
    EXPECT_FALSE(restart);
    EXPECT_EQ(base.GetTDCRefCurrent(1e9), 0);
    EXPECT_EQ(base.GetTDCOffset(1e9), 0);
    EXPECT_DOUBLE_EQ(base.GetCalTimeEstimateFactor(), 1.0);
}

TEST(TRcCalFlags, ARequestKeepsItsChannelBesideTheDecodedFlags)
{
    const TRcChanDesc channel("proto", 1, 0, {}, {}, false, false, 0, false, {}, 8, 5.0, 256, 0, true, false,
                              true);
    const TRcCalFlags flags(4, 2, DDrCalFlags::Verbose | DDrCalFlags::KeepPreviousValues, &channel);
    EXPECT_EQ(flags.GetChanDesc(), &channel);
    EXPECT_EQ(flags.GetType(), 4);
    EXPECT_EQ(flags.GetChannelNbr(), 2);
    EXPECT_TRUE(flags.IsVerbose());
    EXPECT_TRUE(flags.IsKeepPreviousValues());
    EXPECT_FALSE(flags.IsDoTimeMeasures());
    EXPECT_EQ(TRcCalFlags(8, -1, 0, nullptr).GetChanDesc(), nullptr);
}

} // namespace calibrator_base_test
