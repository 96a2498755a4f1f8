#pragma once

#include "DDrStatus.h"
#include "TRcCalibratorA.h"

#include <string>

// A board calibrator whose trigger corrections a test sets; it records the
// arguments of the last trigger lookup and answers 0 to every other one.
class TestCalibrator : public TRcCalibratorA
{
public:
    struct TrigLookup
    {
        int32_t userChan = -100;
        int32_t input = -1;
        Impedance impedance = -1;
        MvPath path = -1;
        MvFixedFS fullScale = -1;
        int32_t slope = -1;
    };

    int32_t GetCorrOffsetDelta(const TRcChanDesc&, const TRcCalAdcIndex&, double, double) const override
    {
        return 0;
    }
    double GetCorrTrigGain(const TRcChanDesc& chanDesc, const MultiInput& input, Impedance impedance,
                           MvPath path, MvFixedFS fullScale, int32_t first, int32_t second) const override;
    int32_t GetCorrTrigOffset(const TRcChanDesc& chanDesc, const MultiInput& input, Impedance impedance,
                              MvPath path, MvFixedFS fullScale, int32_t first, int32_t second,
                              int32_t slope) const override;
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

    double trigGain = 1.0;
    int32_t trigOffset = 0;
    mutable TrigLookup lastLookup;
};
