#include <gtest/gtest.h>

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcCalFlags.h"
#include "TRcCalStatus.h"
#include "TRcCalibratorA.h"
#include "TRcChanDesc.h"

namespace calibrator_base_test {

// A calibrator that gives only what every family must.
class CalibratorOfPureSlots : public TRcCalibratorA
{
public:
    int32_t GetCorrOffsetDelta(const TRcChanDesc&, const TRcCalAdcIndex&, double, double) const override
    {
        return 0;
    }
    double GetCorrTrigGain(const TRcChanDesc&, const MultiInput&, Impedance, MvPath, MvFixedFS, int32_t,
                           int32_t) const override
    {
        return 0.0;
    }
    int32_t GetCorrTrigOffset(const TRcChanDesc&, const MultiInput&, Impedance, MvPath, MvFixedFS, int32_t,
                              int32_t, int32_t) const override
    {
        return 0;
    }
    int32_t GetCorrADCDelay(int32_t, MvPath, double, MvDelayCase) const override { return 0; }
    int32_t GetCorrADCGain(int32_t, const TRcCalAdcIndex&, double) const override { return 0; }
    int32_t GetCorrADCOffset(int32_t, const TRcCalAdcIndex&, double) const override { return 0; }
    int32_t GetIBiasCorrDac(const TRcChanDesc&, const TRcCalAdcIndex&, double) const override { return 0; }
    int32_t GetCorrADCSampEff(int32_t, MvPath, double, MvDelayCase) const override { return 0; }
    bool GetCorrTrigResyncInvert(MvPath, MvDelayCase, double, MvCkState) const override { return false; }
    double GetCorrTrigResyncDeltaT(MvPath, MvDelayCase, double, MvCkState) const override { return 0.0; }
    int32_t Support_GetLastCal() const override { return 0; }
    int32_t GetLastCalTimeStamp(const TRcChanDesc&) const override { return 0; }
    std::string GetLastCalTimeStampString(const TRcChanDesc&) const override { return {}; }
    double GetLastCalTemperature(const TRcChanDesc&) const override { return 0.0; }
    int32_t GetTDCRangeToUse(double) const override { return 0; }
    double GetTDCRangeDelay(double) const override { return 0.0; }
    double GetTDCTimePerBin(double) const override { return 0.0; }
    DDrStatus OutputCalCorrCSVFile(const char*) override { return DDrStatus(); }
    void ClearCalCorrCSVFile() override {}
    DDrStatus TestCalCurve(const TRcChanDesc&, int32_t, int32_t, double, int32_t, int32_t, int32_t, int32_t,
                           int32_t, double, int32_t, int32_t, int32_t, double, double, double*,
                           double*) override
    {
        return DDrStatus();
    }
    DDrStatus TestCalParam(const TRcChanDesc&, int32_t, MvFixedFS, double, MvBandWidthLimit, int32_t, int32_t,
                           int32_t, int32_t, double, int32_t, int32_t, int32_t*, double*) override
    {
        return DDrStatus();
    }
};

TEST(TRcCalibratorA, ACalibratorOfThePureSlotsOnlySupportsNoCalibration)
{
    CalibratorOfPureSlots calibrator;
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
